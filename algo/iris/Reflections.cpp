// Contrast stretch and reflection filling shared by the fine location and the
// eyelid detection.
#include "Reflections.h"

#include <algorithm>

namespace
{
// Extent of one component along each row and column of its bounding box.
struct ComponentExtent {
    std::vector<int> rowFirst, rowLast;  // per row of the box: first and last column
    std::vector<int> colFirst, colLast;  // per column of the box: first and last row
};

ComponentExtent MeasureExtent(const IrisMatrix& labels, int nLabel, const IrisRect& rc)
{
    const size_t nRows = size_t(rc.nBottom - rc.nTop + 1);
    const size_t nCols = size_t(rc.nRight - rc.nLeft + 1);
    ComponentExtent e{std::vector<int>(nRows, rc.nRight + 1), std::vector<int>(nRows, rc.nLeft - 1),
                      std::vector<int>(nCols, rc.nBottom + 1), std::vector<int>(nCols, rc.nTop - 1)};
    for (int r = rc.nTop; r <= rc.nBottom; ++r)
        for (int c = rc.nLeft; c <= rc.nRight; ++c) {
            if (labels.At32(r, c) != nLabel) continue;
            const size_t i = size_t(r - rc.nTop);
            const size_t j = size_t(c - rc.nLeft);
            e.rowFirst[i] = std::min(e.rowFirst[i], c);
            e.rowLast[i] = std::max(e.rowLast[i], c);
            e.colFirst[j] = std::min(e.colFirst[j], r);
            e.colLast[j] = std::max(e.colLast[j], r);
        }
    return e;
}
}  // namespace

void FillReflections(IrisMatrix& image, const IrisMatrix& labels, int nLabels)
{
    const std::vector<IrisRect> boxes = IrisBoundingBoxes(labels, nLabels);
    for (int n = 1; n <= nLabels; ++n) {
        const IrisRect& rc = boxes[size_t(n)];
        if (rc.nBottom < rc.nTop) continue;  // lost when labelling stopped early
        const bool bTouchesBorder =
            rc.nTop == 0 || rc.nLeft == 0 || rc.nBottom == image.Rows() - 1 || rc.nRight == image.Cols() - 1;
        if (bTouchesBorder || rc.nBottom - rc.nTop + 1 > REFLECTION_MAX_SIDE ||
            rc.nRight - rc.nLeft + 1 > REFLECTION_MAX_SIDE)
            continue;
        // The four neighbours lie just outside the component's run in the
        // pixel's row and column; being 4-adjacent to the component and not
        // part of it they are unmarked, so filling never reads a filled pixel,
        // and a box clear of the border keeps them inside the image.
        const ComponentExtent e = MeasureExtent(labels, n, rc);
        for (int r = rc.nTop; r <= rc.nBottom; ++r)
            for (int c = rc.nLeft; c <= rc.nRight; ++c) {
                if (labels.At32(r, c) != n) continue;
                const int nLeft = e.rowFirst[size_t(r - rc.nTop)] - 1;
                const int nRight = e.rowLast[size_t(r - rc.nTop)] + 1;
                const int nAbove = e.colFirst[size_t(c - rc.nLeft)] - 1;
                const int nBelow = e.colLast[size_t(c - rc.nLeft)] + 1;
                const float fLeft = 1.0f / float(c - nLeft);
                const float fRight = 1.0f / float(nRight - c);
                const float fAbove = 1.0f / float(r - nAbove);
                const float fBelow = 1.0f / float(nBelow - r);
                const float fSum = float(image.At8(r, nLeft)) * fLeft + float(image.At8(r, nRight)) * fRight +
                                   float(image.At8(nAbove, c)) * fAbove + float(image.At8(nBelow, c)) * fBelow;
                const float fWeight = fLeft + fRight + fAbove + fBelow;
                image.At8(r, c) = BYTE(fSum / fWeight);
            }
    }
}

int CleanEyeImage(IrisMatrix& cleaned, const IrisMatrix& image)
{
    if (int n = IrisContrastStretch(cleaned, image, 1, 999); n != IRIS_OK) return n;
    IrisMatrix mask(IRIS_KIND_BYTE);
    if (int n = IrisThreshold(mask, cleaned, REFLECTION_LEVEL, 1); n != IRIS_OK) return n;
    if (int n = IrisDilate(mask, REFLECTION_GROWTH, REFLECTION_GROWTH); n != IRIS_OK) return n;
    IrisMatrix labels(IRIS_KIND_INT);
    const int nLabels = IrisLabel(labels, mask, 4);
    if (nLabels < 0) return nLabels;
    FillReflections(cleaned, labels, nLabels);
    return IRIS_OK;
}
