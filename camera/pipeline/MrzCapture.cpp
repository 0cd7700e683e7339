// The document camera: CMrzFilter hands every frame to the caller's MRZ
// frame callback; the MRZ entry points.
#include <cstring>
#include <mutex>
#include <vector>

#include "CamPipe3.h"
#include "CaptureGraph.h"
#include "PreviewWindow.h"

namespace {
constexpr int MRZ_WIDTH = 520;
constexpr int MRZ_HEIGHT = 280;
constexpr size_t MRZ_FRAME_BYTES = size_t(MRZ_WIDTH) * MRZ_HEIGHT;  // 145600
constexpr int MRZ_CALLBACK_EXTRA = 145408;

// Shared by the filter's streaming thread and the entry points. pfnCallback and bHold are atomic,
// and frame is guarded by frameLock and is empty outside a capture.
struct MrzState {
    CaptureGraph graph;
    std::atomic<CAM_MRZ_FRAME_CALLBACK> pfnCallback{nullptr};
    std::atomic<bool> bHold{false};
    std::mutex frameLock;
    std::vector<BYTE> frame;  // the MRZ frame buffer, allocated at start
};

MrzState& Mrz()
{
    static MrzState s_state;
    return s_state;
}

class CMrzFilter final : public CPipeFilter
{
public:
    explicit CMrzFilter(MrzState& state) : CPipeFilter(L"Mrz"), m_state(state), m_copy(MRZ_FRAME_BYTES) {}

protected:
    // The preview is a quarter of the frame each way (520 / 4 = 130, 280 / 4 = 70). With the base
    // OutputLength, a sample claims the input length cut to 18200 bytes.
    int OutputWidth() const override { return 130; }
    int OutputHeight() const override { return 70; }
    void TransformFrame(std::span<const BYTE> frame, std::span<BYTE>) override
    {
        // A frame shorter than an MRZ frame is not handed on as one.
        if (frame.size() < MRZ_FRAME_BYTES) return;
        // The callback is loaded once, so a concurrent clear cannot turn it null between the test
        // and the call.
        if (CAM_MRZ_FRAME_CALLBACK pfnCallback = m_state.pfnCallback) {
            // The callback receives the filter's own copy, which is refilled on each frame, rather
            // than the sample's buffer.
            std::memcpy(m_copy.data(), frame.data(), MRZ_FRAME_BYTES);
            pfnCallback(m_copy.data(), int(MRZ_FRAME_BYTES), MRZ_CALLBACK_EXTRA);
        }
        // The latest frame is kept for StartCheck_mrz, unless it is frozen.
        if (m_state.bHold) return;
        std::lock_guard lock(m_state.frameLock);
        if (m_state.frame.size() >= MRZ_FRAME_BYTES) std::memcpy(m_state.frame.data(), frame.data(), MRZ_FRAME_BYTES);
    }

private:
    MrzState& m_state;
    std::vector<BYTE> m_copy;
};

// Shared by both start calls. A running graph returns S_OK untouched; otherwise the frame buffer
// is allocated and the graph is built around a new CMrzFilter.
HRESULT StartMrz(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight)
{
    MrzState& state = Mrz();
    if (state.graph.bRunning) return S_OK;
    RefreshPreviewWindow(hWnd);
    {
        std::lock_guard lock(state.frameLock);
        if (!state.frame.empty()) ShowPipeMessage(L"pChar_mrz NEW FAILD\r\n");
        else state.frame.assign(MRZ_FRAME_BYTES, 0);
    }
    return BuildAndRunGraph(state.graph, MRZ_GRAPH, {hWnd, nLeft, nTop, nWidth, nHeight},
                            [&] { return CComPtr<CPipeFilter>::Adopt(new CMrzFilter(state)); });
}
}

extern "C" {

void GetmrzSize(int* pnSize, int* pnWidth, int* pnHeight) noexcept
{
    if (pnSize) *pnSize = int(MRZ_FRAME_BYTES);
    if (pnWidth) *pnWidth = MRZ_WIDTH;
    if (pnHeight) *pnHeight = MRZ_HEIGHT;
}

void GetDestSize_mrz(int* pnSize) noexcept
{
    if (pnSize) *pnSize = int(MRZ_FRAME_BYTES * 3);
}

HRESULT StartCapture_mrz(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int) noexcept
{
    return StartMrz(hWnd, nLeft, nTop, nWidth, nHeight);
}

HRESULT StartCapture_mrz2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight, int,
                          CAM_MRZ_FRAME_CALLBACK pfnCallback) noexcept
{
    // Set before the start, so if a graph is already running, the filter uses the new callback
    // from its next frame.
    Mrz().pfnCallback = pfnCallback;
    return StartMrz(hWnd, nLeft, nTop, nWidth, nHeight);
}

void StopCapture_mrz(int) noexcept
{
    MrzState& state = Mrz();
    // Cleared first, so frames that read the callback from now on are not handed on, whether or
    // not the stop succeeds.
    state.pfnCallback = nullptr;
    if (!StopAndReleaseGraph(state.graph, MRZ_GRAPH)) return;
    {
        std::lock_guard lock(state.frameLock);
        state.frame = {};
    }
    // The temporary folder is pruned only after a successful stop.
    PruneTempFolder();
}

int StartCheck_mrz(void* pBuffer, int nSize) noexcept
{
    MrzState& state = Mrz();
    state.bHold = true;
    return CopyHeldFrame(state.frameLock, state.frame, pBuffer, nSize);
}

int StopCheck_mrz(void) noexcept
{
    Mrz().bHold = false;
    return 1;
}

int Decodemrz(const void* pRaw, void* pDecoded) noexcept
{
    return GreyToRgb24(pRaw, pDecoded, MRZ_FRAME_BYTES);
}

int SetKac9619Reg_mrz(int nValue) noexcept
{
    MrzState& state = Mrz();
    // Property 261 is written only to a running graph. The write's outcome is not checked, so 1
    // means only that the graph was running.
    if (!state.graph.bRunning) return 0;
    WriteCameraProperty(state.graph, 261, nValue);
    return 1;
}
}
