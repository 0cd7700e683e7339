// Scaling happens here, by area averaging, rather than in the device
// context's own stretch, which picks single pixels: a 1600 x 1200 photo in a
// 200-pixel preview would otherwise sparkle.
#include "Painter.h"

#include <algorithm>
#include <new>

#include "BmpImage.h"
#include "ImgKit.h"
#include "Resample.h"

namespace {
struct BlackBrush {
    HBRUSH h = CreateSolidBrush(0x000000);
    ~BlackBrush()
    {
        if (h) DeleteObject(h);
    }
};

void FillOutside(HDC hdc, const RECT& rcArea, const FitBox& box)
{
    BlackBrush brush;
    if (!brush.h) return;
    const RECT parts[] = {
        {rcArea.left, rcArea.top, rcArea.right, box.y},                       // above
        {rcArea.left, box.y + box.cy, rcArea.right, rcArea.bottom},           // below
        {rcArea.left, box.y, box.x, box.y + box.cy},                          // left
        {box.x + box.cx, box.y, rcArea.right, box.y + box.cy},                // right
    };
    for (const RECT& rc : parts)
        if (rc.right > rc.left && rc.bottom > rc.top) FillRect(hdc, &rc, brush.h);
}
}

bool IsDeviceContext(HDC hdc)
{
    if (hdc == nullptr) return false;
    const DWORD dwKind = GetObjectType(hdc);
    return dwKind == OBJ_DC || dwKind == OBJ_MEMDC;
}

int PaintImage(HDC hdc, int x, int y, const RgbImage& image)
{
    // A bottom-up 24-bit DIB: the rows in reverse, each padded to four bytes.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.nWidth;
    info.bmiHeader.biHeight = image.nHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const size_t cbStride = BmpStride(image.nWidth);
    std::vector<BYTE> bits;
    try {
        bits.assign(cbStride * size_t(image.nHeight), 0);
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    }
    for (int yRow = 0; yRow < image.nHeight; ++yRow)
        std::copy_n(image.Row(yRow), image.Stride(), bits.begin() + ptrdiff_t(cbStride * size_t(image.nHeight - 1 - yRow)));
    const int nLines = StretchDIBits(hdc, x, y, image.nWidth, image.nHeight, 0, 0, image.nWidth, image.nHeight,
                                     bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    return nLines == image.nHeight ? IMG_OK : IMG_ERR_DRAW;
}

int PaintFitted(HDC hdc, const RECT& rcArea, const RgbImage& image, bool bBlackMargins)
{
    const FitBox box = FitInto(image.nWidth, image.nHeight, rcArea.left, rcArea.top, rcArea.right - rcArea.left,
                               rcArea.bottom - rcArea.top);
    if (box.cx == 0 || box.cy == 0) return IMG_OK;  // nothing of the area is visible
    if (bBlackMargins) FillOutside(hdc, rcArea, box);
    Result<RgbImage> scaled = Resample(image, box.cx, box.cy);
    if (!scaled) return int(scaled.Error());
    return PaintImage(hdc, box.x, box.y, *scaled);
}
