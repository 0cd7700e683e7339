// The finger camera: CFingerFilter and the finger entry points.
#include "FingerCapture.h"

#include <cstring>

#include "CamPipe3.h"
#include "FaceCapture.h"
#include "ImageMeasure.h"
#include "PreviewWindow.h"
#include "core/Clock.h"
#include "core/Files.h"

// A single state is shared by the entry points and the filter; it is created on first use and
// lives until the process ends.
FingerState& Finger()
{
    static FingerState s_state;
    return s_state;
}

// Both work buffers are 356000 bytes, enough for a whole 341760-byte sensor frame or the
// 250000-byte image.
CFingerFilter::CFingerFilter(FingerState& state)
    : CPipeFilter(L"Finger"), m_state(state), m_frameWork(FINGER_WORK_BYTES), m_imageWork(FINGER_WORK_BYTES)
{
}

int CFingerFilter::OutputWidth() const { return m_state.bCalibration ? FINGER_CALIBRATION_SIDE : FINGER_PREVIEW_SIDE; }
int CFingerFilter::OutputHeight() const { return OutputWidth(); }

void CFingerFilter::TransformFrame(std::span<const BYTE> frame, std::span<BYTE> preview)
{
    // While a detection or StartCheck_finger holds the image, frames are dropped, so latest and
    // the frame work buffer keep what was handed out.
    if (m_state.bHold) return;
    // A frame of another size is not a finger frame: nothing is made of it.
    if (frame.size() < FINGER_FRAME_BYTES) return;
    std::memcpy(m_frameWork.data(), frame.data(), FINGER_FRAME_BYTES);

    // Calibration keeps the raw frame and the 400 x 400 crop, without reference correction. The
    // crop goes to latest, which StartFingerGraph sized to match.
    if (m_state.bCalibration) {
        std::lock_guard lock(m_state.imageLock);
        if (m_state.calibrationCopy.size() >= FINGER_FRAME_BYTES)
            std::memcpy(m_state.calibrationCopy.data(), frame.data(), FINGER_FRAME_BYTES);
        CropCalibrationWindow(m_frameWork, m_imageWork);
        if (preview.size() >= FINGER_CALIBRATION_BYTES * 2)
            DrawCalibrationPreview(std::span<const BYTE>(m_imageWork).first(FINGER_CALIBRATION_BYTES), preview);
        if (m_state.latest.size() >= FINGER_CALIBRATION_BYTES)
            std::memcpy(m_state.latest.data(), m_imageWork.data(), FINGER_CALIBRATION_BYTES);
        return;
    }
    // Without the reference frame read at start, no image is produced.
    if (m_state.reference.size() < FINGER_FRAME_BYTES) return;
    const bool bPreview = !m_state.bNoPreview && preview.size() >= FINGER_PREVIEW_BYTES;
    RunFingerStages(frame, m_state.reference, m_frameWork, m_imageWork, bPreview ? preview : std::span<BYTE>());
    {
        std::lock_guard lock(m_state.imageLock);
        // RunFingerStages leaves the mirrored image in the first FINGER_IMAGE_BYTES of the frame
        // work buffer.
        if (m_state.latest.size() >= FINGER_IMAGE_BYTES)
            std::memcpy(m_state.latest.data(), m_frameWork.data(), FINGER_IMAGE_BYTES);
    }
    // The callback is read once, so the value that is tested is the one that is called, even if a
    // stop clears it in between.
    CAM_FINGER_DETECT_CALLBACK pfnCallback = m_state.pfnCallback;
    if (pfnCallback && TestPresenceByTexture(m_frameWork.data(), FINGER_IMAGE_SIDE, FINGER_IMAGE_SIDE, 100, 160, 40,
                                             m_state.nThreshold)) {
        // Hold is set before the call, so later frames are skipped until StopCheck_finger clears
        // it.
        m_state.bHold = true;
        // The frame work buffer stays untouched until the hold is released.
        pfnCallback(m_frameWork.data(), int(FINGER_IMAGE_BYTES), 1);
    }
}

HRESULT StartFingerGraph(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview, bool bCalibration)
{
    FingerState& state = Finger();
    // A running graph is left as it is, and the new window and flags are ignored.
    if (state.graph.bRunning) return S_OK;
    state.bNoPreview = bNoPreview == 1;
    state.bCalibration = bCalibration;
    // The hold flag is left alone: a detection never answered keeps the new
    // run frozen too, until StopCheck_finger.

    if (!bCalibration) {
        // A normal run needs the calibration parameters and reference; without them, nothing
        // starts.
        std::optional<FingerCalibration> calibration = ReadFingerCalibration();
        if (!calibration) return E_FAIL;
        state.para = calibration->para;
        state.reference = std::move(calibration->reference);
    }
    RefreshPreviewWindow(hWnd);
    {
        std::lock_guard lock(state.imageLock);
        // latest is zeroed at the mode's size. In a calibration run it holds 160000 bytes, so
        // StartCheck_finger's size test returns 0.
        state.latest.assign(bCalibration ? FINGER_CALIBRATION_BYTES : FINGER_IMAGE_BYTES, 0);
    }
    const HRESULT hr = BuildAndRunGraph(state.graph, FINGER_GRAPH, {hWnd, nLeft, nTop, nWidth, nHeight},
                                        [&] { return CComPtr<CPipeFilter>::Adopt(new CFingerFilter(state)); });
    if (FAILED(hr)) return hr;
    // Once the graph runs, the calibrated exposure is written, then after a 200 ms pause the gain
    // step.
    if (!bCalibration) {
        WriteCameraProperty(state.graph, 259, state.para.nExposure);
        Sleep(200);
        WriteCameraProperty(state.graph, 3, state.para.nGainStep);
    }
    return S_OK;
}

