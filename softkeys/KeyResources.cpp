// The library's pictures, window class, label font and key drawing.
#include "KeyResources.h"

#include <cmath>

namespace {
// Only the address of this constant is used: UiModuleOf maps it to the module that contains this
// code.
const char s_moduleAnchor = 0;

constexpr COLORREF ICON_BACKGROUND = 0xFF00FF;  // see-through in every icon
constexpr COLORREF ICON_INK = 0xFFFFFF;
constexpr int ICON_SIZE = 16;

// Covers the whole icon with the see-through colour, so that only the ink painted afterwards
// shows.
void PaintIconBackground(HDC hdc, int cx, int cy)
{
    HBRUSH hbr = CreateSolidBrush(ICON_BACKGROUND);
    const RECT rc{0, 0, cx, cy};
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

// The brush and pen share the ink colour, so the outline matches the fill. The old objects are
// selected back before deletion, because a GDI object still selected into a DC must not be
// deleted.
void PaintPolygon(HDC hdc, std::initializer_list<POINT> points)
{
    HBRUSH hbr = CreateSolidBrush(ICON_INK);
    HPEN hPen = CreatePen(PS_SOLID, 1, ICON_INK);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbr);
    HGDIOBJ hOldPen = SelectObject(hdc, hPen);
    Polygon(hdc, points.begin(), int(points.size()));
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hPen);
    DeleteObject(hbr);
}

// Text icons are opaque badges: smoothed letter edges on the see-through
// colour would leave a coloured fringe.
void PaintText(HDC hdc, int cx, int cy, LPCWSTR pszText)
{
    // The dark badge fills the whole icon, so no see-through pixel is left under the smoothed
    // letters.
    HBRUSH hbr = CreateSolidBrush(0x505050);
    const RECT rcBadge{0, 0, cx, cy};
    FillRect(hdc, &rcBadge, hbr);
    DeleteObject(hbr);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ICON_INK);
    RECT rc{0, 0, cx, cy};
    DrawTextW(hdc, pszText, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintLeft(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    // The points lie on the 16×16 grid. Here the tip is at (2, 8), and the shaft runs from x 8 to
    // 14 between y 6 and 10.
    PaintPolygon(hdc, {{2, 8}, {8, 2}, {8, 6}, {14, 6}, {14, 10}, {8, 10}, {8, 14}});
}
void PaintRight(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{14, 8}, {8, 2}, {8, 6}, {2, 6}, {2, 10}, {8, 10}, {8, 14}});
}
void PaintBack(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{1, 8}, {6, 3}, {15, 3}, {15, 13}, {6, 13}});
}
void PaintSpace(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{2, 9}, {2, 13}, {14, 13}, {14, 9}, {12, 9}, {12, 11}, {4, 11}, {4, 9}});
}
void PaintEnter(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{1, 10}, {6, 5}, {6, 8}, {12, 8}, {12, 2}, {15, 2}, {15, 12}, {6, 12}, {6, 15}});
}
void PaintHide(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{2, 5}, {14, 5}, {8, 12}});
}
void PaintCapsOff(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{8, 1}, {15, 8}, {11, 8}, {11, 14}, {5, 14}, {5, 8}, {1, 8}});
    // A hollow arrow: Caps is off.
    HBRUSH hbr = CreateSolidBrush(ICON_BACKGROUND);
    // FillRect excludes the right and bottom edges, so this clears x 6 to 9 and y 8 to 12 inside
    // the arrow's shaft. The arrow's outline is left in ink.
    const RECT rc{6, 8, 10, 13};
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}
void PaintCapsOn(HDC hdc, int cx, int cy)
{
    PaintIconBackground(hdc, cx, cy);
    PaintPolygon(hdc, {{8, 1}, {15, 8}, {11, 8}, {11, 14}, {5, 14}, {5, 8}, {1, 8}});
}
// The layout icons' background fill is then covered entirely by PaintText's badge.
void PaintLayout0(HDC hdc, int cx, int cy) { PaintIconBackground(hdc, cx, cy); PaintText(hdc, cx, cy, L"ab"); }
void PaintLayout1(HDC hdc, int cx, int cy) { PaintIconBackground(hdc, cx, cy); PaintText(hdc, cx, cy, L"AB"); }
void PaintLayout2(HDC hdc, int cx, int cy) { PaintIconBackground(hdc, cx, cy); PaintText(hdc, cx, cy, L"12"); }
void PaintLayout3(HDC hdc, int cx, int cy) { PaintIconBackground(hdc, cx, cy); PaintText(hdc, cx, cy, L"#"); }

