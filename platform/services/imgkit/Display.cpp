// The drawing exports: frames, BMP images, image files and texts in windows,
// and captions on button bitmaps.
#include <algorithm>
#include <memory>
#include <new>

#include "BmpImage.h"
#include "Factory.h"
#include "ImageFile.h"
#include "ImgKit.h"
#include "Painter.h"
#include "WindowPictures.h"

namespace {
// A camera frame (bottom row first) as a picture (top row first).
Result<RgbImage> PictureOfFrame(const BYTE* pFrame, int nWidth, int nHeight)
{
    Result<RgbImage> image = AllocateImage(nWidth, nHeight);
    if (!image) return image;
    // Each frame row is taken to be exactly the picture's stride, with no padding of its own.
    // Frame row nHeight - 1 - y becomes picture row y, so with height 4 the frame's last row
    // becomes the top.
    const size_t cbRow = image->Stride();
    for (int y = 0; y < nHeight; ++y)
        std::copy_n(pFrame + cbRow * size_t(nHeight - 1 - y), cbRow, image->Row(y));
    return image;
}

int DrawFile(HDC hdc, const RECT& rc, const WCHAR* pszPath)
{
    Result<std::filesystem::path> path = HostPathOf(pszPath);
    if (!path) return int(path.Error());
    Result<std::vector<BYTE>> bytes = ReadWholeFile(*path);
    if (!bytes) return int(bytes.Error());
    // The format is told by the file's content, not by its name.
    Result<RgbImage> image = DecodeAnyImage(*bytes);
    if (!image) return int(image.Error());
    return PaintFitted(hdc, rc, *image, false);
}

int DisplayBmp(HWND hWnd, const BYTE* pImage)
{
    // The header tells how far the image reaches; only then is the rest read.
    Result<size_t> cbImage = BmpExtent(std::span<const BYTE, BMP_HEADER_BYTES>(pImage, BMP_HEADER_BYTES));
    if (!cbImage) return int(cbImage.Error());
    // Only the span BmpExtent vouched for is handed to the decoder.
    Result<RgbImage> image = DecodeBmp(std::span<const BYTE>(pImage, *cbImage));
    if (!image) return int(image.Error());
    // Decoding is finished before the window's context is taken, so an image that fails to decode
    // never touches the window.
    HDC hdc = GetDC(hWnd);
    if (!hdc) return IMG_ERR_DRAW;
    RECT rcClient;
    GetClientRect(hWnd, &rcClient);
    const int nResult = PaintFitted(hdc, rcClient, *image, true);
    // The context is released before validating, whatever the paint returned.
    ReleaseDC(hWnd, hdc);
    // The window is up to date: a repaint it still had pending (its parent
    // was invalidated with it) must not wipe the picture out again.
    if (nResult == IMG_OK) ValidateRect(hWnd, nullptr);
    return nResult;
}

// Selects one object into a device context for a scope.
class CSelection
{
public:
    // SelectObject returns the object it replaced, or null on failure. That return is kept both to
    // restore the old object and to tell whether selection worked.
    CSelection(HDC hdc, HGDIOBJ hObject) : m_hdc(hdc), m_hOld(SelectObject(hdc, hObject)) {}
    ~CSelection()
    {
        // Restoring only after a successful selection leaves a context that refused the object as
        // it was.
        if (m_hOld) SelectObject(m_hdc, m_hOld);
    }
    // Copying is barred so that the old object is put back exactly once.
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;
    explicit operator bool() const { return m_hOld != nullptr; }

private:
    HDC m_hdc;
    HGDIOBJ m_hOld;
};

class CMemoryDc
{
public:
    // A null from CreateCompatibleDC is kept, and callers check it through Get.
    explicit CMemoryDc(HDC hdc) : m_hdc(CreateCompatibleDC(hdc)) {}
    ~CMemoryDc()
    {
        if (m_hdc) DeleteDC(m_hdc);
    }
    CMemoryDc(const CMemoryDc&) = delete;
    CMemoryDc& operator=(const CMemoryDc&) = delete;
    HDC Get() const { return m_hdc; }

private:
    HDC m_hdc;
};

int DrawCaption(HDC hdc, const BITMAP& bm, const WCHAR* pszText, int nSize, HFONT hFont, COLORREF crText,
                int nLeftMargin, int nRightMargin)
{
    // When the caller gives no font, the stock GUI font is used.
    CSelection font(hdc, hFont ? static_cast<HGDIOBJ>(hFont) : GetStockObject(DEFAULT_GUI_FONT));
    if (!font) return IMG_ERR_DRAW;
    const COLORREF crOld = SetTextColor(hdc, crText);
    // A transparent background lets the bitmap show between the letters.
    const int nOldMode = SetBkMode(hdc, TRANSPARENT);
    // The text box runs between the margins and ends nSize pixels above the bitmap's bottom. A 100
    // x 40 bitmap with margins 5 and 5 and size 4 gives {5, 0, 95, 36}.
    RECT rc{nLeftMargin, 0, bm.bmWidth - nRightMargin, bm.bmHeight - nSize};
    // DT_NOPREFIX shows an ampersand as itself.
    DrawTextW(hdc, pszText, -1, &rc, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    // The mode and colour are restored here; the font goes back when font leaves scope, after
    // these.
    SetBkMode(hdc, nOldMode);
    SetTextColor(hdc, crOld);
    return IMG_OK;
}

int AddCaption(HDC hdc, HBITMAP hBitmap, const WCHAR* pszText, int nSize, HFONT hFont, COLORREF crText,
               int nLeftMargin, int nRightMargin)
{
    BITMAP bm{};
    if (GetObjectType(hBitmap) != OBJ_BITMAP || !GetObjectW(hBitmap, sizeof bm, &bm)) return IMG_ERR_ARGUMENT;
    // The margin sum is taken in 64 bits so two large margins cannot overflow. Passing these
    // checks leaves a text box at least one pixel wide and high.
    if (nLeftMargin < 0 || nRightMargin < 0 || nSize < 0 || int64_t(nLeftMargin) + nRightMargin >= bm.bmWidth ||
        nSize >= bm.bmHeight)
        return IMG_ERR_ARGUMENT;
    // A memory context that already holds the bitmap is drawn on as it is;
    // any other context only lends its kind to one of our own.
    if (GetObjectType(hdc) == OBJ_MEMDC && GetCurrentObject(hdc, OBJ_BITMAP) == hBitmap)
        return DrawCaption(hdc, bm, pszText, nSize, hFont, crText, nLeftMargin, nRightMargin);
    // For a null hdc, CreateCompatibleDC makes a context compatible with the screen.
    CMemoryDc memory(hdc);
    if (!memory.Get()) return IMG_ERR_DRAW;
    CSelection bitmap(memory.Get(), hBitmap);
    if (!bitmap) return IMG_ERR_DRAW;
    return DrawCaption(memory.Get(), bm, pszText, nSize, hFont, crText, nLeftMargin, nRightMargin);
}
}

extern "C" int IMG_DrawFileImage(HDC hdc, const RECT* pRect, const WCHAR* pszPath) noexcept
{
    if (pRect == nullptr || pszPath == nullptr) return IMG_ERR_ARGUMENT;
    // Only this file-drawing export needs the factory; the other exports below draw without it.
    if (!IsImageFactoryReady()) return IMG_ERR_NOT_READY;
    if (!IsDeviceContext(hdc)) return IMG_ERR_DRAW;
    try {
        return DrawFile(hdc, *pRect, pszPath);
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    } catch (...) {
        return IMG_ERR_FILE;
    }
}

extern "C" int IMG_DisplayRGB24BmpData(HWND hWnd, const void* pFrame, int nWidth, int nHeight) noexcept
{
    if (pFrame == nullptr || nWidth <= 0 || nHeight <= 0) return IMG_ERR_ARGUMENT;
    if (!IsWindow(hWnd)) return IMG_ERR_DRAW;
    try {
        Result<RgbImage> image = PictureOfFrame(static_cast<const BYTE*>(pFrame), nWidth, nHeight);
        if (!image) return int(image.Error());
        return ShowFrameInWindow(hWnd, std::make_shared<const RgbImage>(image.Release()));
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    }
}

extern "C" int IMG_DisplayTextInWnd(HWND hWnd, const WCHAR* pszText, HFONT hFont, COLORREF crText) noexcept
{
    if (pszText == nullptr) return IMG_ERR_ARGUMENT;
    if (!IsWindow(hWnd)) return IMG_ERR_DRAW;
    if (hFont != nullptr && GetObjectType(hFont) != OBJ_FONT) return IMG_ERR_ARGUMENT;
    try {
        // The font and colour are handed to the window before its text. If that fails, the text is
        // left unchanged.
        if (int n = ShowTextInWindow(hWnd, WindowText{hFont, crText}); n != IMG_OK) return n;
        if (!SetWindowTextW(hWnd, pszText)) return IMG_ERR_DRAW;
        // Shown at once, as a key press is: the caller does not wait for the next paint.
        UpdateWindow(hWnd);
        return IMG_OK;
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    }
}

extern "C" int IMG_AddTextToBmpBottom(HDC hdc, HBITMAP hBitmap, const WCHAR* pszText, int nSize, HFONT hFont,
                                      COLORREF crText, int nLeftMargin, int nRightMargin) noexcept
{
    if (pszText == nullptr || hBitmap == nullptr) return IMG_ERR_ARGUMENT;
    // A null context is allowed here; AddCaption then works in a memory context of its own.
    if (hdc != nullptr && !IsDeviceContext(hdc)) return IMG_ERR_DRAW;
    if (hFont != nullptr && GetObjectType(hFont) != OBJ_FONT) return IMG_ERR_ARGUMENT;
    try {
        return AddCaption(hdc, hBitmap, pszText, nSize, hFont, crText, nLeftMargin, nRightMargin);
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    }
}

extern "C" int IMG_DisplayBmpInWnd(HWND hWnd, const BYTE* pImage) noexcept
{
    if (pImage == nullptr) return IMG_ERR_ARGUMENT;
    if (!IsWindow(hWnd)) return IMG_ERR_DRAW;
    try {
        return DisplayBmp(hWnd, pImage);
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    }
}
