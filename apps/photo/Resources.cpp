// The dialog templates and the program's pictures, painted here rather than
// shipped as bitmap files.
#include "Resources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// The templates are in dialog units of their 8-point font (6 x 13 base
// units); these give back the pixel layout below within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Both round to the nearest unit: +3 is half of 6 and +6 about half of 13. For the screen,
// DluX(240) = 963 / 6 = 160 and DluY(320) = 2566 / 13 = 197.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

constexpr int DIALOG_CX = 240, DIALOG_CY = 320;
// The bar takes the bottom 56 rows: 320 - 56 = 264.
constexpr int BAR_TOP = DIALOG_CY - BAR_CY;

// Positions and sizes are given in pixels and converted here, so the tables below read as screen
// pixels; the last field is left 0.
constexpr DLGITEMDATA Item(int nId, const wchar_t* pszClass, const wchar_t* pszText, int x, int y, int cx, int cy,
                           DWORD dwStyle)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), dwStyle, 0};
}
// Invisible: the dialog paints the bar and takes the touches.
constexpr DLGITEMDATA Area(int nId, int x, int y, int cx, int cy)
{
    // Without WS_VISIBLE the control is never drawn and only marks a touch rectangle.
    return Item(nId, L"STATIC", L"", x, y, cx, cy, SS_LEFT);
}

// The frame spans 4..236 across and 4..260 down, above the bar. The 184 x 138 picture control
// leaves 24 pixels on each side across. It is created without WS_VISIBLE, as are the two controls
// at the top left.
const DLGITEMDATA MAIN_ITEMS[] = {
    Item(IDC_PREVIEW_FRAME, L"STATIC", L"", 4, 4, 232, BAR_TOP - 8, WS_VISIBLE | SS_WHITEFRAME),
    Item(IDC_PICTURE, L"STATIC", L"", 28, 60, 184, 138, SS_LEFT),
    Area(IDC_BAR, 0, BAR_TOP, BAR_CX, BAR_CY),
    Area(IDC_EXIT_AREA, EXIT_LEFT, BAR_TOP, EXIT_RIGHT - EXIT_LEFT, BAR_CY),
    Area(IDC_LIST_AREA, LIST_LEFT, BAR_TOP, LIST_RIGHT - LIST_LEFT, BAR_CY),
    Area(IDC_CAPTURE_AREA, CAPTURE_LEFT, BAR_TOP, CAPTURE_RIGHT - CAPTURE_LEFT, BAR_CY),
    Item(IDC_DARK_MODE, L"BUTTON", L"DarkMode", 8, 8, 80, 16, BS_AUTOCHECKBOX),
    Item(IDC_HIDDEN_STATIC, L"STATIC", L"", 8, 28, 80, 16, SS_LEFT),
};
// The caption "Photo" is what the tests find the main window by; the size becomes 160 x 197 dialog
// units.
const DLGTEMPLATEDATA PHOTO_DIALOG = {IDD_PHOTO_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                      DluX(DIALOG_CX), DluY(DIALOG_CY), L"Photo", L"MS Shell Dlg", 8,
                                      MAIN_ITEMS, UINT(std::size(MAIN_ITEMS))};
// The screen is meant to stay upright; turned sideways the dialog has no
// layout of its own, only this placeholder.
const DLGITEMDATA WIDE_ITEMS[] = {
    {IDC_STATIC, L"STATIC", L"Please rotate the screen", 10, 10, 180, 12, WS_VISIBLE | SS_LEFT, 0},
};
// 239: 240 pixels in dialog units come back as 241, a pixel below the turned screen.
const DLGTEMPLATEDATA PHOTO_DIALOG_WIDE = {IDD_PHOTO_DIALOG_WIDE, WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                           DluX(320), DluY(239), L"Photo", L"MS Shell Dlg", 8,
                                           WIDE_ITEMS, UINT(std::size(WIDE_ITEMS))};

// The buttons are 30 pixels high from row 284, so they end at 314 with 6 pixels below. At x = 4,
// 84 and 164 and 72 pixels wide, they sit 8 apart with 4-pixel outer margins.
constexpr int BUTTON_TOP = DIALOG_CY - 36, BUTTON_CY = 30;
// Delete starts disabled and stays so until an item is tapped; the list allows one selection and
// shows no header. IDC_PHOTO_PREVIEW shares its number with the main dialog's IDC_PICTURE; each
// dialog looks up its own controls.
const DLGITEMDATA MANAGE_ITEMS[] = {
    Item(IDC_PHOTO_LIST, WC_LISTVIEWW, L"", 4, 4, 232, 110,
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER),
    Item(IDC_PHOTO_PREVIEW, L"STATIC", L"", 4, 120, 232, 158, WS_VISIBLE | SS_LEFT),
    Item(IDC_DELETE, L"BUTTON", L"Delete", 4, BUTTON_TOP, 72, BUTTON_CY, WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON),
    Item(IDC_DELETE_ALL, L"BUTTON", L"DeleteAll", 84, BUTTON_TOP, 72, BUTTON_CY, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON),
    Item(IDOK, L"BUTTON", L"Quit", 164, BUTTON_TOP, 72, BUTTON_CY, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON),
};
const DLGTEMPLATEDATA PHOTO_MANAGE = {IDD_PHOTO_MANAGE, WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                      DluX(DIALOG_CX), DluY(DIALOG_CY), L"Photo List", L"MS Shell Dlg", 8,
                                      MANAGE_ITEMS, UINT(std::size(MANAGE_ITEMS))};
