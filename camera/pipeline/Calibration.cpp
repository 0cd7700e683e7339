// Finger sensor calibration: with nothing on the sensor, search the gain
// step and exposure that light the empty window evenly and just below
// saturation, then keep them ("\Windows\para.cal") with one raw frame taken
// at those settings as the reference ("\Windows\xqm.raw").
#include <cstring>
#include <optional>

#include "CalibrationMeasure.h"
#include "CamPipe3.h"
#include "FingerCapture.h"
#include "core/ByteWriter.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/IniFile.h"

namespace {
constexpr int EXPOSURE_MIN = 96;
constexpr int EXPOSURE_MAX = 2000;
constexpr int GAIN_STEP_MAX = 5;

// Read once per process, at the first measurement.
std::optional<bool> s_bTestMode;

// The first call fixes the answer for the whole process. A missing MainMenu.ini or a missing
// TestMode key gives false, and later edits to the file are not seen.
bool IsTestMode()
{
    if (!s_bTestMode) {
        CIniFile ini(L"/Windows/MainMenu.ini");
        s_bTestMode = ini.IsLoaded() && ini.GetBool(L"BASE", L"TestMode", false);
    }
    return *s_bTestMode;
}

// Every search starts at gain step 0 and exposure 200. The field last holds the measurement taken
// at the final settings, and its nResult is what the calibration reports.
struct SearchState {
    int nGainStep = 0;
    int nExposure = 200;
    CalibrationMeasurement last;
};

// One step: the settings to the sensor, time for frames to follow them,
// then the frozen 400 x 400 window measured.
void MeasureStep(FingerState& state, SearchState& search, std::vector<BYTE>& measurement)
{
    WriteCameraProperty(state.graph, 259, search.nExposure);
    Sleep(200);
    WriteCameraProperty(state.graph, 3, search.nGainStep);
    Sleep(1000);
    state.bHold = true;
    Sleep(1);
    {
        std::lock_guard lock(state.imageLock);
        // If no frame of at least the calibration size has arrived, measurement keeps its earlier
        // contents (zeros on the first step), and those are what get measured.
        if (state.latest.size() >= FINGER_CALIBRATION_BYTES)
            std::memcpy(measurement.data(), state.latest.data(), FINGER_CALIBRATION_BYTES);
    }
    Sleep(1);
    search.last = MeasureCalibrationImage(FINGER_CALIBRATION_SIDE, FINGER_CALIBRATION_SIDE, measurement.data(), IsTestMode());
    state.bHold = false;
    Sleep(1);
}

void ResetToGain(SearchState& search, int nGainStep, int& nMin, int& nMax)
{
    search.nGainStep = nGainStep;
    search.nExposure = 200;
    nMin = EXPOSURE_MIN;
    nMax = EXPOSURE_MAX;
}

// Results 1 to 4 keep the search going and any other result ends it. Result 1 moves the exposure
// halfway toward nMin and the others move it toward nMax, narrowing the range. From 200, result 1
// gives nMax 200 and exposure (200+96)/2 = 148; result 2 next gives nMin 148 and exposure
// (148+200)/2 = 174.
void SearchBounded(FingerState& state, SearchState& search, std::vector<BYTE>& measurement)
{
    int nMin = EXPOSURE_MIN, nMax = EXPOSURE_MAX;
    MeasureStep(state, search, measurement);
    for (;;) {
        const int r = search.last.nResult;
        if (r <= 0 || r > 4) return;
        const int nBefore = search.nExposure;
        if (r == 1) {
            nMax = search.nExposure;
            // Only below 101, with a gain step left to drop, does the gain step down; the exposure
            // then restarts at 200 with the full range.
            if (search.nExposure >= 101 || search.nGainStep == 0) search.nExposure = (search.nExposure + nMin) / 2;
            else ResetToGain(search, search.nGainStep - 1, nMin, nMax);
        } else {
            nMin = search.nExposure;
            // Only above 1995 and below gain step 5 does the gain step up; otherwise the exposure
            // moves halfway toward nMax.
            if (EXPOSURE_MAX - search.nExposure < 5 && search.nGainStep < GAIN_STEP_MAX)
                ResetToGain(search, search.nGainStep + 1, nMin, nMax);
            else
                search.nExposure = (search.nExposure + nMax) / 2;
        }
        MeasureStep(state, search, measurement);
        // The search stops once the range has closed or the midpoint repeats the exposure. For
        // example, nMin 148 and nMax 149 at exposure 148 give 148 again.
        if (!(nMin < nMax && search.nExposure != nBefore)) return;
    }
}

// Gain steps down only within 5 of EXPOSURE_MIN and up only within 5 of EXPOSURE_MAX, and each
// bound moves only when the exposure is bisected. The loop ends only when the exposure stops
// changing.
void SearchBisecting(FingerState& state, SearchState& search, std::vector<BYTE>& measurement)
{
    int nMin = EXPOSURE_MIN, nMax = EXPOSURE_MAX;
    MeasureStep(state, search, measurement);
    for (;;) {
        const int r = search.last.nResult;
        if (r <= 0 || r > 4) return;
        const int nBefore = search.nExposure;
        if (r == 1) {
            if (search.nExposure - EXPOSURE_MIN >= 5 || search.nGainStep <= 0) {
                nMax = search.nExposure;
                search.nExposure = (nMax + nMin) / 2;
            } else {
                ResetToGain(search, search.nGainStep - 1, nMin, nMax);
            }
        } else {
            if (EXPOSURE_MAX - search.nExposure >= 5 || search.nGainStep >= GAIN_STEP_MAX) {
                nMin = search.nExposure;
                search.nExposure = (nMin + nMax) / 2;
            } else {
                ResetToGain(search, search.nGainStep + 1, nMin, nMax);
            }
        }
        MeasureStep(state, search, measurement);
        // A gain change resets the exposure to 200, which differs from the near-limit value it
        // replaces, so the search always continues at the new gain.
        if (search.nExposure == nBefore) return;
    }
}

// CREATE_ALWAYS replaces any earlier file. If the file cannot be opened, nothing is written and
// the caller is not told.
void WriteWholeFile(const WCHAR* pszName, std::span<const BYTE> bytes)
{
    HANDLE h = CreateFile(pszName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD cbWritten = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &cbWritten, nullptr);
    CloseHandle(h);
}

// The whole calibration; the result code, or nullopt when it could not
// run (then no file is touched).
std::optional<SearchState> Calibrate(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, bool bBisecting)
{
    FingerState& state = Finger();
    // A normal finger graph would measure finger images, not the bare sensor:
    // the calibration only runs on a graph of its own.
    if (state.graph.bRunning && !state.bCalibration) return std::nullopt;
    {
        std::lock_guard lock(state.imageLock);
        // The copy is zeroed before the graph starts, so if the graph never fills it, xqm.raw is
        // FINGER_FRAME_BYTES of zeros.
        state.calibrationCopy.assign(FINGER_FRAME_BYTES, 0);
    }
    SearchState search;
    if (FAILED(StartFingerGraph(hWnd, nLeft, nTop, nWidth, nHeight, FALSE, true))) return std::nullopt;

    std::vector<BYTE> measurement(FINGER_CALIBRATION_BYTES);
    if (bBisecting) SearchBisecting(state, search, measurement);
    else SearchBounded(state, search, measurement);
    measurement = {};
    Sleep(100);

    std::vector<BYTE> reference;
    {
        std::lock_guard lock(state.imageLock);
        reference = state.calibrationCopy;
    }
    WriteWholeFile(L"\\Windows\\xqm.raw", reference);
    state.bHold = false;
    Sleep(1);
    CByteWriter para;
    // para.cal is 12 bytes: a zero word, then the gain step and the exposure, each a little-endian
    // 32-bit value.
    para.WriteU32LE(0);
    para.WriteU32LE(DWORD(search.nGainStep));
    para.WriteU32LE(DWORD(search.nExposure));
    WriteWholeFile(L"\\Windows\\para.cal", para.Bytes());
    Sleep(200);
    return search;
}

// A calibration that could not run reports invalid input.
constexpr int CALIB_NOT_RUN = -5;
}

extern "C" {

int CalibrateSensor(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) noexcept
{
    auto search = Calibrate(hWnd, nLeft, nTop, nWidth, nHeight, false);
    // A finger graph that is already running, or a calibration graph that fails to start, gives -5
    // instead of a measurement result.
    return search ? search->last.nResult : CALIB_NOT_RUN;
}

int CalibrateSensor2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam) noexcept
{
    auto search = Calibrate(hWnd, nLeft, nTop, nWidth, nHeight, true);
    const int nResult = search ? search->last.nResult : CALIB_NOT_RUN;
    // pParam may be null. When the calibration did not run, the record is still filled, with
    // result -5 and every other field 0.
    if (pParam) {
        if (search)
            *pParam = CAM_CALIB_PARAM{float(nResult), search->last.fVar, search->last.fMean, search->last.fSaturation,
                                      float(search->nGainStep), float(search->nExposure)};
        else
            *pParam = CAM_CALIB_PARAM{float(nResult), 0, 0, 0, 0, 0};
    }
    return nResult;
}
}
