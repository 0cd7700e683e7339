// Pixel operations the filters and entry points share: contrast stretch,
// fixed-point resampling, histograms and their statistics, the two finger
// presence tests, and the subsampling and sharpness of the face focus sweep.
// Images are 8-bit grey, rows top first, each row as long as the image is wide.
#pragma once

#include <cstdint>

#include "core/WinTypes.h"

struct HistogramEntry {
    int32_t nLevel;
    int32_t nCount;
};
typedef HistogramEntry Histogram[256];

struct HistogramStats {
    BYTE nMin = 0;  // lowest level with a positive count
    BYTE nMax = 0;  // highest level with a positive count
    float fMean = 0;
    float fVariance = 0;
};

// Stretches the contrast in place by a percentage (its absolute value is
// used): 0; -4 for rows < 1, -3 for columns < 1.
int StretchContrast(int nRows, int nColumns, BYTE* pImage, int nPercent);

// Bilinear resampling in 10-bit fixed point: 0.
int ResampleBilinear(const BYTE* pSource, int nSourceRows, int nSourceColumns, BYTE* pDest, int nDestRows,
                     int nDestColumns);

// 0; -5 for a null image or a non-positive size.
int ComputeHistogram(int nRows, int nColumns, const BYTE* pImage, Histogram& histogram);
// 0; -5 for a null histogram (all outputs 0); 0 with outputs 0 when empty.
int ComputeHistogramStats(const HistogramEntry* pHistogram, HistogramStats* pStats);

// Variance presence test: 0 with found = 1 when present; 7 when the variance
// is below the minimum; 2 / 3 for a width / height below 1; 4 for a null image.
int TestPresenceByVariance(int nWidth, int nHeight, const BYTE* pImage, float fMinVariance, int* pnFound,
                           float* pfVariance);

// Texture presence test: 1 when a finger is present, else 0.
int TestPresenceByTexture(const BYTE* pImage, int nWidth, int nHeight, int nRegionWidth, int nRegionHeight,
                          int nWindowSize, int nThreshold);

// Every 4th pixel of every 4th row; each destination row starts nDestRowStep bytes after the last.
void SubsampleBy4(const BYTE* pSource, int nSourceWidth, int nSourceRows, BYTE* pDest, int nDestRowStep);

// Average gradient magnitude of the pixels whose magnitude is above 5.
int MeasureSharpness(const BYTE* pImage, int nWidth, int nHeight);
