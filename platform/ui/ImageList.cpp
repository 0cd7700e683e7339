// Image lists and icons: pictures with the pixels that are see-through.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "core/LastError.h"
#include "ui/internal/Draw.h"

namespace {
// Maps each handle value from ImageList_Create to its list. The map is allocated with new and
// never freed, so it is never destroyed and lookups still work late in process exit. Every access
// in this file holds GdiLock.
std::unordered_map<uintptr_t, std::shared_ptr<CImageListObject>>& Lists()
{
    static auto* s_pLists = new std::unordered_map<uintptr_t, std::shared_ptr<CImageListObject>>;
    return *s_pLists;
}
// Next handle value. ImageList_Create reads it and adds 4 under GdiLock, so each list gets a value
// that no later list reuses.
uintptr_t s_nNextList = 0x30000010;

// Copies the cx by cy tile that starts at column x0 into a new icon, whose mask uses 1 for drawn
// and 0 for see-through. Tile pixels past the source's edges keep the new surface's initial value
// and stay opaque. Where pMask covers a pixel, it overrides key: a nonzero mask pixel means
// see-through.
std::shared_ptr<CIconObject> Cut(const CSurface& surface, int x0, int cx, int cy, const CSurface* pMask,
                                 std::optional<uint32_t> key)
{
    auto icon = std::make_shared<CIconObject>();
    icon->color = std::make_shared<CSurface>(cx, cy, 0);
    icon->mask.assign(size_t(cx) * size_t(cy), 1);
    for (int y = 0; y < cy && y < surface.cy; ++y)
        for (int x = 0; x < cx && x0 + x < surface.cx; ++x) {
            const uint32_t px = surface.Row(y)[x0 + x];
            icon->color->Row(y)[x] = px;
            bool bSeeThrough = key && px == *key;
            if (pMask && pMask->InBounds(x0 + x, y)) bSeeThrough = pMask->Row(y)[x0 + x] != 0;
            icon->mask[size_t(y) * size_t(cx) + size_t(x)] = bSeeThrough ? 0 : 1;
        }
    return icon;
}

// Appends whole tiles of the list's width and returns the first new index, or -1 for an unknown
// handle. At least one tile is taken: a 100 wide bitmap in a 16 wide list adds 6 images and drops
// 4 columns. The mask and key apply only to ILC_MASK lists.
int AddImages(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask, std::optional<uint32_t> key)
{
    auto list = ImageListLookup(himl);
    auto image = GdiLookupAs<CBitmapObject>(hbmImage);
    if (!list || !image) return -1;
    std::lock_guard lock(GdiLock());
    image->ImportDib();
    auto mask = hbmMask ? GdiLookupAs<CBitmapObject>(hbmMask) : nullptr;
    const bool bMasked = (list->flags & ILC_MASK) != 0;
    const int nFirst = int(list->images.size());
    const int nCount = std::max(1, image->surface->cx / std::max(1, list->cx));
    for (int i = 0; i < nCount; ++i)
        list->images.push_back(Cut(*image->surface, i * list->cx, list->cx, list->cy,
                                   bMasked && mask ? mask->surface.get() : nullptr, bMasked ? key : std::nullopt));
    return nFirst;
}

// Draws icon scaled to cx by cy, by nearest neighbour, at logical (x, y), writing only inside the
// clip and the surface. With bMasked, see-through pixels get background if one is given and are
// otherwise left as they were.
void DrawIcon(CDrawScope& scope, const CIconObject& icon, int x, int y, int cx, int cy, bool bMasked,
              std::optional<uint32_t> background)
{
    CDcObject& dc = scope.Dc();
    CSurface& s = scope.Surface();
    const CSurface& c = *icon.color;
    if (cx <= 0) cx = c.cx;
    if (cy <= 0) cy = c.cy;
    const int sx0 = dc.SurfaceX(x), sy0 = dc.SurfaceY(y);
    CRegionData area = CRegionData::Combine(CRegionData(RECT{sx0, sy0, sx0 + cx, sy0 + cy}), scope.Clip(), RGN_AND);
    area.Intersect(RECT{0, 0, s.cx, s.cy});
    area.ForEachSpan([&](int py, int x0, int x1) {
        // The 64 bit products cannot overflow. A 16 high icon drawn 32 high maps surface row sy0 +
        // 5 to source row 5 * 16 / 32 = 2.
        const int iy = int(int64_t(py - sy0) * c.cy / cy);
        for (int px = x0; px < x1; ++px) {
            const int ix = int(int64_t(px - sx0) * c.cx / cx);
            if (bMasked && !icon.mask[size_t(iy) * size_t(c.cx) + size_t(ix)]) {
                if (background) s.Row(py)[px] = *background;
                continue;
            }
            s.Row(py)[px] = c.Row(iy)[ix];
        }
    });
    scope.Modified();
}
}

