// A window shaped by a bitmap: as large as the bitmap, without the pixels of
// one transparent colour, painted with the bitmap. Pop-ups such as a key
// magnifier or a lock sign derive from it and call these from their own
// WM_CREATE and WM_ERASEBKGND handlers.
#pragma once

#include "ui/AfxGdi.h"
#include "ui/AfxWin.h"

class CBitmapShapedWnd : public CWnd
{
protected:
    // Before the window is created. The bitmap is not owned: it must outlive
    // the window.
    void SetShapeBitmap(CBitmap* pBitmap, COLORREF crTransparent);
    // Sizes the window to the bitmap (its top left corner stays) and cuts
    // away the transparent pixels.
    void FitToBitmap();
    // Draws the bitmap at the window's origin.
    void PaintBitmap(CDC* pDC);

    CBitmap* m_pBitmap = nullptr;
    COLORREF m_crTransparent = 0;

private:
    CRgn m_region;   // the shape; the window holds its own copy
};