// The magnifier: a round outline on the transparent colour. The circle
// leaves 412 corner pixels outside it; the notch at the bottom centre is
// the pointer towards the key, making 413.
bool IsMagnifierCorner(int x, int y)
{
    // The bottom-centre pixel is cut out even though it lies within the circle: 1 + 2209 = 2210 is
    // under 2440.
    if (x == 24 && y == 47) return true;
    // The offsets are doubled so that the centre of the 48-pixel square, 23.5, stays an integer.
    // The limit 2440 is therefore a radius of about 24.7 pixels. Example: corner (0, 0) gives 2209
    // + 2209 = 4418, which is over 2440, so it is cut out.
    const int dx = 2 * x - 47;
    const int dy = 2 * y - 47;
    return dx * dx + dy * dy > 2440;
}

void PaintMagnifier(HDC hdc, int cx, int cy)
{
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            COLORREF cr = MAGNIFIER_TRANSPARENT;
            if (!IsMagnifierCorner(x, y)) {
                // A light face, darker towards the rim.
                const int dx = 2 * x - 47;
                const int dy = 2 * y - 47;
                // Example: pixel (0, 23) gives 2209 + 1 = 2210, and 2210 / 40 = 55, so the shade
                // is 195 and the colour is RGB(195, 195, 185).
                const int nShade = 250 - (dx * dx + dy * dy) / 40;
                const BYTE b = BYTE(nShade < 150 ? 150 : nShade);
                cr = RGB(b, b, BYTE(b > 20 ? b - 10 : b));
            }
            // Each of the 48 × 48 pixels is set one call at a time.
            SetPixel(hdc, x, y, cr);
        }
    }
}

// Each entry pairs a resource id with the function that paints it at 16×16, and names the colour
// that is see-through. The QWERTY arrows and Backspace reuse the grid keyboard's painters.
const UIICONRESOURCE s_icons[] = {
    {IDI_GRID_LAYOUT1, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintLayout1, ICON_BACKGROUND},
    {IDI_GRID_LAYOUT0, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintLayout0, ICON_BACKGROUND},
    {IDI_GRID_BACK, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintBack, ICON_BACKGROUND},
    {IDI_GRID_LEFT, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintLeft, ICON_BACKGROUND},
    {IDI_GRID_RIGHT, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintRight, ICON_BACKGROUND},
    {IDI_GRID_SPACE, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintSpace, ICON_BACKGROUND},
    {IDI_GRID_HIDE, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintHide, ICON_BACKGROUND},
    {IDI_GRID_LAYOUT2, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintLayout2, ICON_BACKGROUND},
    {IDI_GRID_LAYOUT3, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintLayout3, ICON_BACKGROUND},
    {IDI_CAPS_OFF, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintCapsOff, ICON_BACKGROUND},
    {IDI_CAPS_ON, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintCapsOn, ICON_BACKGROUND},
    {IDI_LEFT, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintLeft, ICON_BACKGROUND},
    {IDI_ENTER, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintEnter, ICON_BACKGROUND},
    {IDI_RIGHT, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintRight, ICON_BACKGROUND},
    {IDI_BACK, nullptr, 0, ICON_SIZE, ICON_SIZE, PaintBack, ICON_BACKGROUND},
};
const UIBITMAPRESOURCE s_bitmaps[] = {
    {IDB_MAGNIFIER, nullptr, 0, MAGNIFIER_BITMAP_SIZE, MAGNIFIER_BITMAP_SIZE, PaintMagnifier},
};
// The first and last pairs are empty: only bitmaps and icons are registered.
const UIRESOURCES s_resources = {nullptr, 0, s_bitmaps, UINT(std::size(s_bitmaps)),
                                 s_icons, UINT(std::size(s_icons)), nullptr, 0};

// Registered when the library is loaded, as a resource section would be.
const bool s_bRegistered = UiRegisterResources(UiModuleOf(&s_moduleAnchor), &s_resources) != FALSE;

// Cached for the life of the module and shared by every keyboard window.
CBitmap s_magnifierBitmap;
}

CFont* g_pTextFont = nullptr;

HINSTANCE SoftKeysModule() { return UiModuleOf(&s_moduleAnchor); }