// Returns a shared owner, or null, so a caller keeps a usable list even after ImageList_Destroy
// erases it from the map.
std::shared_ptr<CImageListObject> ImageListLookup(HIMAGELIST himl)
{
    std::lock_guard lock(GdiLock());
    auto it = Lists().find(reinterpret_cast<uintptr_t>(himl));
    return it == Lists().end() ? nullptr : it->second;
}

// Sizes must be 1 to 4096. Anything else sets ERROR_INVALID_PARAMETER and returns null. The last
// two arguments are unused.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<CImageListObject>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    std::lock_guard lock(GdiLock());
    const uintptr_t n = s_nNextList;
    s_nNextList += 4;
    Lists().emplace(n, list);
    return reinterpret_cast<HIMAGELIST>(n);
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    std::lock_guard lock(GdiLock());
    return Lists().erase(reinterpret_cast<uintptr_t>(himl)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    auto list = ImageListLookup(himl);
    return list ? int(list->images.size()) : 0;
}

// Pads the list with blank opaque images of the list's size, or truncates from the end. For
// example, 3 images set to 5 gain two, and 5 set to 2 lose the last three.
BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount)
{
    auto list = ImageListLookup(himl);
    if (!list) return FALSE;
    std::lock_guard lock(GdiLock());
    while (list->images.size() < uNewCount) {
        auto icon = std::make_shared<CIconObject>();
        icon->color = std::make_shared<CSurface>(list->cx, list->cy, 0);
        icon->mask.assign(size_t(list->cx) * size_t(list->cy), 1);
        list->images.push_back(icon);
    }
    list->images.resize(uNewCount);
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    return AddImages(himl, hbmImage, hbmMask, std::nullopt);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    return AddImages(himl, hbmImage, nullptr, PixelFromColor(crMask));
}

// Resamples the icon and its mask to the list's size by nearest neighbour. A negative i appends
// and returns the new index. An i past the end returns -1 and leaves the list unchanged.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hIcon)
{
    auto list = ImageListLookup(himl);
    auto icon = IconLookup(hIcon);
    if (!list || !icon) return -1;
    std::lock_guard lock(GdiLock());
    auto copy = std::make_shared<CIconObject>();
    copy->color = std::make_shared<CSurface>(list->cx, list->cy, 0);
    copy->mask.assign(size_t(list->cx) * size_t(list->cy), 0);
    for (int y = 0; y < list->cy; ++y)
        for (int x = 0; x < list->cx; ++x) {
            const int ix = int(int64_t(x) * icon->color->cx / list->cx), iy = int(int64_t(y) * icon->color->cy / list->cy);
            copy->color->Row(y)[x] = icon->color->Row(iy)[ix];
            copy->mask[size_t(y) * size_t(list->cx) + size_t(x)] = icon->mask[size_t(iy) * size_t(icon->color->cx) + size_t(ix)];
        }
    if (i < 0) {
        list->images.push_back(copy);
        return int(list->images.size()) - 1;
    }
    if (size_t(i) >= list->images.size()) return -1;
    list->images[size_t(i)] = copy;
    return i;
}

// Takes only the leftmost tile, with no colour key. The mask bitmap is used even when the list
// lacks ILC_MASK.
BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask)
{
    auto list = ImageListLookup(himl);
    auto image = GdiLookupAs<CBitmapObject>(hbmImage);
    if (!list || !image || i < 0 || size_t(i) >= list->images.size()) return FALSE;
    std::lock_guard lock(GdiLock());
    image->ImportDib();
    auto mask = hbmMask ? GdiLookupAs<CBitmapObject>(hbmMask) : nullptr;
    list->images[size_t(i)] = Cut(*image->surface, 0, list->cx, list->cy, mask ? mask->surface.get() : nullptr, std::nullopt);
    return TRUE;
}

// A negative i empties the list; otherwise every later index shifts down by one.
BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    auto list = ImageListLookup(himl);
    if (!list) return FALSE;
    std::lock_guard lock(GdiLock());
    if (i < 0) {
        list->images.clear();
        return TRUE;
    }
    if (size_t(i) >= list->images.size()) return FALSE;
    list->images.erase(list->images.begin() + i);
    return TRUE;
}

