// The video renderer's window in the dialog framework: a child of the owner
// window over the preview rectangle, painting the last picture stretched to
// its size. Pictures arrive on the streaming thread and are painted on the
// window's own thread.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "media/Presenter.h"

#ifdef TVR_MEDIA_HAS_UI
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
constexpr const WCHAR* VIDEO_WINDOW_CLASS = L"VideoRenderer";

struct VideoWindow {
    HWND hWnd = nullptr;
    std::vector<BYTE> pixels;  // bottom-up DIB rows, padded to 32 bits
    int nWidth = 0;
    int nHeight = 0;
};

class CWindowPresenter final : public IFramePresenter
{
public:
    static CWindowPresenter& Instance()
    {
        static CWindowPresenter s_presenter;
        return s_presenter;
    }

    void Place(HWND hOwner, const RECT& rcPlace, bool bVisible) override
    {
        if (!IsWindow(hOwner)) return;
        HWND hVideo;
        {
            std::lock_guard lock(m_lock);
            hVideo = m_windows[hOwner].hWnd;
        }
        const int cx = rcPlace.right - rcPlace.left, cy = rcPlace.bottom - rcPlace.top;
        if (hVideo == nullptr || !IsWindow(hVideo)) {
            RegisterOnce();
            // Pictures keep arriving while a dialog shows a still over the
            // preview: the video window never paints over a sibling above it.
            hVideo = CreateWindowExW(0, VIDEO_WINDOW_CLASS, L"", WS_CHILD | WS_CLIPSIBLINGS | (bVisible ? WS_VISIBLE : 0),
                                     rcPlace.left, rcPlace.top, cx, cy, hOwner, nullptr, nullptr, nullptr);
            // The video window joins its owner's children on top, over the
            // frame that marks the preview area; a still brought to the top
            // afterwards goes over it.
            SetWindowPos(hVideo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            std::lock_guard lock(m_lock);
            m_windows[hOwner].hWnd = hVideo;
            return;
        }
        MoveWindow(hVideo, rcPlace.left, rcPlace.top, cx, cy, TRUE);
        ShowWindow(hVideo, bVisible ? SW_SHOW : SW_HIDE);
    }

    void Hide(HWND hOwner) override
    {
        HWND hVideo = nullptr;
        {
            std::lock_guard lock(m_lock);
            auto it = m_windows.find(hOwner);
            if (it == m_windows.end()) return;
            hVideo = it->second.hWnd;
            m_windows.erase(it);
        }
        if (hVideo && IsWindow(hVideo)) DestroyWindow(hVideo);
    }

    void Present(const PresentedFrame& frame) override
    {
        HWND hVideo = nullptr;
        {
            std::lock_guard lock(m_lock);
            auto it = m_windows.find(frame.hOwner);
            if (it == m_windows.end() || it->second.hWnd == nullptr) return;
            VideoWindow& window = it->second;
            // Top-down rows of the picture become a bottom-up DIB.
            const size_t cbStride = (size_t(frame.nWidth) * 3 + 3) / 4 * 4;
            window.pixels.assign(cbStride * size_t(frame.nHeight), 0);
            for (int y = 0; y < frame.nHeight; ++y)
                std::copy_n(frame.pixels.begin() + long(size_t(y) * size_t(frame.nWidth) * 3), size_t(frame.nWidth) * 3,
                            window.pixels.begin() + long(size_t(frame.nHeight - 1 - y) * cbStride));
            window.nWidth = frame.nWidth;
            window.nHeight = frame.nHeight;
            hVideo = window.hWnd;
        }
        InvalidateRect(hVideo, nullptr, FALSE);
    }

private:
    static void RegisterOnce()
    {
        static std::once_flag s_once;
        std::call_once(s_once, [] {
            WNDCLASSW cls{};
            cls.lpfnWndProc = &CWindowPresenter::WindowProc;
            cls.lpszClassName = VIDEO_WINDOW_CLASS;
            RegisterClassW(&cls);
        });
    }

    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == WM_ERASEBKGND) return 1;
        if (uMsg != WM_PAINT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
        PAINTSTRUCT paint{};
        HDC hdc = BeginPaint(hWnd, &paint);
        Instance().Paint(hWnd, hdc);
        EndPaint(hWnd, &paint);
        return 0;
    }

    void Paint(HWND hWnd, HDC hdc)
    {
        std::lock_guard lock(m_lock);
        for (const auto& [hOwner, window] : m_windows) {
            if (window.hWnd != hWnd || window.pixels.empty()) continue;
            RECT rc{};
            GetClientRect(hWnd, &rc);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = window.nWidth;
            info.bmiHeader.biHeight = window.nHeight;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = BI_RGB;
            StretchDIBits(hdc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, 0, 0, window.nWidth, window.nHeight,
                          window.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
            return;
        }
    }

    std::mutex m_lock;
    std::map<HWND, VideoWindow> m_windows;
};
}

IFramePresenter* WindowFramePresenter() { return &CWindowPresenter::Instance(); }
#else
IFramePresenter* WindowFramePresenter() { return nullptr; }
#endif
