// Finger sensor calibration.
// FIXME: the search for the gain step and exposure follows; until then the
// calibration reports invalid input and writes no file.
#include "CamPipe3.h"

extern "C" {

int CalibrateSensor(HWND, int, int, int, int) noexcept { return -5; }

int CalibrateSensor2(HWND, int, int, int, int, CAM_CALIB_PARAM* pParam) noexcept
{
    if (pParam) *pParam = CAM_CALIB_PARAM{-5.0f, 0, 0, 0, 0, 0};
    return -5;
}
}
