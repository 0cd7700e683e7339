// Cutting a rotated rectangle out of an image: the output's columns run along
// (cos a, -sin a) and its rows along (sin a, cos a) around a centre.
#pragma once

#include <cstdint>
#include <span>

enum class CutSampling {
    Truncate,   // finger images: positions beyond width - 1.5 or height - 1.5 keep the fill
    Round,      // working patches: positions at or beyond size - 0.5 keep the fill
};

// Fills out (nOutCols x nOutRows) from the image (nRows x nCols).
void CutRotated(std::span<const uint8_t> image, int nRows, int nCols, double dCenterX, double dCenterY,
                double dAngle, int nOutCols, int nOutRows, uint8_t fill, CutSampling sampling,
                std::span<uint8_t> out);
