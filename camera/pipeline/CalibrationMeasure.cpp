/*
 * Turns one grey image into a weighted mean, variance and share of saturated pixels, then grades
 * the mean against the target window and the variance against a limit that depends on test mode.
 * The code returned is the first rule that fails, and CalibrationResultText maps any code to its
 * message.
 */
#include "CalibrationMeasure.h"

#include "ImageMeasure.h"

CalibrationMeasurement MeasureCalibrationImage(int nHeight, int nWidth, const BYTE* pImage, bool bTestMode)
{
    CalibrationMeasurement m;
    if (nHeight < 1 || nWidth < 1 || pImage == nullptr) {
        // A bad height wins over a bad width or a missing image: -4, else -3, with saturation
        // reported as full.
        m.nResult = nHeight < 1 ? -4 : -3;
        m.fSaturation = 1.0f;
        return m;
    }
    // The middle band counts twice as much as the rest: a finger lies there.
    const int nInnerStart = int(0.2 * nWidth), nInnerEnd = int(0.6 * nWidth);
    Histogram inner, outer;
    for (int v = 0; v < 256; ++v) inner[v] = outer[v] = {v, 0};
    for (int y = 0; y < nHeight; ++y) {
        const BYTE* pRow = pImage + size_t(y) * size_t(nWidth);
        for (int x = 0; x < nWidth; ++x) {
            HistogramEntry* pHistogram = x >= nInnerStart && x < nInnerEnd ? inner : outer;
            ++pHistogram[pRow[x]].nCount;
        }
    }
    HistogramStats statsInner, statsOuter;
    ComputeHistogramStats(inner, &statsInner);
    ComputeHistogramStats(outer, &statsOuter);
    // For width 400 the band is columns 80 to 239, so e = 0.4, f = 0.6 and the inner weight is
    // 0.8. An inner mean of 220 and an outer mean of 206 give (176 + 123.6) / 1.4 = 214, which is
    // below 219.02, so the result is 2.
    const float e = float(nInnerEnd - nInnerStart) / float(nWidth);
    const float f = 1.0f - e;
    const float fInnerWeight = 2.0f * e;
    m.fMean = (fInnerWeight * statsInner.fMean + f * statsOuter.fMean) / (fInnerWeight + f);
    m.fVar = (fInnerWeight * statsInner.fVariance + f * statsOuter.fVariance) / (fInnerWeight + f);
    // Share of pixels at exactly 255 over the whole image, both bands together.
    m.fSaturation = float(inner[255].nCount + outer[255].nCount) / float(nHeight) / float(nWidth);
    if (m.fMean < CALIB_MEAN_LOW) m.nResult = 2;
    else if (m.fMean > CALIB_MEAN_HIGH) m.nResult = 1;
    else if (m.fVar > (bTestMode ? CALIB_VAR_LIMIT_TEST_MODE : CALIB_VAR_LIMIT)) m.nResult = 4;
    else m.nResult = 0;
    return m;
}

const WCHAR* CalibrationResultText(int nResult)
{
    static const struct {
        int nCode;
        const WCHAR* pszText;
    } TEXTS[] = {
        {0, L"no error"},
        {1, L"Saturated"},
        {2, L"Too Dark"},
        {3, L"Low Brightness"},
        {4, L"Dirty Sensor Window"},
        {5, L"Small Dynamic Range"},
        {-5, L"Invalid Input Parameters"},
        {-4, L"Invalid Input Parameters 1"},
        {-3, L"Invalid Input Parameters 2"},
        {-2, L"Invalid Input Parameters 3"},
        {-1, L"Invalid Input Parameters 4"},
    };
    for (const auto& entry : TEXTS)
        if (entry.nCode == nResult) return entry.pszText;
    // Lookup is a linear scan of the eleven entries.
    return nullptr;
}
