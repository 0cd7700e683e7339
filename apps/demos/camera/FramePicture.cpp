// The frozen frame of the camera dialogs.
#include "FramePicture.h"

#include "core/Checked.h"

namespace {
// This has the same value as GDI's COLORONCOLOR mode, which drops rows and columns when shrinking
// instead of blending them.
constexpr int STRETCH_COLOR_ON_COLOR = 3;
}

BEGIN_MESSAGE_MAP(CFramePicture, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CFramePicture::SetFrame(std::span<const BYTE> pixels, int nWidth, int nHeight)
{
    // Only the span is kept, not a copy, so the caller's buffer is what gets painted on every
    // later WM_PAINT.
    m_pixels = pixels;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // FALSE skips erasing the background, because the stretched frame covers the whole client
    // area. Before the window exists, only the fields change.
    if (m_hWnd) Invalidate(FALSE);
}

void CFramePicture::DrawFrame(CDC* pDC)
{
    if (m_nWidth <= 0 || m_nHeight <= 0) return;
    // Rows of a DIB end on 32-bit boundaries.
    size_t cbRow = 0, cbFrame = 0;
    if (!CheckedMul(size_t(m_nWidth), size_t(3), cbRow)) return;
    // This rounds up to a multiple of 4. A width of 250 gives 750 bytes, padded to 752, and a
    // 250-row frame then needs 188000 bytes.
    cbRow = (cbRow + 3) & ~size_t(3);
    // If the size overflows or the span is shorter than the frame, nothing is drawn and the
    // control keeps its old pixels.
    if (!CheckedMul(cbRow, size_t(m_nHeight), cbFrame) || cbFrame > m_pixels.size()) return;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_nWidth;
    // A positive height makes the DIB bottom-up, so the first row in m_pixels is drawn at the
    // bottom.
    info.bmiHeader.biHeight = m_nHeight;   // bottom row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    CRect rc;
    GetClientRect(&rc);
    pDC->SetStretchBltMode(STRETCH_COLOR_ON_COLOR);
    StretchDIBits(pDC->m_hDC, 0, 0, rc.Width(), rc.Height(), 0, 0, m_nWidth, m_nHeight, m_pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void CFramePicture::OnPaint()
{
    CPaintDC dc(this);
    DrawFrame(&dc);
}