extern "C" {

void GetFingerSize(int* pnSize, int* pnWidth, int* pnHeight) noexcept
{
    if (!pnSize || !pnWidth || !pnHeight) return;
    *pnSize = int(FINGER_IMAGE_BYTES);
    *pnWidth = FINGER_IMAGE_SIDE;
    *pnHeight = FINGER_IMAGE_SIDE;
}

void GetFingerPreviewSize(int* pnWidth, int* pnHeight) noexcept
{
    const int nSide = Finger().bCalibration ? FINGER_CALIBRATION_SIDE : FINGER_PREVIEW_SIDE;
    if (pnWidth) *pnWidth = nSide;
    if (pnHeight) *pnHeight = nSide;
}

void GetDestSize_finger(int* pnSize) noexcept
{
    // Three bytes per pixel, 750000 in all, which is what DecodeFinger writes.
    if (pnSize) *pnSize = int(FINGER_IMAGE_BYTES * 3);
}

HRESULT StartCapture_finger(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview) noexcept
{
    return StartFingerGraph(hWnd, nLeft, nTop, nWidth, nHeight, bNoPreview, false);
}

HRESULT StartCapture_finger2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, BOOL bNoPreview,
                             CAM_FINGER_DETECT_CALLBACK pfnCallback) noexcept
{
    Finger().pfnCallback = pfnCallback;
    return StartFingerGraph(hWnd, nLeft, nTop, nWidth, nHeight, bNoPreview, false);
}

void StopCapture_finger(int) noexcept
{
    FingerState& state = Finger();
    // The callback is cleared first so no detection fires during the stop. If the stop fails, the
    // buffers and reference are kept.
    state.pfnCallback = nullptr;
    if (!StopAndReleaseGraph(state.graph, FINGER_GRAPH)) return;
    {
        std::lock_guard lock(state.imageLock);
        state.latest = {};
        state.calibrationCopy = {};
    }
    state.reference = {};
    ClearFaceDarkFlag();
    PruneTempFolder();
}

int StartCheck_finger(void* pBuffer, int nSize) noexcept
{
    FingerState& state = Finger();
    // Hold is set before reading so the filter stops overwriting latest. It stays set on every
    // return, found or not, until StopCheck_finger.
    state.bHold = true;
    Sleep(1);
    {
        std::lock_guard lock(state.imageLock);
        if (state.latest.size() < FINGER_IMAGE_BYTES) return 0;
        int nFound = 0;
        float fVariance = 0;
        TestPresenceByVariance(FINGER_IMAGE_SIDE, FINGER_IMAGE_SIDE, state.latest.data(), FINGER_MIN_VARIANCE, &nFound,
                               &fVariance);
        if (!nFound) return 0;
        // The caller's buffer gets what it has room for, never more than the image.
        if (pBuffer == nullptr || nSize <= 0) return 0;
        // Copies at most nSize bytes, so a full buffer gets all 250000.
        std::memcpy(pBuffer, state.latest.data(), std::min<size_t>(size_t(nSize), FINGER_IMAGE_BYTES));
    }
    Sleep(1);
    return 1;
}

int StopCheck_finger(void) noexcept
{
    // Releases a hold from a detection or from StartCheck_finger; the next frame updates latest
    // again.
    Finger().bHold = false;
    Sleep(1);
    return 1;
}

int DecodeFinger(const void* pRaw, void* pDecoded) noexcept
{
    if (pRaw == nullptr || pDecoded == nullptr) return 0;
    DecodeFingerImage(static_cast<const BYTE*>(pRaw), static_cast<BYTE*>(pDecoded));
    return 1;
}

int SetGain_finger(int nGainStep) noexcept
{
    FingerState& state = Finger();
    // Returns 0 when no graph is running. The value is not kept, because a new start writes the
    // calibrated gain step.
    if (!state.graph.bRunning) return 0;
    WriteCameraProperty(state.graph, 3, nGainStep);
    return 1;
}

int SetExposure_finger(int nExposure) noexcept
{
    FingerState& state = Finger();
    if (!state.graph.bRunning) return 0;
    WriteCameraProperty(state.graph, 259, nExposure);
    Sleep(200);
    return 1;
}

int SetDetect_finger(int nThreshold) noexcept
{
    // Takes effect on the next tested frame. It needs no running graph and is not reset by a stop.
    Finger().nThreshold = nThreshold;
    return 1;
}
}
