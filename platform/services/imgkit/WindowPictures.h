// What the library shows in a caller's window and keeps showing: a frame or
// a coloured text. The window's own procedure is wrapped so that every
// repaint draws it again; the wrap comes off when the window is destroyed.
#pragma once

#include <memory>

#include "RgbImage.h"
#include "ui/WinGdi.h"

struct WindowText {
    HFONT hFont = nullptr;  // null: the window's own font
    COLORREF crText = 0;
};

// Shows the frame in the window from now on (replacing a text or an older
// frame); IMG_ERR_DRAW when the window does not exist.
int ShowFrameInWindow(HWND hWnd, std::shared_ptr<const RgbImage> frame);
// Paints the window's text in this style from now on.
int ShowTextInWindow(HWND hWnd, const WindowText& style);
