// The iris graph: 640 x 480 frames from sensor 2 shown as they come. The
// document camera shares the sensor number: the filter takes only the iris
// camera's frame size, and that choice is what makes the source stream the
// iris camera. The lens, LED and motor calls have nothing to drive on this
// terminal.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "CamPipe3.h"
#include "CaptureGraph.h"
#include "PreviewWindow.h"

namespace {
constexpr int IRIS_WIDTH = 640;
constexpr int IRIS_HEIGHT = 480;
constexpr size_t IRIS_FRAME_BYTES = size_t(IRIS_WIDTH) * IRIS_HEIGHT;  // 307200

// Shared by the filter, which runs on the graph's streaming thread, and the entry points. frame is
// guarded by frameLock, bHold is atomic, and frame stays empty outside a capture.
struct IrisState {
    CaptureGraph graph;
    std::atomic<bool> bHold{false};
    std::mutex frameLock;
    std::vector<BYTE> frame;
};

IrisState& Iris()
{
    // One instance for the process, built on first use.
    static IrisState s_state;
    return s_state;
}

class CIrisFilter final : public CPipeFilter
{
public:
    explicit CIrisFilter(IrisState& state) : CPipeFilter(L"Iris"), m_state(state), m_copy(IRIS_FRAME_BYTES) {}

    // On top of the base check for 8-bit video (RGB8), accepts only 640 x 480, in either row
    // order.
    HRESULT CheckInputType(const CMediaType* pTypeIn) override
    {
        const HRESULT hr = CPipeFilter::CheckInputType(pTypeIn);
        if (hr != S_OK) return hr;
        const VIDEOINFOHEADER* pInfo = pTypeIn->VideoInfo();
        if (pInfo == nullptr || pInfo->bmiHeader.biWidth != IRIS_WIDTH ||
            std::abs(pInfo->bmiHeader.biHeight) != IRIS_HEIGHT)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

protected:
    int OutputWidth() const override { return IRIS_WIDTH; }
    int OutputHeight() const override { return IRIS_HEIGHT; }
    // Two preview bytes per input byte, since each grey pixel becomes one RGB565 pixel.
    LONG OutputLength(LONG cbIn) const override { return cbIn * 2; }
    void TransformFrame(std::span<const BYTE> frame, std::span<BYTE> preview) override
    {
        if (frame.size() < IRIS_FRAME_BYTES) return;  // a cut frame carries no whole eye
        std::memcpy(m_copy.data(), frame.data(), IRIS_FRAME_BYTES);
        // While a check holds the frame, neither the preview nor the stored frame changes, so the
        // frame frozen for StartCheck_iris stays as it was.
        if (m_state.bHold) return;
        if (preview.size() >= IRIS_FRAME_BYTES * 2)
            for (size_t i = 0; i < IRIS_FRAME_BYTES; ++i) PutRgb565(preview.data() + 2 * i, frame[i]);
        std::lock_guard lock(m_state.frameLock);
        // The size test skips the store before a start allocates the buffer and after a stop
        // empties it.
        if (m_state.frame.size() >= IRIS_FRAME_BYTES) std::memcpy(m_state.frame.data(), frame.data(), IRIS_FRAME_BYTES);
    }

private:
    IrisState& m_state;
    std::vector<BYTE> m_copy;
};
}

extern "C" {

void GetIrisSize(int* pnSize, int* pnWidth, int* pnHeight) noexcept
{
    if (pnSize) *pnSize = int(IRIS_FRAME_BYTES);
    if (pnWidth) *pnWidth = IRIS_WIDTH;
    if (pnHeight) *pnHeight = IRIS_HEIGHT;
}

void GetDestSize_iris(int* pnSize) noexcept
{
    // Three bytes per pixel for the 24-bit colour that DecodeIris writes: 921600.
    if (pnSize) *pnSize = int(IRIS_FRAME_BYTES * 3);
}

HRESULT StartCapture_iris(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int) noexcept
{
    IrisState& state = Iris();
    // A running graph is left alone, and the window position passed in is not applied.
    if (state.graph.bRunning) return S_OK;
    RefreshPreviewWindow(hWnd);
    {
        std::lock_guard lock(state.frameLock);
        // A buffer that is already present is reported in a message box and kept as it is.
        if (!state.frame.empty()) ShowPipeMessage(L"pChar_iris NEW FAILD\r\n");
        else state.frame.assign(IRIS_FRAME_BYTES, 0);
    }
    return BuildAndRunGraph(state.graph, IRIS_GRAPH, {hWnd, nLeft, nTop, nWidth, nHeight},
                            [&] { return CComPtr<CPipeFilter>::Adopt(new CIrisFilter(state)); });
}

void StopCapture_iris(int) noexcept
{
    IrisState& state = Iris();
    // The buffer is released only when the graph did stop.
    if (!StopAndReleaseGraph(state.graph, IRIS_GRAPH)) return;
    std::lock_guard lock(state.frameLock);
    state.frame = {};
}

int StartCheck_iris(void* pBuffer, int nSize) noexcept
{
    IrisState& state = Iris();
    // The hold is set before copying, so later frames no longer replace the stored one.
    state.bHold = true;
    return CopyHeldFrame(state.frameLock, state.frame, pBuffer, nSize);
}

int StopCheck_iris(void) noexcept
{
    Iris().bHold = false;
    // Releases the hold and returns 1 in every case.
    return 1;
}

int DecodeIris(const void* pRaw, void* pDecoded) noexcept
{
    return GreyToRgb24(pRaw, pDecoded, IRIS_FRAME_BYTES);
}

void GetFocusImage_iris(void) noexcept {}
void OpenLed_iris(void) noexcept {}
void CloseLed_iris(void) noexcept {}
void Motor_iris(void) noexcept {}
void ResetMotor_iris(void) noexcept {}
void Stop_Motor_iris(void) noexcept {}
}
