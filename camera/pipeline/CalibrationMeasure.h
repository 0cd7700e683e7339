// The measurement behind the finger sensor calibration: how bright, how
// even and how saturated the empty sensor's 400 x 400 window is.
#pragma once

#include "core/WinTypes.h"

struct CalibrationMeasurement {
    int nResult = 0;  // CAM_CALIB_RESULT: 0, 1 saturated, 2 too dark, 4 uneven; -4 / -3 for bad sizes
    float fMean = 0;
    float fVar = 0;
    float fSaturation = 0;
};

// The brightness window the calibration aims for, and the variance limits.
constexpr double CALIB_MEAN_LOW = 219.02;
constexpr double CALIB_MEAN_HIGH = 220.98;
constexpr float CALIB_VAR_LIMIT = 625.0f;
constexpr float CALIB_VAR_LIMIT_TEST_MODE = 324.0f;

CalibrationMeasurement MeasureCalibrationImage(int nHeight, int nWidth, const BYTE* pImage, bool bTestMode);

// The text of a calibration result, or null for a code without one.
const WCHAR* CalibrationResultText(int nResult);
