// CFramePicture: a picture control that shows a decoded camera frame (a
// bottom-up 24-bit DIB without header) stretched over its client area.
#pragma once

#include <span>

#include "ui/Afx.h"

class CFramePicture : public CStatic
{
public:
    // The pixels stay the caller's and must outlive the picture or the next
    // call; nothing is drawn when they hold fewer bytes than the rows need.
    void SetFrame(std::span<const BYTE> pixels, int nWidth, int nHeight);
    void ClearFrame() { SetFrame({}, 0, 0); }
    // Draws the frame now, on the control's own surface.
    void DrawFrame(CDC* pDC);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::span<const BYTE> m_pixels;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
