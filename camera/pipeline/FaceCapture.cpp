// The face camera and its two strips: CFaceFilter (preview, exposure
// control, the latest raw image) and the face entry points.
#include <cstring>
#include <mutex>
#include <vector>

#include "CamPipe3.h"
#include "CaptureGraph.h"
#include "FaceCapture.h"
#include "FaceStages.h"
#include "ImageMeasure.h"
#include "PreviewWindow.h"
#include "core/Clock.h"

namespace {
// Property 261 is shared: the LED, the gain (GAIN_REGISTER plus a byte) and the lens position all
// go through it.
constexpr int LED_OFF = 0x7F00;
constexpr int GAIN_REGISTER = 0x3F00;

// Shared between the filter's streaming calls and the exported entry points: flags and exposures
// are atomic, and frameLock guards frame.
struct FaceState {
    CaptureGraph graph;
    std::atomic<FaceMode> mode{FaceMode::Full};
    std::atomic<bool> bGuide{false};
    std::atomic<bool> bHold{false};
    std::mutex frameLock;
    // Sized to a full frame at start and emptied at stop, so an empty vector means no capture.
    std::vector<BYTE> frame;  // the latest full frame or strip, in the sensor's layout
    // Exposure states: set at their first use in the process, kept from one start to the next.
    std::atomic<int> nExposure{128};
    std::atomic<int> nBarcodeExposure{128};
    std::atomic<bool> bDark{false};
    std::atomic<bool> bSweepLed{false};
};

FaceState& Face()
{
    // Created at the first call and kept for the rest of the process, which is why the exposure
    // values carry over between starts.
    static FaceState s_state;
    return s_state;
}

class CFaceFilter final : public CPipeFilter
{
public:
    explicit CFaceFilter(FaceState& state)
        : CPipeFilter(L"Face"), m_state(state), m_copy(FACE_FRAME_BYTES)
    {
    }

protected:
    int OutputWidth() const override { return FacePreviewWidth(m_state.mode); }
    int OutputHeight() const override { return FacePreviewHeight(m_state.mode); }
    // Preview size follows the mode read at each call, so a mode change at start is seen on the
    // next frame.
    void TransformFrame(std::span<const BYTE> frame, std::span<BYTE> preview) override
    {
        // While held, every frame is dropped, so both the preview and state.frame keep showing the
        // last frame taken before the freeze.
        if (m_state.bHold || frame.size() < FACE_FRAME_BYTES) return;
        const FaceMode mode = m_state.mode;
        // Passport mode draws straight from the incoming frame; the other modes work from m_copy,
        // which exposure control also reads.
        if (mode != FaceMode::Passport) std::memcpy(m_copy.data(), frame.data(), FACE_FRAME_BYTES);
        if (mode == FaceMode::Full) ControlExposure();
        DrawFacePreview(mode, mode == FaceMode::Passport ? frame : std::span<const BYTE>(m_copy), preview, m_state.bGuide);
        // The strip starts at row nFirst and keeps FaceRows(mode) rows of FACE_WIDTH bytes, copied
        // to the start of state.frame.
        const int nFirst = mode == FaceMode::Full ? 0 : mode == FaceMode::Barcode ? BARCODE_FIRST_ROW : PASSPORT_FIRST_ROW;
        const size_t cbKeep = size_t(FaceRows(mode)) * FACE_WIDTH;
        std::lock_guard lock(m_state.frameLock);
        // The size check skips the copy once a stop has emptied the frame.
        if (m_state.frame.size() >= cbKeep) std::memcpy(m_state.frame.data(), frame.data() + size_t(nFirst) * FACE_WIDTH, cbKeep);
    }

private:
    void ControlExposure()
    {
        LONG nValue = 0;
        if (!ReadCameraProperty(m_state.graph, 3, &nValue)) return;
        // Bits 8 to 15 of property 3 are passed on: a reading of 0x1234 gives 0x12 = 18.
        const ExposureStep step = FullFrameExposure(m_copy, m_state.nExposure, int((nValue >> 8) & 0xFF), m_state.bSweepLed);
        // bDark only ever turns on here; only ClearFaceDarkFlag or a sweep that lit the LED clears
        // it.
        if (step.bDark) m_state.bDark = true;
        if (!step.bWrite) return;
        m_state.nExposure = step.nExposure;
        // The gain goes out before the exposure, and the stored exposure changes only when a write
        // is made.
        WriteCameraProperty(m_state.graph, 261, GAIN_REGISTER + step.nGain);
        WriteCameraProperty(m_state.graph, 3, step.nExposure);
    }

