// The fallback eye locator: places two eyes in a face region without any
// learned model, from the bright bridge between the eyes, bands of edges or
// dark strips, and the dark region nearest each eye rectangle's middle.
#pragma once

#include <array>
#include <vector>

#include "core/WinTypes.h"

// Columns x0..x1 - 1 and rows y0..y1 - 1 of the region.
struct EyeRegion {
    int nX0 = 0;
    int nX1 = 0;
    int nY0 = 0;
    int nY1 = 0;
};

struct ProfileRuns {
    std::vector<int> starts;
    std::vector<int> lengths;
    int LastIndex() const { return int(starts.size()) - 1; }
};

// Left eye x, y, then right eye x, y, in region pixels. Always answers.
std::array<int, 4> LocateEyesByRegions(const BYTE* pRegion, int nHeight, int nWidth);

// The stages, each testable on its own.
void FindEyeRegions(const BYTE* pRegion, int nHeight, int nWidth, EyeRegion& left, EyeRegion& right);
int FindSplitColumn(const BYTE* pRegion, int nHeight, int nWidth);
bool FindEdgeBands(const BYTE* pRegion, int nHeight, int nWidth, int nSplit, EyeRegion& left, EyeRegion& right);
std::vector<BYTE> BuildEdgeMap(const BYTE* pImage, int nHeight, int nWidth);
ProfileRuns FindRuns(const int* pProfile, int nCount, int nThreshold);
std::vector<BYTE> SmoothBox3(const BYTE* pImage, int nHeight, int nWidth);
void FindEyeColumns(const BYTE* pDarkMap, int nHeight, int nWidth, int& nX0, int& nX1);
int FindEyeRow(const int* pProfile, int nCount);
std::vector<int> SortIndices(const float* pValues, int nCount);
void FindEyePoint(const BYTE* pRegion, int nHeight, int nWidth, int& nX, int& nY);
