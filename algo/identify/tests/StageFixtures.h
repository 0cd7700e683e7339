// Fixtures shared by the stage tests: a state set up for an image as the
// driver sets it up, random and synthetic ridge images.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "Extraction.h"
#include "ExtractionStages.h"
#include "MntState.h"

inline std::vector<BYTE> RandomImage(int nWidth, int nHeight, uint32_t nSeed, int nLo = 0, int nHi = 255)
{
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<int> value(nLo, nHi);
    std::vector<BYTE> pixels(size_t(nWidth) * size_t(nHeight));
    for (BYTE& v : pixels) v = BYTE(value(random));
    return pixels;
}

// Dark ridges as a sinusoid of the given period (pixels) whose ridges run
// at nAngleDegrees from the column axis towards the row axis.
inline std::vector<BYTE> RidgeImage(int nWidth, int nHeight, double period, double nAngleDegrees, int nNoise = 0,
                                    uint32_t nSeed = 1)
{
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<int> noise(-nNoise, nNoise);
    const double a = nAngleDegrees * std::numbers::pi / 180.0;
    std::vector<BYTE> pixels(size_t(nWidth) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            // distance across the ridges
            const double t = -x * std::sin(a) + y * std::cos(a);
            const double v = 128.0 + 90.0 * std::cos(2.0 * std::numbers::pi * t / period) + noise(random);
            pixels[size_t(y) * size_t(nWidth) + size_t(x)] = BYTE(std::clamp(v, 0.0, 255.0));
        }
    }
    return pixels;
}

// A state as the driver sets it up before the stages run.
inline MntState StateFor(const std::vector<BYTE>& pixels, int nWidth, int nHeight, int nDpi = 500, int nMode = 0)
{
    MntState state;
    state.nMode = nMode;
    state.W = nWidth;
    state.H = nHeight;
    state.params = MntDeriveParams(nDpi);
    state.grid = MntGridFor(nWidth, nHeight, state.params.blockSize);
    const size_t cBlocks = size_t(state.BlockCount());
    state.image = pixels;
    state.blockDirection.assign(cBlocks, 0);
    state.blockIncoherence.assign(cBlocks, 0);
    state.blockMask.assign(cBlocks, 1);
    state.blockPeriod.assign(cBlocks, 0);
    state.minutiae.coreDelta.Clear();
    state.BuildBlockLookup();
    return state;
}

// Runs the stages before binarisation; returns the global period class.
inline int RunToBinarisation(MntState& state)
{
    MntPreprocess(state, 1);
    MntOrientation(state);
    return MntBlockAnalysis(state, 1);
}

// The three stretched rows about centre row y, straight from the definition.
inline std::vector<BYTE> SlowStretchRows(const MntState& state, const std::vector<BYTE>& image, int r, int s, int y)
{
    const int W = state.W;
    const int H = state.H;
    const int nPivot = state.nMode == 1 ? 0 : (state.centralMax + state.centralMin) / 2;
    std::vector<BYTE> out(size_t(3 * W));
    for (int x = 0; x < W; ++x) {
        std::vector<int> window;
        for (int yy = std::max(y - r, 0); yy <= std::min(y + r, H - 1); ++yy)
            for (int xx = std::max(x - r, 0); xx <= std::min(x + r, W - 1); ++xx)
                window.push_back(image[size_t(yy) * size_t(W) + size_t(xx)]);
        std::sort(window.begin(), window.end());
        const int n = static_cast<int>(window.size());
        const int t = n / (2 * r + 1);
        // count(<= lo) >= t and count(>= hi) >= t, lo smallest, hi largest
        const int lo = t == 0 ? 0 : window[size_t(t - 1)];
        const int hi = t == 0 ? 255 : window[size_t(n - t)];
        for (int k = 0; k < 3; ++k) {
            const int yy = y - 1 + k;
            BYTE& o = out[size_t(k * W + x)];
            if (yy < 0 || yy >= H) {
                o = BYTE(s | 0x80);
                continue;
            }
            const int v = image[size_t(yy) * size_t(W) + size_t(x)];
            o = BYTE(v >= 255 ? (s | 0x80) : MntStretchValue(v, lo, hi, nPivot, state.contrast / 6, s));
        }
    }
    return out;
}

