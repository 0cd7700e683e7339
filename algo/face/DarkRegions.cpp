// Dark-region binarisation, labelling and measuring for the fallback eye
// locator. Thresholds are found in single precision as the located eyes
// depend on them.
#include "DarkRegions.h"

#include <array>
#include <numeric>

namespace {

// Counts each grey level over nPixels bytes. The 256 bins cover every byte value, so no index can
// fall outside the array.
std::array<int, 256> Histogram(const BYTE* pImage, size_t nPixels)
{
    std::array<int, 256> histogram{};
    for (size_t i = 0; i < nPixels; ++i) ++histogram[pImage[i]];
    return histogram;
}

// The first level at which the running count exceeds fFraction of the pixels.
int LevelAboveFraction(const std::array<int, 256>& histogram, size_t nPixels, double fFraction, int nNone)
{
    // Example: 100 pixels at fraction 0.67 give a limit of 67, so the first level whose cumulative
    // count reaches 68 is returned. With no pixels the count never exceeds 0, and nNone comes
    // back.
    const double fLimit = fFraction * double(nPixels);
    int64_t nRunning = 0;
    for (int i = 0; i < 256; ++i) {
        nRunning += histogram[size_t(i)];
        if (double(nRunning) > fLimit) return i;
    }
    return nNone;
}

int FindRoot(std::vector<int>& parents, int n)
{
    // Path halving: each visited label is pointed at its grandparent on the way up. This shortens
    // later searches without changing any root.
    while (parents[size_t(n)] != n) {
        parents[size_t(n)] = parents[size_t(parents[size_t(n)])];
        n = parents[size_t(n)];
    }
    return n;
}

}  // namespace

int OtsuLevel(std::span<const int> histogram, int nLast)
{
    int64_t nTotal = 0;
    for (int i = 0; i <= nLast; ++i) nTotal += histogram[size_t(i)];
    if (nTotal == 0) return 0;
    std::vector<float> p(size_t(nLast) + 1);
    float fMuT = 0.0f;
    for (int i = 0; i <= nLast; ++i) {
        p[size_t(i)] = float(histogram[size_t(i)]) / float(nTotal);
        fMuT += float(i) * p[size_t(i)];
    }
    // Class 0 starts as levels 0 and 1, so fMu0 is their mean, (0·p0 + 1·p1) / fOmega, and fMu1 is
    // the mean of the rest.
    float fOmega = p[1] + p[0];
    float fMu0 = 0.0f, fMu1 = fMuT;
    if (fOmega != 0.0f) {
        fMu0 = p[1] / fOmega;
        fMu1 = (fMuT - p[1]) / (1.0f - fOmega);
    }
    // sigma[k] for k = 1 .. nLast - 1.
    std::vector<float> sigma(size_t(nLast) + 1, 0.0f);
    // Each pass first scores the split that puts levels 0..k-1 in class 0. It then moves level k
    // into class 0 and updates both class means from the running sums.
    for (int k = 2; k <= nLast; ++k) {
        const float fDiff = fMu0 - fMu1;
        sigma[size_t(k - 1)] = (1.0f - fOmega) * fOmega * (fDiff * fDiff);
        const float fPrevOmega = fOmega;
        fOmega = fPrevOmega + p[size_t(k)];
        fMu0 = fOmega != 0.0f ? (float(k) * p[size_t(k)] + fPrevOmega * fMu0) / fOmega : 0.0f;
        fMu1 = (1.0f - fOmega) != 0.0f ? (fMuT - fMu0 * fOmega) / (1.0f - fOmega) : 0.0f;
    }
    int nLevel = 0;
    float fBest = 0.0f;
    // Only a strictly larger variance replaces the best, so ties go to the lowest level, and 0 is
    // returned when every variance is 0. Example: counts 1, 1, 0, 2 over levels 0..3 give variance
    // 1.5625 for both k = 1 and k = 2, and 1 is returned.
    for (int k = 1; k <= nLast - 1; ++k)
        if (sigma[size_t(k)] > fBest) {
            fBest = sigma[size_t(k)];
            nLevel = k;
        }
    return nLevel;
}

