// The GDI's own objects: surfaces, pens, brushes, fonts, bitmaps, regions
// and device contexts, in the handle tables behind HGDIOBJ and HDC.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/internal/Region.h"

// A rectangle of 24-bit pixels held as 0x00RRGGBB words.
struct CSurface {
    int cx = 0;
    int cy = 0;
    std::vector<uint32_t> px;
    CSurface() = default;
    CSurface(int nWidth, int nHeight, uint32_t fill = 0) : cx(nWidth), cy(nHeight), px(size_t(nWidth) * nHeight, fill) {}
    uint32_t* Row(int y) { return &px[size_t(y) * size_t(cx)]; }
    const uint32_t* Row(int y) const { return &px[size_t(y) * size_t(cx)]; }
    bool InBounds(int x, int y) const { return x >= 0 && y >= 0 && x < cx && y < cy; }
};

inline uint32_t PixelFromColor(COLORREF cr) { return ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF); }
inline COLORREF ColorFromPixel(uint32_t px) { return ((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16); }

// One lock for the GDI's tables and for every pixel written, so the screen
// can be composed from another thread (the display window, a test).
std::recursive_mutex& GdiLock();

struct CGdiItem {
    explicit CGdiItem(DWORD dwKind) : m_dwKind(dwKind) {}
    virtual ~CGdiItem() = default;
    const DWORD m_dwKind;
    bool m_bStock = false;
};

struct CPenObject final : CGdiItem {
    CPenObject() : CGdiItem(OBJ_PEN) {}
    int nStyle = PS_SOLID;
    int nWidth = 1;
    COLORREF cr = 0;
};

struct CBrushObject final : CGdiItem {
    CBrushObject() : CGdiItem(OBJ_BRUSH) {}
    UINT nStyle = BS_SOLID;
    COLORREF cr = 0;
    std::shared_ptr<CSurface> pattern;  // a copy: the bitmap may be deleted after the brush is made
};

struct CFontObject final : CGdiItem {
    CFontObject() : CGdiItem(OBJ_FONT) {}
    LOGFONTW lf{};
};

struct CBitmapObject final : CGdiItem {
    CBitmapObject() : CGdiItem(OBJ_BITMAP) {}
    std::shared_ptr<CSurface> surface;
    int nBitsPixel = 24;
    // A DIB section keeps its caller-visible bits in the caller's format and
    // is brought in line with the surface around every use.
    bool bDib = false;
    std::unique_ptr<BYTE[]> pDibBits;
    size_t cbDibBits = 0;
    int nDibBpp = 24;
    bool bTopDown = false;
    size_t cbStride = 0;
    std::vector<RGBQUAD> palette;
    DWORD masks[3] = {0, 0, 0};
    void ImportDib();
    void ExportDib();
};

struct CRegionObject final : CGdiItem {
    CRegionObject() : CGdiItem(OBJ_REGION) {}
    CRegionData region;
};

HGDIOBJ GdiAddObject(std::shared_ptr<CGdiItem> object);
std::shared_ptr<CGdiItem> GdiLookup(HGDIOBJ h);
template <class T>
std::shared_ptr<T> GdiLookupAs(HGDIOBJ h)
{
    return std::dynamic_pointer_cast<T>(GdiLookup(h));
}

struct CDcState {
    HGDIOBJ hPen = nullptr, hBrush = nullptr, hFont = nullptr, hBitmap = nullptr;
    std::shared_ptr<CPenObject> pen;
    std::shared_ptr<CBrushObject> brush;
    std::shared_ptr<CFontObject> font;
    COLORREF crText = 0x000000;
    COLORREF crBk = 0xFFFFFF;
    int nBkMode = OPAQUE;
    UINT uTextAlign = TA_LEFT | TA_TOP;
    int nRop2 = R2_COPYPEN;
    int nPolyFill = ALTERNATE;
    POINT ptPos{0, 0};
    POINT ptBrushOrg{0, 0};
    POINT ptViewportOrg{0, 0};
    std::optional<CRegionData> userClip;  // device coordinates
};

struct CDcObject {
    enum class Kind { Window, Memory, Screen };
    Kind kind = Kind::Memory;
    HWND hWnd = nullptr;
    std::shared_ptr<CSurface> surface;        // window and screen contexts
    std::shared_ptr<CBitmapObject> bitmap;    // memory contexts
    POINT ptOrigin{0, 0};                     // device (0, 0) on the surface
    CRegionData systemClip;                   // surface coordinates
    std::shared_ptr<CBitmapObject> defaultBitmap;
    CDcState st;
    std::vector<CDcState> saved;

    CSurface* Target() const { return kind == Kind::Memory ? (bitmap ? bitmap->surface.get() : nullptr) : surface.get(); }
    // Where drawing may land, in surface coordinates.
    CRegionData EffectiveClip() const;
    // Logical point to surface coordinates.
    int SurfaceX(int x) const { return x + st.ptViewportOrg.x + ptOrigin.x; }
    int SurfaceY(int y) const { return y + st.ptViewportOrg.y + ptOrigin.y; }
};

std::shared_ptr<CDcObject> DcLookup(HDC hdc);
HDC DcAdd(std::shared_ptr<CDcObject> dc);
void DcRemove(HDC hdc);
// A device context on a window's part of its top-level surface.
HDC GdiCreateWindowDc(HWND hWnd, std::shared_ptr<CSurface> surface, POINT ptOrigin, const CRegionData& clip);

// Drawing helpers shared by the controls and the window manager.
void SurfaceFill(CSurface& surface, const CRegionData& area, uint32_t px);
void SurfaceFillRect(CSurface& surface, const RECT& rc, const CRegionData& clip, uint32_t px);
std::shared_ptr<CSurface> SurfaceFromBmp(const BYTE* pFile, size_t cbFile);

// Text through FreeType.
struct CTextMetrics {
    int nAscent = 0;
    int nDescent = 0;
    int nHeight = 0;
    int nAveWidth = 0;
    int nMaxWidth = 0;
};
CTextMetrics FontMetrics(const LOGFONTW& lf);
int TextWidth(const LOGFONTW& lf, const std::wstring& text);
// Draws the text with its baseline at y (surface coordinates).
void DrawTextRun(CSurface& surface, const CRegionData& clip, const LOGFONTW& lf, int x, int yBaseline,
                 const std::wstring& text, uint32_t px);
LOGFONTW DefaultLogFont(int nStock);

// Icons: a picture with the pixels that are see-through.
struct CIconObject {
    std::shared_ptr<CSurface> color;
    std::vector<uint8_t> mask;  // 1 = drawn
};
HICON IconAdd(std::shared_ptr<CIconObject> icon);
std::shared_ptr<CIconObject> IconLookup(HICON hIcon);

struct CImageListObject {
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    COLORREF crBk = CLR_NONE;
    std::vector<std::shared_ptr<CIconObject>> images;
};
std::shared_ptr<CImageListObject> ImageListLookup(HIMAGELIST himl);
