// Where the video renderer's pictures go. The renderer turns every frame
// into the picture its video window shows (rows top first, three bytes a
// pixel: blue, green, red) and hands it, with the window's owner, place and
// visibility, to the presenter. Without a display the pictures are kept, so
// tests can look at what the preview showed.
#pragma once

#include <optional>
#include <vector>

#include "core/WinTypes.h"

struct PresentedFrame {
    HWND hOwner = nullptr;
    RECT rcPlace{};     // the video window in the owner's client coordinates (right and bottom exclusive)
    bool bVisible = false;
    int nWidth = 0;     // the picture, before it is stretched to the window
    int nHeight = 0;
    std::vector<BYTE> pixels;  // nHeight rows of nWidth * 3 bytes, top row first
    long nSerial = 0;   // counts the frames presented in this process
};

// Present runs on the streaming thread; the window calls run on the thread
// that set the owner (the owner window's own thread), where a presenter
// with a display makes, moves and removes its video window.
class IFramePresenter
{
public:
    virtual ~IFramePresenter() = default;
    virtual void Present(const PresentedFrame& frame) = 0;
    // The video window of this owner goes away.
    virtual void Hide(HWND hOwner) = 0;
    // The video window over this owner is placed or shown (bVisible) anew.
    virtual void Place(HWND /*hOwner*/, const RECT& /*rcPlace*/, bool /*bVisible*/) {}
};

// The presenter in use besides the built-in one that keeps the pictures
// (null: that one alone). With the dialog framework in the build, its
// video windows are the default.
void SetFramePresenter(IFramePresenter* pPresenter);
IFramePresenter& FramePresenter();
// The presenter that draws into the dialog framework's windows (null
// without the framework).
IFramePresenter* WindowFramePresenter();

// What the built-in presenter kept: the last picture shown over an owner.
std::optional<PresentedFrame> LastPresentedFrame(HWND hOwner);
// Pictures presented so far in this process (by any presenter).
long PresentedFrameCount();
void ForgetPresentedFrames();