std::vector<BYTE> BinarizeStrip(const BYTE* pImage, int nHeight, int nWidth)
{
    const size_t nPixels = size_t(nHeight) * size_t(nWidth);
    const auto histogram = Histogram(pImage, nPixels);
    const int nCut = LevelAboveFraction(histogram, nPixels, 0.67, 255);
    // OtsuLevel needs at least three levels, so a cut below 2 gives threshold 0. Because the test
    // below is strict, no pixel is then dark.
    const int nThreshold = nCut >= 2 ? OtsuLevel(histogram, nCut) : 0;
    std::vector<BYTE> dark(nPixels);
    // Threshold k marks exactly levels 0..k-1 dark, the levels that formed Otsu's class 0.
    for (size_t i = 0; i < nPixels; ++i) dark[i] = pImage[i] < nThreshold ? 0 : 255;
    // Lone dark pixels go, judged on the map as it stands at each step.
    for (int y = 1; y < nHeight - 1; ++y)
        for (int x = 1; x < nWidth - 1; ++x) {
            if (dark[size_t(y) * size_t(nWidth) + size_t(x)] != 0) continue;
            // The count includes the centre pixel, so a pixel is cleared when fewer than three of
            // its eight neighbours are dark. Border rows and columns are never examined.
            int nDark = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nDark += dark[size_t(y + dy) * size_t(nWidth) + size_t(x + dx)] == 0 ? 1 : 0;
            if (nDark < 4) dark[size_t(y) * size_t(nWidth) + size_t(x)] = 255;
        }
    return dark;
}

std::vector<BYTE> BinarizeRegion(const BYTE* pImage, int nHeight, int nWidth)
{
    const size_t nPixels = size_t(nHeight) * size_t(nWidth);
    const auto histogram = Histogram(pImage, nPixels);
    // nCutA is 0 when level 0 alone holds more than 67% of the pixels, or when there are no
    // pixels. The map is then returned wholly dark.
    const int nCutA = LevelAboveFraction(histogram, nPixels, 0.67, 0);
    const int nCutB = LevelAboveFraction(histogram, nPixels, 0.25, 255);
    std::vector<BYTE> dark(nPixels, 0);
    if (nCutA == 0) return dark;
    int nThreshold = nCutA >= 2 ? OtsuLevel(histogram, nCutA) : 0;
    // The level passing a quarter of the pixels is a floor on the threshold, so at least that
    // share of pixels is always marked dark.
    if (nThreshold < nCutB) nThreshold = nCutB;
    // Unlike the strip map, pixels equal to the threshold count as dark here.
    for (size_t i = 0; i < nPixels; ++i) dark[i] = pImage[i] <= nThreshold ? 0 : 255;
    return dark;
}