    FaceState& m_state;
    std::vector<BYTE> m_copy;
};

bool HasFaceSource() { return Face().graph.bRunning && Face().graph.pSource; }

// Freezes the filter and copies the latest image (the barcode strip's
// exposure is adjusted on each freeze): 1, or 0 when there is none.
int FreezeAndCopy(void* pBuffer, int nSize)
{
    FaceState& state = Face();
    // The hold stays set after this function returns; only StopCheck_face or the sweep loop
    // releases it. The 5 ms waits give the filter a chance to finish a frame it had already begun.
    state.bHold = true;
    Sleep(5);
    {
        std::lock_guard lock(state.frameLock);
        // The barcode strip's exposure is corrected from the frozen strip on each freeze, before
        // the copy below.
        if (!state.frame.empty() && state.mode == FaceMode::Barcode) {
            const ExposureStep step = BarcodeExposure(state.frame, state.nBarcodeExposure);
            if (step.bWrite) {
                state.nBarcodeExposure = step.nExposure;
                WriteCameraProperty(state.graph, 3, step.nExposure);
            }
        }
        if (state.frame.empty()) {
            ShowPipeMessage(L"Could not memcpy(pChar, pInBuffer, zSize)\r\n");
            return 0;
        }
    }
    Sleep(5);
    std::lock_guard lock(state.frameLock);
    // Checked again because a stop can empty the frame between the two locked sections.
    if (pBuffer == nullptr || nSize <= 0 || state.frame.empty()) return 0;
    std::memcpy(pBuffer, state.frame.data(), std::min<size_t>(size_t(nSize), state.frame.size()));
    return 1;
}

// Lens positions swept, the one left at the end, the settle time per step.
struct Sweep {
    int nFirst, nLast, nRest;
    DWORD dwSettleMs;
    size_t cbImage;
};

void FocusSweep(BYTE* pBuffer)
{
    FaceState& state = Face();
    const bool bPassport = state.mode == FaceMode::Passport;
    // Passport sweeps lenses 11 to 18 at 130 ms each (1040 ms) and rests at 13; the full frame
    // sweeps 14 to 18 at 170 ms each (850 ms) and rests at 15.
    const Sweep sweep = bPassport ? Sweep{11, 18, 13, 130, size_t(FACE_WIDTH) * PASSPORT_ROWS}
                                  : Sweep{14, 18, 15, 170, FACE_FRAME_BYTES};
    bool bLitBySweep = false;
    // The LED is lit only after a dark frame and only if no sweep already lit it; bLitBySweep
    // marks that this sweep must switch it off.
    if (!bPassport && state.bDark && !state.bSweepLed) {
        LedSwitch_face(1);
        state.bSweepLed = true;
        bLitBySweep = true;
    }
    // Full frames are scored on a 400 x 300 reduced copy, while passport strips are scored at full
    // width.
    std::vector<BYTE> work(sweep.cbImage), best(sweep.cbImage), subsample(size_t(400) * 300);
    int nBestScore = -1;
    for (int nLens = sweep.nFirst; nLens <= sweep.nLast; ++nLens) {
        CalFocus(nLens);
        Sleep(sweep.dwSettleMs);
        FreezeAndCopy(work.data(), int(work.size()));
        if (!bPassport) Sleep(5);
        // The freeze is lifted right after each copy so the next lens position streams new frames.
        state.bHold = false;
        int nScore;
        if (bPassport) {
            nScore = MeasureSharpness(work.data(), FACE_WIDTH, PASSPORT_ROWS);
        } else {
            SubsampleBy4(work.data(), FACE_WIDTH, FACE_HEIGHT, subsample.data(), 400);
            nScore = MeasureSharpness(subsample.data(), 400, 300);
        }
        if (nScore >= nBestScore) {  // on equal scores the later position wins
            nBestScore = nScore;
            // Swapping keeps the best image without copying; work then holds an old buffer, which
            // the next freeze overwrites.
            best.swap(work);
        }
    }
    // The caller's buffer size was checked by GetFocusImage_face2 against this same byte count.
    std::memcpy(pBuffer, best.data(), sweep.cbImage);
    if (bLitBySweep && state.bDark) {
        LedSwitch_face(0);
        state.bSweepLed = false;
        state.bDark = false;
    }
    // The lens is left at the fixed rest position, not at the sharpest one found.
    CalFocus(sweep.nRest);
}
}