// CLR_DEFAULT takes the list's colour. ILD_TRANSPARENT or CLR_NONE leaves see-through pixels
// untouched, and any other colour fills them. For example, a white list colour with rgbBk
// CLR_DEFAULT fills them white. ILD_ROP, or a list without ILC_MASK, draws every pixel.
BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* p)
{
    if (!p) return FALSE;
    auto list = ImageListLookup(p->himl);
    if (!list || p->i < 0 || size_t(p->i) >= list->images.size()) return FALSE;
    CDrawScope scope(p->hdcDst);
    if (!scope) return FALSE;
    const CIconObject& icon = *list->images[size_t(p->i)];
    const bool bRop = (p->fStyle & ILD_ROP) != 0;
    const bool bHasMask = (list->flags & ILC_MASK) != 0;
    const COLORREF crBk = p->rgbBk == CLR_DEFAULT ? list->crBk : p->rgbBk;
    const bool bTransparent = (p->fStyle & ILD_TRANSPARENT) || crBk == CLR_NONE;
    std::optional<uint32_t> background;
    if (!bTransparent && crBk != CLR_NONE) background = PixelFromColor(crBk);
    const int cx = p->cx > 0 ? p->cx : list->cx, cy = p->cy > 0 ? p->cy : list->cy;
    DrawIcon(scope, icon, p->x, p->y, cx, cy, bHasMask && !bRop, background);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
    IMAGELISTDRAWPARAMS p{sizeof p, himl, i, hdcDst, x, y, 0, 0, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle, SRCCOPY};
    return ImageList_DrawIndirect(&p);
}

BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                      COLORREF rgbFg, UINT fStyle)
{
    IMAGELISTDRAWPARAMS p{sizeof p, himl, i, hdcDst, x, y, dx, dy, 0, 0, rgbBk, rgbFg, fStyle, SRCCOPY};
    return ImageList_DrawIndirect(&p);
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* pcx, int* pcy)
{
    auto list = ImageListLookup(himl);
    if (!list) return FALSE;
    if (pcx) *pcx = list->cx;
    if (pcy) *pcy = list->cy;
    return TRUE;
}

// Returns the old colour. CLR_NONE for an unknown handle cannot be told apart from a list whose
// colour was CLR_NONE.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk)
{
    auto list = ImageListLookup(himl);
    if (!list) return CLR_NONE;
    const COLORREF old = list->crBk;
    list->crBk = clrBk;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl)
{
    auto list = ImageListLookup(himl);
    return list ? list->crBk : CLR_NONE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT)
{
    auto list = ImageListLookup(himl);
    if (!list || i < 0 || size_t(i) >= list->images.size()) return nullptr;
    return IconAdd(list->images[size_t(i)]);
}

// The image height is the bitmap's height and the width is cx, masked only when crMask is not
// CLR_NONE. The bitmap is deleted in every case, since Cut has already copied its pixels. An out
// of range cx returns null.
HIMAGELIST ImageList_LoadBitmapW(HINSTANCE hInstance, LPCWSTR pszBitmap, int cx, int, COLORREF crMask)
{
    HBITMAP hbm = LoadBitmapW(hInstance, pszBitmap);
    if (!hbm) return nullptr;
    BITMAP bm{};
    GetObjectW(hbm, sizeof bm, &bm);
    HIMAGELIST himl = ImageList_Create(cx, bm.bmHeight, ILC_COLOR24 | (crMask != CLR_NONE ? ILC_MASK : 0), 1, 1);
    if (himl) {
        if (crMask != CLR_NONE) ImageList_AddMasked(himl, hbm, crMask);
        else ImageList_Add(himl, hbm, nullptr);
    }
    DeleteObject(hbm);
    return himl;
}

// CLR_NONE gives no key, so the icon made from the whole bitmap is fully opaque.
HICON CreateIconFromBitmap(HBITMAP hbmColor, COLORREF crTransparent)
{
    auto bitmap = GdiLookupAs<CBitmapObject>(hbmColor);
    if (!bitmap) return nullptr;
    std::lock_guard lock(GdiLock());
    bitmap->ImportDib();
    return IconAdd(Cut(*bitmap->surface, 0, bitmap->surface->cx, bitmap->surface->cy, nullptr,
                       crTransparent == CLR_NONE ? std::nullopt : std::optional<uint32_t>(PixelFromColor(crTransparent))));
}

BOOL GetIconSize(HICON hIcon, LPSIZE pSize)
{
    auto icon = IconLookup(hIcon);
    if (!icon || !pSize) return FALSE;
    pSize->cx = icon->color->cx;
    pSize->cy = icon->color->cy;
    return TRUE;
}

// Masking is off only when the DI_NORMAL bits equal DI_IMAGE exactly. DI_IMAGE alone draws every
// pixel, while 0, DI_MASK or DI_NORMAL draw through the mask. See-through pixels are never filled.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH, UINT flags)
{
    auto icon = IconLookup(hIcon);
    if (!icon) return FALSE;
    CDrawScope scope(hdc);
    if (!scope) return FALSE;
    DrawIcon(scope, *icon, x, y, cx, cy, (flags & DI_NORMAL) != DI_IMAGE, std::nullopt);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) { return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
void InitCommonControls(void) {}