std::vector<BYTE> LabelDarkComponents(const BYTE* pDarkMap, int nHeight, int nWidth, int* pnRegions)
{
    const size_t nPixels = size_t(nHeight) * size_t(nWidth);
    std::vector<int> provisional(nPixels, 0);
    std::vector<int> parents(1, 0);  // index 0 unused
    auto isDark = [&](int y, int x) { return pDarkMap[size_t(y) * size_t(nWidth) + size_t(x)] == 0; };
    auto label = [&](int y, int x) -> int& { return provisional[size_t(y) * size_t(nWidth) + size_t(x)]; };
    auto open = [&]() {
        parents.push_back(int(parents.size()));
        return int(parents.size()) - 1;
    };

    if (nHeight > 0)
        for (int x = 0; x < nWidth; ++x)
            if (isDark(0, x)) label(0, x) = (x > 0 && isDark(0, x - 1)) ? label(0, x - 1) : open();
    // Column 0 from row 1 is labelled by its own runs: a run starting in row 1
    // is not joined to the pixel of row 0 above it.
    if (nWidth > 0)
        for (int y = 1; y < nHeight; ++y)
            if (isDark(y, 0)) label(y, 0) = (y > 1 && isDark(y - 1, 0)) ? label(y - 1, 0) : open();
    for (int y = 1; y < nHeight; ++y)
        for (int x = 1; x < nWidth; ++x) {
            if (!isDark(y, x)) continue;
            const bool bUp = isDark(y - 1, x);
            const bool bLeft = isDark(y, x - 1);
            // Connectivity is 4-way: only the pixel above and the pixel to the left are consulted.
            if (!bUp && !bLeft) {
                label(y, x) = open();
            } else if (bUp) {
                label(y, x) = label(y - 1, x);
                // When the pixel above and the pixel to the left carry different labels, their
                // groups are merged. The pixel keeps the upper label, which the final pass maps to
                // the merged root.
                if (bLeft && label(y, x - 1) != label(y - 1, x)) {
                    const int nA = FindRoot(parents, label(y - 1, x));
                    const int nB = FindRoot(parents, label(y, x - 1));
                    // The smaller label stays the root, so groups number by their smallest label.
                    if (nA < nB) parents[size_t(nB)] = nA;
                    else if (nB < nA) parents[size_t(nA)] = nB;
                }
            } else {
                label(y, x) = label(y, x - 1);
            }
        }

    std::vector<int> numbers(parents.size(), 0);
    int nGroups = 0;
    // Every merge points the larger root at the smaller, so scanning labels upward numbers the
    // groups 1, 2, ... in the order their smallest label was opened.
    for (size_t n = 1; n < parents.size(); ++n) {
        const int nRoot = FindRoot(parents, int(n));
        if (nRoot == int(n)) numbers[n] = ++nGroups;
    }
    std::vector<BYTE> labels(nPixels, 0);
    for (size_t i = 0; i < nPixels; ++i)
        if (provisional[i] != 0) labels[i] = BYTE(numbers[size_t(FindRoot(parents, provisional[i]))] & 0xFF);
    if (pnRegions != nullptr) *pnRegions = nGroups;
    return labels;
}

DarkComponent MeasureComponent(const BYTE* pLabels, int nHeight, int nWidth, int nLabel)
{
    DarkComponent component;
    // Bounds start inverted so the first row holding the label sets them. A label with no pixels
    // keeps these values and has area 0.
    component.nTop = nHeight - 1;
    component.nBottom = 0;
    component.nLeft = nWidth - 1;
    component.nRight = 0;
    int nSpanSum = 0, nRows = 0;
    for (int y = 0; y < nHeight; ++y) {
        int nFirst = -1, nLast = -1;
        for (int x = 0; x < nWidth; ++x) {
            if (pLabels[size_t(y) * size_t(nWidth) + size_t(x)] != nLabel) continue;
            ++component.nArea;
            if (nFirst < 0) nFirst = x;
            nLast = x;
        }
        if (nFirst < 0) continue;
        component.nTop = std::min(component.nTop, y);
        component.nBottom = std::max(component.nBottom, y);
        component.nLeft = std::min(component.nLeft, nFirst);
        component.nRight = std::max(component.nRight, nLast);
        nSpanSum += nLast - nFirst;
        ++nRows;
    }
    const int nMeanSpan = nRows > 0 ? nSpanSum / nRows : 0;
    const int64_t nBox = int64_t(component.nRight - component.nLeft) * (component.nBottom - component.nTop);
    // The region gets elongation 100 when its box exceeds three times its area or its mean span is
    // 0. Spans and the box count column and row differences, not pixels. Example: a solid block 3
    // wide and 5 high has area 15, box 2 × 4 = 8 and mean span 2, giving elongation 4 / 2 = 2.
    if (nBox > 3 * int64_t(component.nArea) || nMeanSpan == 0)
        component.fElongation = 100.0f;
    else
        component.fElongation = float(component.nBottom - component.nTop) / float(nMeanSpan);
    return component;
}
