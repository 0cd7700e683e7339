// Synthetic slaps for exact tests: dark elliptic fingers on a light ground at
// known centres, sizes and tilts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct SyntheticFinger {
    double dCenterX = 0;
    double dCenterY = 0;
    double dHalfLength = 0;   // along the finger
    double dHalfWidth = 0;    // across it
    double dTiltDegrees = 0;  // 0 upright; positive leans the top to the right
};

constexpr uint8_t SYNTHETIC_GROUND = 230;
constexpr uint8_t SYNTHETIC_FINGER = 40;

std::vector<uint8_t> DrawSlap(int nWidth, int nHeight, std::span<const SyntheticFinger> fingers);

// The index of the finger that covers pixel (x, y), -1 for the ground.
int FingerAt(std::span<const SyntheticFinger> fingers, int x, int y);

// The four fingers of a hand slap at the given resolution: tops at the given
// rows (hundredths of an inch), centres dSpacingInch apart from 0.5 inch on,
// each finger 1.1 inch long and 2 x dHalfWidthInch wide, the image 2.2 inches
// high with 0.8 inch to spare on the right.
struct HandSlap {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<SyntheticFinger> fingers;
    std::vector<uint8_t> pixels;
};
HandSlap MakeHandSlap(int nDpi, const int (&topsInch100)[4], double dTiltDegrees = 0, double dHalfWidthInch = 0.3,
                      double dSpacingInch = 0.8);