void ClearFaceDarkFlag() { Face().bDark = false; }

extern "C" {

void GetFaceSize(int* pnSize, int* pnWidth, int* pnHeight, int nType) noexcept
{
    static constexpr int ROWS[3] = {FACE_HEIGHT, BARCODE_ROWS, PASSPORT_ROWS};
    // Types 0, 1 and 2 are full, barcode and passport; any other type leaves all outputs
    // untouched.
    if (nType < 0 || nType > 2) return;
    if (pnSize) *pnSize = FACE_WIDTH * ROWS[nType];
    if (pnWidth) *pnWidth = FACE_WIDTH;
    if (pnHeight) *pnHeight = ROWS[nType];
}

void GetFacePreviewSize(int* pnWidth, int* pnHeight, int nType) noexcept
{
    static constexpr int SIZES[3][2] = {{184, 138}, {240, 200}, {400, 200}};
    if (nType < 0 || nType > 2) return;
    if (pnWidth) *pnWidth = SIZES[nType][0];
    if (pnHeight) *pnHeight = SIZES[nType][1];
}

void GetDestSize_face(int* pnSize) noexcept
{
    // Three bytes per pixel over the rows of the current mode, so the answer changes with the
    // mode.
    if (pnSize) *pnSize = FACE_WIDTH * FaceRows(Face().mode) * 3;
}

void GetGrayImageSize(int* pnSize, int* pnWidth, int* pnHeight) noexcept
{
    if (pnSize) *pnSize = int(FACE_FRAME_BYTES);
    if (pnWidth) *pnWidth = FACE_WIDTH;
    if (pnHeight) *pnHeight = FACE_HEIGHT;
}

HRESULT StartCapture_face(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int nType, BOOL bGuideFrame) noexcept
{
    FaceState& state = Face();
    // A running graph is left as it is, mode and guide flag included.
    if (state.graph.bRunning) return S_OK;
    // Only the low byte counts: 257 becomes 1 and selects the barcode strip, and any byte other
    // than 1 or 2 selects the full frame.
    const BYTE nTypeByte = BYTE(nType);
    state.mode = nTypeByte == 1 ? FaceMode::Barcode : nTypeByte == 2 ? FaceMode::Passport : FaceMode::Full;
    state.bGuide = BYTE(bGuideFrame) == 1;
    // The hold flag is left alone: a freeze lasts until StopCheck_face, across a stop and a new start.
    RefreshPreviewWindow(hWnd);
    {
        std::lock_guard lock(state.frameLock);
        // A frame left from an earlier start is kept as it is; otherwise a zeroed full-size frame
        // is allocated.
        if (!state.frame.empty()) ShowPipeMessage(L"pChar NEW FAILD\r\n");
        else state.frame.assign(FACE_FRAME_BYTES, 0);
    }
    const FaceMode mode = state.mode;
    return BuildAndRunGraph(
        state.graph, FACE_GRAPH, {hWnd, nLeft, nTop, nWidth, nHeight},
        [&] { return CComPtr<CPipeFilter>::Adopt(new CFaceFilter(state)); },
        [mode](CaptureGraph& graph) {
            // The strips expose for paper, not for a face.
            if (mode == FaceMode::Full) return;
            LONG nValue = 0;
            ReadCameraProperty(graph, 258, &nValue);
            // Writes property 258: 100 for the barcode strip and 50 for the passport strip.
            WriteCameraProperty(graph, 258, mode == FaceMode::Barcode ? 100 : 50);
        });
}

void StopCapture_face(int) noexcept
{
    FaceState& state = Face();
    if (!StopAndReleaseGraph(state.graph, FACE_GRAPH)) return;
    // The driver is asked for sensor 3, which it never gets: nothing is selected.
    SelectSensorOnce(FACE_GRAPH, 3);
    state.mode = FaceMode::Full;
    {
        std::lock_guard lock(state.frameLock);
        // Emptying the frame makes TransformFrame skip its copy and the copy functions return 0
        // until the next start.
        state.frame = {};
    }
    PruneTempFolder();
}

int StartCheck_face(void* pBuffer, int nSize) noexcept { return FreezeAndCopy(pBuffer, nSize); }

int GetFocusImage_face(void* pBuffer, int nSize) noexcept { return FreezeAndCopy(pBuffer, nSize); }

int StopCheck_face(void) noexcept
{
    Face().bHold = false;
    return 1;
}

int GetFocusImage_face2(void* pBuffer, int nSize, unsigned int uImageCode) noexcept
{
    FaceState& state = Face();
    // Code 0 asks for a focus sweep and returns 0 when it ran; every refusal returns 87.
    if (uImageCode == 0) {
        // Without a face graph, or on the barcode strip, there is nothing to
        // sweep: the buffer stays as it was and the caller is told so.
        if (!HasFaceSource() || state.mode == FaceMode::Barcode) return 87;
        // The sweep writes a whole image: a smaller buffer is refused.
        const size_t cbNeeded = state.mode == FaceMode::Passport ? size_t(FACE_WIDTH) * PASSPORT_ROWS : FACE_FRAME_BYTES;
        if (pBuffer == nullptr || nSize < 0 || size_t(nSize) < cbNeeded) return 87;
        FocusSweep(static_cast<BYTE*>(pBuffer));
        return 0;
    }
    // Any other code lights the LED for 1 s, freezes, waits 0.5 s and switches the LED off; the
    // freeze stays until StopCheck_face.
    LedSwitch_face(1);
    Sleep(1000);
    state.bHold = true;
    Sleep(500);
    LedSwitch_face(0);
    std::lock_guard lock(state.frameLock);
    if (state.frame.empty()) return 87;
    // A negative size is passed on as 0 bytes.
    return ConvertFaceImage(state.frame, static_cast<BYTE*>(pBuffer), nSize < 0 ? 0 : size_t(nSize), uImageCode);
}

int DecodeFace(const void* pRaw, void* pDecoded) noexcept
{
    if (pRaw == nullptr || pDecoded == nullptr) return 0;
    // Decodes with the rows of the current mode, so raw data must be decoded before the mode
    // changes.
    DemosaicFace(static_cast<const BYTE*>(pRaw), FACE_WIDTH, FaceRows(Face().mode), static_cast<BYTE*>(pDecoded));
    return 1;
}

int SetFacialEnvironment(int nCode) noexcept
{
    // Anything but 0 or 1, or no running source, returns nCode unchanged; otherwise 0 writes 1001
    // and 1 writes 1002 to property 259.
    if (!HasFaceSource() || (nCode != 0 && nCode != 1)) return nCode;
    WriteCameraProperty(Face().graph, 259, nCode == 0 ? 1001 : 1002);
    return 1;
}

int CalFocus(int nLensPosition) noexcept
{
    // Returns the lens position itself when there is no source, and 1 after a write.
    if (!HasFaceSource()) return nLensPosition;
    WriteCameraProperty(Face().graph, 261, nLensPosition);
    return 1;
}

int SetGain_face(unsigned int uGain) noexcept
{
    if (!HasFaceSource()) return 0;
    // Only the low byte of the gain is used: 0x1FF becomes 0xFF, written as GAIN_REGISTER + 0xFF.
    WriteCameraProperty(Face().graph, 261, LONG(GAIN_REGISTER + (uGain & 0xFF)));
    return 1;
}

int SetExposure_face(int nExposure) noexcept
{
    if (!HasFaceSource()) return 0;
    WriteCameraProperty(Face().graph, 3, nExposure);
    return 1;
}

int LedSwitch_face(int nOn) noexcept
{
    if (!HasFaceSource()) return 0;
    // nOn is ORed in as given, without masking.
    WriteCameraProperty(Face().graph, 261, LED_OFF | nOn);
    return 1;
}
}
