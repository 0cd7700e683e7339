// Small synthetic images for the MRZ stage tests: white pages with solid ink
// boxes standing in for characters.
#pragma once

#include <vector>

#include "core/WinTypes.h"

struct TestImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<BYTE> pixels;

    TestImage(int w, int h, BYTE byFill = 255) : nWidth(w), nHeight(h), pixels(size_t(w) * size_t(h), byFill) {}
    BYTE& At(int x, int y) { return pixels[size_t(y) * size_t(nWidth) + size_t(x)]; }
    // Fills columns x0..x1 and rows y0..y1 (inclusive).
    void Fill(int x0, int y0, int x1, int y1, BYTE by)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) At(x, y) = by;
    }
};