// All three templates reach RESOURCES through this table.
const DLGTEMPLATEDATA* const DIALOGS[] = {&PHOTO_DIALOG, &PHOTO_DIALOG_WIDE, &PHOTO_MANAGE};

// The brush is made and deleted within each call, so callers have nothing to free.
void FillColour(HDC hdc, const RECT& rc, COLORREF cr)
{
    HBRUSH hbr = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

// The plate is inset 2 pixels at left and right and 4 at top and bottom, with corners of 14. The
// old pen and brush are selected back before the new ones are deleted, since a GDI object must not
// be deleted while it is selected into a DC.
void PaintPlate(HDC hdc, int left, int right, int cy, COLORREF crFill, COLORREF crEdge)
{
    HBRUSH hbrFill = CreateSolidBrush(crFill);
    HPEN hpenEdge = CreatePen(PS_SOLID, 1, crEdge);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrFill);
    HGDIOBJ hOldPen = SelectObject(hdc, hpenEdge);
    RoundRect(hdc, left + 2, 4, right - 2, cy - 4, 14, 14);
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hpenEdge);
    DeleteObject(hbrFill);
}

// The bar: three plates on the see-through colour, the pressed one light
// (its caption is then drawn in black).
void PaintBar(HDC hdc, int cx, int cy, int nPressedLeft, COLORREF crMask)
{
    // The whole bitmap first gets the see-through colour, so the gaps between plates, 44..52 and
    // 146..154, show through.
    FillColour(hdc, RECT{0, 0, cx, cy}, crMask);
    for (const auto& [left, right] : {std::pair{EXIT_LEFT, EXIT_RIGHT}, {LIST_LEFT, LIST_RIGHT},
                                      {CAPTURE_LEFT, CAPTURE_RIGHT}}) {
        // A plate counts as pressed when its left edge matches. The lefts are 0, 52 and 154, so -1
        // presses none.
        const bool bPressed = left == nPressedLeft;
        // Fill and edge swap: a normal plate is BUTTON_FILL edged in BUTTON_PRESSED_FILL, and a
        // pressed one is the reverse.
        PaintPlate(hdc, left, right, cy, bPressed ? BUTTON_PRESSED_FILL : BUTTON_FILL,
                   bPressed ? BUTTON_FILL : BUTTON_PRESSED_FILL);
    }
}
// These wrappers give PaintBar the three-argument painter shape that the BITMAPS table takes; only
// the list variant uses BAR_LIST_MASK.
void PaintBarNone(HDC hdc, int cx, int cy) { PaintBar(hdc, cx, cy, -1, BAR_MASK); }
void PaintBarCapture(HDC hdc, int cx, int cy) { PaintBar(hdc, cx, cy, CAPTURE_LEFT, BAR_MASK); }
void PaintBarList(HDC hdc, int cx, int cy) { PaintBar(hdc, cx, cy, LIST_LEFT, BAR_LIST_MASK); }
void PaintBarExit(HDC hdc, int cx, int cy) { PaintBar(hdc, cx, cy, EXIT_LEFT, BAR_MASK); }

// A small picture frame for each listed photo.
void PaintListIcon(HDC hdc, int cx, int cy)
{
    // On the 16 x 16 icon the frame colour covers 1..15 across and 3..14 down, and the inner fill
    // 3..13 and 5..12, leaving a 2-pixel rim on each side.
    FillColour(hdc, RECT{0, 0, cx, cy}, LIST_ICON_MASK);
    FillColour(hdc, RECT{1, 3, cx - 1, cy - 2}, 0xE6E6E6);
    FillColour(hdc, RECT{3, 5, cx - 3, cy - 4}, 0xC08040);
}

void PaintIcon(HDC hdc, int cx, int cy)
{
    FillColour(hdc, RECT{0, 0, cx, cy}, BAR_MASK);
    // For the 32 x 32 icon this body covers 2..30 across and 8..28 down.
    FillColour(hdc, RECT{2, 8, cx - 2, cy - 4}, 0x383838);
    HBRUSH hbr = CreateSolidBrush(0xE6E6E6);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbr);
    // The ellipse is bounded by 8, 12, 24 and 26 for 32 x 32, and is outlined with whatever pen
    // the DC holds.
    Ellipse(hdc, cx / 4, cy / 4 + 4, cx - cx / 4, cy - cy / 4 + 2);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hbr);
}

// Each entry gives an id, a size and the function that paints it. The list icon is LIST_ICON_CX
// square, and every bar picture is BAR_CX x BAR_CY.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_LIST_ICON, nullptr, 0, LIST_ICON_CX, LIST_ICON_CX, PaintListIcon},
    {IDB_BAR_CAPTURE, nullptr, 0, BAR_CX, BAR_CY, PaintBarCapture},
    {IDB_BAR, nullptr, 0, BAR_CX, BAR_CY, PaintBarNone},
    {IDB_BAR_LIST, nullptr, 0, BAR_CX, BAR_CY, PaintBarList},
    {IDB_BAR_EXIT, nullptr, 0, BAR_CX, BAR_CY, PaintBarExit},
};
// The program icon is painted at 32 x 32, with BAR_MASK as its see-through colour.
const UIICONRESOURCE ICONS[] = {
    {IDR_MAINFRAME, nullptr, 0, 32, 32, PaintIcon, BAR_MASK},
};
// The counts come from std::size, so they follow the tables when entries are added.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               ICONS, UINT(std::size(ICONS)), nullptr, 0};
}

void RegisterPhotoResources()
{
    // A function-local static is initialised only once, even under concurrent calls, so repeated
    // calls, like the tests' second one, do not register again.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
