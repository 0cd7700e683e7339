// GDI handle tables, stock objects, selection and the state of device contexts.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "core/LastError.h"
#include "ui/internal/Gdi.h"

namespace {
// Handle tables keyed by handle value. stock is indexed by stock-object id up to DEFAULT_GUI_FONT;
// slots that InitStock does not fill stay null.
struct CTables {
    std::unordered_map<uintptr_t, std::shared_ptr<CGdiItem>> objects;
    std::unordered_map<uintptr_t, std::shared_ptr<CDcObject>> dcs;
    std::unordered_map<uintptr_t, std::shared_ptr<CIconObject>> icons;
    // One counter serves all three maps, so a handle value never appears in two of them.
    // GetObjectType depends on this when it tries objects first and then contexts.
    uintptr_t nNext = 0x20000010;
    HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
};

CTables& Tables()
{
    static CTables* s_pTables = new CTables;  // never destroyed: handles outlive static destructors
    return *s_pTables;
}

// Takes no lock itself, so callers hold GdiLock. Each call returns a value 4 larger than the last,
// and values are not reused after deletion.
uintptr_t NextHandle()
{
    CTables& t = Tables();
    const uintptr_t n = t.nNext;
    t.nNext += 4;
    return n;
}

// The stock flag makes DeleteObject report success while leaving the object in the table.
HGDIOBJ MakeStock(std::shared_ptr<CGdiItem> object)
{
    object->m_bStock = true;
    return GdiAddObject(std::move(object));
}

// Fills the stock table once, on first use. Callers hold GdiLock, and MakeStock locks again
// through GdiAddObject, which the recursive mutex allows. WHITE_BRUSH serves as the done marker.
void InitStock()
{
    CTables& t = Tables();
    if (t.stock[WHITE_BRUSH]) return;
    auto brush = [](UINT nStyle, COLORREF cr) {
        auto b = std::make_shared<CBrushObject>();
        b->nStyle = nStyle;
        b->cr = cr;
        return MakeStock(b);
    };
    auto pen = [](int nStyle, COLORREF cr) {
        auto p = std::make_shared<CPenObject>();
        p->nStyle = nStyle;
        p->cr = cr;
        return MakeStock(p);
    };
    auto font = [](int nStock) {
        auto f = std::make_shared<CFontObject>();
        f->lf = DefaultLogFont(nStock);
        return MakeStock(f);
    };
    t.stock[WHITE_BRUSH] = brush(BS_SOLID, 0xFFFFFF);
    t.stock[LTGRAY_BRUSH] = brush(BS_SOLID, 0xC0C0C0);
    t.stock[GRAY_BRUSH] = brush(BS_SOLID, 0x808080);
    t.stock[DKGRAY_BRUSH] = brush(BS_SOLID, 0x404040);
    t.stock[BLACK_BRUSH] = brush(BS_SOLID, 0x000000);
    t.stock[NULL_BRUSH] = brush(BS_NULL, 0);
    t.stock[WHITE_PEN] = pen(PS_SOLID, 0xFFFFFF);
    t.stock[BLACK_PEN] = pen(PS_SOLID, 0x000000);
    t.stock[NULL_PEN] = pen(PS_NULL, 0);
    t.stock[SYSTEM_FONT] = font(SYSTEM_FONT);
    t.stock[DEFAULT_GUI_FONT] = font(DEFAULT_GUI_FONT);
}

// A new context starts with a black pen, a white brush and the system font. Both the handle and
// the object pointer are set, so drawing code need not look handles up. No bitmap handle is set
// here.
void SelectDefaults(CDcObject& dc)
{
    InitStock();
    CTables& t = Tables();
    dc.st.hPen = t.stock[BLACK_PEN];
    dc.st.pen = GdiLookupAs<CPenObject>(dc.st.hPen);
    dc.st.hBrush = t.stock[WHITE_BRUSH];
    dc.st.brush = GdiLookupAs<CBrushObject>(dc.st.hBrush);
    dc.st.hFont = t.stock[SYSTEM_FONT];
    dc.st.font = GdiLookupAs<CFontObject>(dc.st.hFont);
}
}

// Recursive so that locked functions can call other locked ones. For example, SelectObject calls
// DcLookup, GdiLookup and GdiAddObject while holding it.
std::recursive_mutex& GdiLock()
{
    static std::recursive_mutex* s_pLock = new std::recursive_mutex;
    return *s_pLock;
}

HGDIOBJ GdiAddObject(std::shared_ptr<CGdiItem> object)
{
    std::lock_guard lock(GdiLock());
    const uintptr_t n = NextHandle();
    Tables().objects.emplace(n, std::move(object));
    return reinterpret_cast<HGDIOBJ>(n);
}