HICON LoadKeyIcon(UINT nId) { return ::LoadIconW(SoftKeysModule(), MAKEINTRESOURCE(nId)); }

CBitmap* MagnifierBitmap()
{
    // A failed load leaves m_hObject null, so nullptr is returned and the next call tries to load
    // again.
    if (s_magnifierBitmap.m_hObject == nullptr)
        s_magnifierBitmap.Attach(::LoadBitmapW(SoftKeysModule(), MAKEINTRESOURCE(IDB_MAGNIFIER)));
    return s_magnifierBitmap.m_hObject ? &s_magnifierBitmap : nullptr;
}

LPCWSTR KeyboardClassName()
{
    // The lambda runs once, at the first call. GetClassInfoW avoids a second registration of a
    // name this module already has.
    static const wchar_t* const s_pszName = [] {
        WNDCLASSW wc{};
        if (!::GetClassInfoW(SoftKeysModule(), L"SoftKeysWnd", &wc)) {
            wc.lpfnWndProc = ::DefWindowProcW;
            wc.hInstance = SoftKeysModule();
            wc.lpszClassName = L"SoftKeysWnd";
            ::RegisterClassW(&wc);
        }
        return L"SoftKeysWnd";
    }();
    return s_pszName;
}

// Null while no font has been set, and a null handle is then passed on to DrawKey.
HFONT TextFontHandle() { return g_pTextFont ? static_cast<HFONT>(g_pTextFont->m_hObject) : nullptr; }

void FillVerticalGradient(CDC& dc, const CRect& rc, COLORREF crTop, COLORREF crBottom)
{
    // Equal colours skip GradientFill and use a plain fill.
    if (crTop == crBottom) {
        dc.FillSolidRect(&rc, crTop);
        return;
    }
    // TRIVERTEX channels are 16-bit, so each 8-bit channel is shifted left by 8; for example 0x64
    // becomes 0x6400.
    TRIVERTEX vertices[2] = {
        {rc.left, rc.top, COLOR16(GetRValue(crTop) << 8), COLOR16(GetGValue(crTop) << 8), COLOR16(GetBValue(crTop) << 8), 0},
        {rc.right, rc.bottom, COLOR16(GetRValue(crBottom) << 8), COLOR16(GetGValue(crBottom) << 8),
         COLOR16(GetBValue(crBottom) << 8), 0},
    };
    // The single rectangle joins vertex 0 (top-left) to vertex 1 (bottom-right).
    // GRADIENT_FILL_RECT_V shades it from the top colour down to the bottom colour.
    GRADIENT_RECT mesh{0, 1};
    dc.GradientFill(vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

void DrawKey(CDC& dc, const CRect& rcKey, LPCWSTR pszLabel, const KeyColours& colours, HFONT hFont)
{
    {
        // The braces end the pen and brush selections before the gradient is drawn. The stock
        // NULL_BRUSH makes Rectangle draw only the outline.
        CPen pen(PS_SOLID, 1, colours.crBorder);
        CGdiSelect selPen(dc, &pen);
        CGdiSelect selBrush(dc, ::GetStockObject(NULL_BRUSH));
        dc.Rectangle(&rcKey);
    }
    CRect rcInside = rcKey;
    // Shrunk by one pixel on every side, so the gradient leaves the border visible.
    rcInside.DeflateRect(1, 1);
    FillVerticalGradient(dc, rcInside, colours.crTop, colours.crBottom);
    // Keys with an empty or null label, such as the icon and layout keys, get only the border and
    // the gradient.
    if (pszLabel == nullptr || pszLabel[0] == L'\0') return;
    CGdiSelect selFont(dc, static_cast<HGDIOBJ>(hFont));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colours.crText);
    // The label is centred on the whole key rectangle, not on the shrunk inner one.
    CRect rcText = rcKey;
    dc.DrawText(pszLabel, -1, &rcText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void ActivateReceiveWindow(HWND hReceive)
{
    // With no receive window nothing is activated, and the key goes to whichever window already
    // has the focus.
    if (hReceive != nullptr) ::SetActiveWindow(hReceive);
}

void SendKeyDown(BYTE nVirtualKey, bool bShifted)
{
    // Shift is pressed before the key and released right after it, so the Shift key is never left
    // held down.
    if (bShifted) ::keybd_event(VK_SHIFT, 0, 0, 0);
    ::keybd_event(nVirtualKey, 0, 0, 0);
    if (bShifted) ::keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
}
