// Dark-region tools of the fallback eye locator: two thresholding rules that
// mark dark pixels (0) against light ones (255), 4-connected labelling of the
// dark pixels, and the measures of one labelled region.
#pragma once

#include <span>
#include <vector>

#include "core/WinTypes.h"

struct DarkComponent {
    int nArea = 0;
    int nTop = 0;
    int nBottom = 0;
    int nLeft = 0;
    int nRight = 0;
    float fElongation = 0.0f;
};

// The Otsu level over grey levels 0..nLast of a 256-bin histogram (nLast >= 2).
int OtsuLevel(std::span<const int> histogram, int nLast);

// Dark map for the wide strips in which eye columns are sought (with the
// clean-up of lone dark pixels).
std::vector<BYTE> BinarizeStrip(const BYTE* pImage, int nHeight, int nWidth);
// Dark map for the small rectangles in which an eye point is sought.
std::vector<BYTE> BinarizeRegion(const BYTE* pImage, int nHeight, int nWidth);
// Label image: 0 light, otherwise the region number (1, 2, ...; wraps past
// 255 as the one-byte labels do). nRegions, when given, receives the count.
std::vector<BYTE> LabelDarkComponents(const BYTE* pDarkMap, int nHeight, int nWidth, int* pnRegions = nullptr);
DarkComponent MeasureComponent(const BYTE* pLabels, int nHeight, int nWidth, int nLabel);
