// Synthetic near-infrared eyes with exactly known circles: a dark pupil, a
// textured iris whose pattern turns with the eye, sclera, eyelids and
// specular highlights. For the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "GreyImage.h"

struct SyntheticHighlight {
    double dX;
    double dY;
    double dRadius;
};

struct SyntheticEyeSpec {
    int nWidth = 640;
    int nHeight = 480;
    double dPupilX = 320, dPupilY = 240, dPupilR = 40;
    double dIrisX = 320, dIrisY = 240, dIrisR = 110;
    int nPupilGrey = 20;
    int nIrisGrey = 95;
    int nScleraGrey = 165;
    int nSkinGrey = 135;
    int nTextureAmplitude = 28;
    // Lids: parabolas y = apex + (x - iris x)^2 / divisor; no lid when the
    // apex is outside the image.
    double dUpperLidApexY = -1;
    double dUpperLidDivisor = 300;
    double dLowerLidApexY = 1e9;
    double dLowerLidDivisor = -300;
    double dRotationDegrees = 0;  // turns the iris pattern counter-clockwise
    uint32_t nTextureSeed = 1;    // which iris: one seed, one eye
    uint32_t nNoiseSeed = 7;      // sensor noise, different per capture
    int nNoiseAmplitude = 2;
    std::vector<SyntheticHighlight> highlights = {{330, 230, 5}, {290, 250, 4}};
};

GreyImage RenderSyntheticEye(const SyntheticEyeSpec& spec);