// Returns a shared owner, so the object stays alive for the caller even if DeleteObject erases its
// entry meanwhile. A miss returns null without setting the last error.
std::shared_ptr<CGdiItem> GdiLookup(HGDIOBJ h)
{
    std::lock_guard lock(GdiLock());
    auto& objects = Tables().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(h));
    return it == objects.end() ? nullptr : it->second;
}

// Unlike GdiLookup, a miss sets ERROR_INVALID_HANDLE.
std::shared_ptr<CDcObject> DcLookup(HDC hdc)
{
    std::lock_guard lock(GdiLock());
    auto& dcs = Tables().dcs;
    auto it = dcs.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == dcs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

HDC DcAdd(std::shared_ptr<CDcObject> dc)
{
    std::lock_guard lock(GdiLock());
    // Defaults are selected before the handle is published in the table.
    SelectDefaults(*dc);
    const uintptr_t n = NextHandle();
    Tables().dcs.emplace(n, std::move(dc));
    return reinterpret_cast<HDC>(n);
}

void DcRemove(HDC hdc)
{
    std::lock_guard lock(GdiLock());
    // Erases any kind of context. DeleteDC is the caller that refuses window contexts.
    Tables().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
}

HICON IconAdd(std::shared_ptr<CIconObject> icon)
{
    std::lock_guard lock(GdiLock());
    const uintptr_t n = NextHandle();
    Tables().icons.emplace(n, std::move(icon));
    return reinterpret_cast<HICON>(n);
}

std::shared_ptr<CIconObject> IconLookup(HICON hIcon)
{
    std::lock_guard lock(GdiLock());
    auto& icons = Tables().icons;
    auto it = icons.find(reinterpret_cast<uintptr_t>(hIcon));
    return it == icons.end() ? nullptr : it->second;
}

BOOL DestroyIcon(HICON hIcon)
{
    std::lock_guard lock(GdiLock());
    // Returns TRUE only when the handle was present.
    return Tables().icons.erase(reinterpret_cast<uintptr_t>(hIcon)) ? TRUE : FALSE;
}

// A window context draws into the given surface at ptOrigin, limited by the clip region passed in.
HDC GdiCreateWindowDc(HWND hWnd, std::shared_ptr<CSurface> surface, POINT ptOrigin, const CRegionData& clip)
{
    auto dc = std::make_shared<CDcObject>();
    dc->kind = CDcObject::Kind::Window;
    dc->hWnd = hWnd;
    dc->surface = std::move(surface);
    dc->ptOrigin = ptOrigin;
    dc->systemClip = clip;
    return DcAdd(std::move(dc));
}

// A memory context clips to its selected bitmap's bounds, and a window context to its system clip
// cut to the surface bounds. The user clip is in context coordinates, so it is offset by the
// origin first. For example, origin (10,20) turns a user clip of (0,0,5,5) into (10,20,15,25).
CRegionData CDcObject::EffectiveClip() const
{
    CRegionData clip;
    if (kind == Kind::Memory) {
        if (bitmap && bitmap->surface) clip.SetRect(RECT{0, 0, bitmap->surface->cx, bitmap->surface->cy});
    } else {
        clip = systemClip;
        if (surface) clip.Intersect(RECT{0, 0, surface->cx, surface->cy});
    }
    if (st.userClip) {
        CRegionData user = *st.userClip;
        user.Offset(ptOrigin.x, ptOrigin.y);
        clip.Intersect(user);
    }
    return clip;
}

HGDIOBJ GetStockObject(int nIndex)
{
    std::lock_guard lock(GdiLock());
    InitStock();
    // Indices outside the table give null, as do slots InitStock leaves empty.
    if (nIndex < 0 || nIndex > DEFAULT_GUI_FONT) return nullptr;
    return Tables().stock[nIndex];
}

HDC CreateCompatibleDC(HDC)
{
    auto dc = std::make_shared<CDcObject>();
    dc->kind = CDcObject::Kind::Memory;
    // A fresh memory context holds a 1 x 1 bitmap until the caller selects one.
    dc->defaultBitmap = std::make_shared<CBitmapObject>();
    dc->defaultBitmap->surface = std::make_shared<CSurface>(1, 1, 0);
    dc->bitmap = dc->defaultBitmap;
    return DcAdd(std::move(dc));
}

BOOL DeleteDC(HDC hdc)
{
    auto dc = DcLookup(hdc);
    // Only memory contexts can be deleted here; window contexts give FALSE.
    if (!dc || dc->kind == CDcObject::Kind::Window) return FALSE;
    DcRemove(hdc);
    return TRUE;
}

// Returns the previously selected handle of the same kind. The context keeps a shared owner of the
// new object, so deleting a selected object does not free it under the context.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    auto object = GdiLookup(hObject);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ hOld = nullptr;
    switch (object->m_dwKind) {
    case OBJ_PEN:
        hOld = dc->st.hPen;
        dc->st.hPen = hObject;
        dc->st.pen = std::static_pointer_cast<CPenObject>(object);
        break;
    case OBJ_BRUSH:
        hOld = dc->st.hBrush;
        dc->st.hBrush = hObject;
        dc->st.brush = std::static_pointer_cast<CBrushObject>(object);
        break;
    case OBJ_FONT:
        hOld = dc->st.hFont;
        dc->st.hFont = hObject;
        dc->st.font = std::static_pointer_cast<CFontObject>(object);
        break;
    case OBJ_BITMAP: {
        // Bitmaps can be selected only into memory contexts.
        if (dc->kind != CDcObject::Kind::Memory) return nullptr;
        hOld = dc->st.hBitmap;
        if (!hOld) {
            // The context's own 1 x 1 bitmap gets a handle when it is first handed out.
            hOld = GdiAddObject(dc->defaultBitmap);
        }
        dc->st.hBitmap = hObject;
        dc->bitmap = std::static_pointer_cast<CBitmapObject>(object);
        break;
    }
    case OBJ_REGION: {
        auto region = std::static_pointer_cast<CRegionObject>(object);
        // A region is not kept as a handle: its region data becomes the user clip, and the
        // region's kind comes back in place of a handle.
        dc->st.userClip = region->region;
        return reinterpret_cast<HGDIOBJ>(intptr_t(region->region.Kind()));
    }
    default:
        return nullptr;
    }
    return hOld;
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    std::lock_guard lock(GdiLock());
    auto& objects = Tables().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(hObject));
    if (it == objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting a stock object is reported as success and leaves it in place.
    if (it->second->m_bStock) return TRUE;
    objects.erase(it);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ hObject)
{
    // Checks GDI objects first, then contexts. Handle values are unique across the tables, so at
    // most one lookup can match.
    if (auto object = GdiLookup(hObject)) return object->m_dwKind;
    if (auto dc = DcLookup(reinterpret_cast<HDC>(hObject)))
        return dc->kind == CDcObject::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

// A null buffer asks for the size. Pens, brushes and plain bitmaps need the full structure, while
// fonts copy as many leading bytes as fit.
int GetObjectW(HGDIOBJ hObject, int cbBuffer, LPVOID pv)
{
    auto object = GdiLookup(hObject);
    if (!object) return 0;
    switch (object->m_dwKind) {
    case OBJ_PEN: {
        auto pen = std::static_pointer_cast<CPenObject>(object);
        LOGPEN lp{UINT(pen->nStyle), POINT{pen->nWidth, 0}, pen->cr};
        if (!pv) return sizeof lp;
        if (cbBuffer < int(sizeof lp)) return 0;
        std::memcpy(pv, &lp, sizeof lp);
        return sizeof lp;
    }
    case OBJ_BRUSH: {
        auto brush = std::static_pointer_cast<CBrushObject>(object);
        LOGBRUSH lb{brush->nStyle, brush->cr, 0};
        if (!pv) return sizeof lb;
        if (cbBuffer < int(sizeof lb)) return 0;
        std::memcpy(pv, &lb, sizeof lb);
        return sizeof lb;
    }
    case OBJ_FONT: {
        auto font = std::static_pointer_cast<CFontObject>(object);
        if (!pv) return sizeof(LOGFONTW);
        const int cb = std::min(cbBuffer, int(sizeof(LOGFONTW)));
        if (cb <= 0) return 0;
        std::memcpy(pv, &font->lf, size_t(cb));
        return cb;
    }
    case OBJ_BITMAP: {
        auto bitmap = std::static_pointer_cast<CBitmapObject>(object);
        BITMAP bm{};
        bm.bmWidth = bitmap->surface->cx;
        bm.bmHeight = bitmap->surface->cy;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(bitmap->bDib ? bitmap->nDibBpp : bitmap->nBitsPixel);
        // Rounds each row up to an even byte count. For example, width 10 at 24 bits gives (240 +
        // 15) / 16 * 2 = 30 bytes.
        bm.bmWidthBytes = LONG(((int64_t(bm.bmWidth) * bm.bmBitsPixel + 15) / 16) * 2);
        bm.bmBits = bitmap->bDib ? bitmap->pDibBits.get() : nullptr;
        // With room for a DIBSECTION, a DIB bitmap fills that larger structure and reports its
        // real stride in place of the rounded one.
        if (bitmap->bDib && cbBuffer >= int(sizeof(DIBSECTION)) && pv) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBm.bmWidthBytes = LONG(bitmap->cbStride);
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = bm.bmWidth;
            // A negative height marks a top-down image in BITMAPINFOHEADER.
            ds.dsBmih.biHeight = bitmap->bTopDown ? -bm.bmHeight : bm.bmHeight;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = bm.bmBitsPixel;
            ds.dsBmih.biSizeImage = DWORD(bitmap->cbDibBits);
            std::memcpy(ds.dsBitfields, bitmap->masks, sizeof ds.dsBitfields);
            std::memcpy(pv, &ds, sizeof ds);
            return sizeof ds;
        }
        if (!pv) return sizeof bm;
        if (cbBuffer < int(sizeof bm)) return 0;
        std::memcpy(pv, &bm, sizeof bm);
        return sizeof bm;
    }
    default:
        return 0;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT uType)
{
    auto dc = DcLookup(hdc);
    if (!dc) return nullptr;
    switch (uType) {
    case OBJ_PEN: return dc->st.hPen;
    case OBJ_BRUSH: return dc->st.hBrush;
    case OBJ_FONT: return dc->st.hFont;
    // Stays null until a bitmap is first selected into a memory context.
    case OBJ_BITMAP: return dc->st.hBitmap;
    default: return nullptr;
    }
}

int SaveDC(HDC hdc)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    if (!dc) return 0;
    // Pushes a copy of the selectable state. The returned level starts at 1.
    dc->saved.push_back(dc->st);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSaved)
{
    std::lock_guard lock(GdiLock());
    auto dc = DcLookup(hdc);
    if (!dc || dc->saved.empty()) return FALSE;
    const int nCount = int(dc->saved.size());
    // A positive level counts from the bottom starting at 1, and a negative level counts back from
    // the top. For example, with 3 saved states, -1 restores level 3; restoring removes that level
    // and all above it, leaving 2.
    const int nIndex = nSaved < 0 ? nCount + nSaved : nSaved - 1;
    if (nIndex < 0 || nIndex >= nCount) return FALSE;
    // The bitmap is not part of the saved state: keep the selected one.
    const HGDIOBJ hBitmap = dc->st.hBitmap;
    dc->st = dc->saved[size_t(nIndex)];
    dc->st.hBitmap = hBitmap;
    dc->saved.resize(size_t(nIndex));
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int nIndex)
{
    switch (nIndex) {
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: {
        auto dc = DcLookup(hdc);
        // A memory context reports its selected bitmap's depth, and every other context 24.
        if (dc && dc->kind == CDcObject::Kind::Memory && dc->bitmap) return dc->bitmap->nBitsPixel;
        return 24;
    }
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

HWND WindowFromDC(HDC hdc)
{
    auto dc = DcLookup(hdc);
    return dc ? dc->hWnd : nullptr;
}

// Each generated setter stores into the saved-state block, so SaveDC and RestoreDC cover it. It
// returns the previous value, or 0 for an unknown context.
#define DC_SETTER(Name, Type, Field)                \
    Type Name(HDC hdc, Type value)                  \
    {                                               \
        std::lock_guard lock(GdiLock());            \
        auto dc = DcLookup(hdc);                    \
        if (!dc) return Type(0);                    \
        const Type old = Type(dc->st.Field);        \
        dc->st.Field = value;                       \
        return old;                                 \
    }
// The generated getters read without GdiLock and return 0 for an unknown context.
#define DC_GETTER(Name, Type, Field)      \
    Type Name(HDC hdc)                    \
    {                                     \
        auto dc = DcLookup(hdc);          \
        return dc ? Type(dc->st.Field) : Type(0); \
    }
DC_SETTER(SetTextColor, COLORREF, crText)
DC_GETTER(GetTextColor, COLORREF, crText)
DC_SETTER(SetBkColor, COLORREF, crBk)
DC_GETTER(GetBkColor, COLORREF, crBk)
DC_SETTER(SetBkMode, int, nBkMode)
DC_GETTER(GetBkMode, int, nBkMode)
DC_SETTER(SetTextAlign, UINT, uTextAlign)
DC_GETTER(GetTextAlign, UINT, uTextAlign)
DC_SETTER(SetROP2, int, nRop2)
DC_GETTER(GetROP2, int, nRop2)
DC_SETTER(SetPolyFillMode, int, nPolyFill)

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT pOld)
{
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    if (pOld) *pOld = dc->st.ptBrushOrg;
    dc->st.ptBrushOrg = POINT{x, y};
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT pOld)
{
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    if (pOld) *pOld = dc->st.ptViewportOrg;
    dc->st.ptViewportOrg = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT pPoint)
{
    auto dc = DcLookup(hdc);
    if (!dc || !pPoint) return FALSE;
    *pPoint = dc->st.ptViewportOrg;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT pOld)
{
    auto dc = DcLookup(hdc);
    if (!dc) return FALSE;
    if (pOld) *pOld = dc->st.ptViewportOrg;
    dc->st.ptViewportOrg.x += dx;
    dc->st.ptViewportOrg.y += dy;
    return TRUE;
}

HPEN CreatePen(int nStyle, int nWidth, COLORREF cr)
{
    auto pen = std::make_shared<CPenObject>();
    pen->nStyle = nStyle;
    // Width is at least 1, and the color keeps only its low 24 bits.
    pen->nWidth = std::max(1, nWidth);
    pen->cr = cr & 0xFFFFFF;
    return static_cast<HPEN>(GdiAddObject(pen));
}

HPEN CreatePenIndirect(const LOGPEN* pLogPen)
{
    if (!pLogPen) return nullptr;
    // Only the x part of the width is used.
    return CreatePen(int(pLogPen->lopnStyle), pLogPen->lopnWidth.x, pLogPen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF cr)
{
    auto brush = std::make_shared<CBrushObject>();
    brush->cr = cr & 0xFFFFFF;
    return static_cast<HBRUSH>(GdiAddObject(brush));
}

HBRUSH CreatePatternBrush(HBITMAP hbm)
{
    auto bitmap = GdiLookupAs<CBitmapObject>(hbm);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The brush gets its own copy of the bitmap's pixels, taken after ImportDib, so later changes
    // to the bitmap or its deletion do not alter the brush.
    std::lock_guard lock(GdiLock());
    bitmap->ImportDib();
    auto brush = std::make_shared<CBrushObject>();
    brush->nStyle = BS_PATTERN;
    brush->pattern = std::make_shared<CSurface>(*bitmap->surface);
    return static_cast<HBRUSH>(GdiAddObject(brush));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* pLogBrush)
{
    if (!pLogBrush) return nullptr;
    if (pLogBrush->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(pLogBrush->lbHatch));
    // BS_NULL returns the shared stock brush, so deleting it is a no-op. Every other style becomes
    // a solid brush of lbColor.
    if (pLogBrush->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    return CreateSolidBrush(pLogBrush->lbColor);
}

HFONT CreateFontIndirectW(const LOGFONTW* pLogFont)
{
    if (!pLogFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<CFontObject>();
    font->lf = *pLogFont;
    // Forces a terminator even when the caller's face name fills the array.
    font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(GdiAddObject(font));
}

HFONT CreateFontW(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD nCharSet, DWORD nOutPrecision, DWORD nClipPrecision,
                  DWORD nQuality, DWORD nPitchAndFamily, LPCWSTR pszFace)
{
    LOGFONTW lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = BYTE(bItalic);
    lf.lfUnderline = BYTE(bUnderline);
    lf.lfStrikeOut = BYTE(bStrikeOut);
    lf.lfCharSet = BYTE(nCharSet);
    lf.lfOutPrecision = BYTE(nOutPrecision);
    lf.lfClipPrecision = BYTE(nClipPrecision);
    lf.lfQuality = BYTE(nQuality);
    lf.lfPitchAndFamily = BYTE(nPitchAndFamily);
    // lf starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
    // terminated.
    if (pszFace) wcsncpy(lf.lfFaceName, pszFace, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// Returns -1 on a zero denominator or a result outside 32 bits. The 64-bit product avoids
// intermediate overflow. For example, (-7, 1, 2) gives magnitude (7 + 1) / 2 = 4 and so -4, and
// (5, 1, 2) gives 3.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0) return -1;
    const int64_t nProduct = int64_t(nNumber) * nNumerator;
    // Rounds half away from zero, as the platform does.
    const int64_t nHalf = (nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator)) / 2;
    const bool bNegative = (nProduct < 0) != (nDenominator < 0);
    const int64_t nMagnitude = ((nProduct < 0 ? -nProduct : nProduct) + nHalf) /
                               (nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator));
    const int64_t nResult = bNegative ? -nMagnitude : nMagnitude;
    if (nResult > INT32_MAX || nResult < INT32_MIN) return -1;
    return int(nResult);
}
