// The printer demonstration's template and test drawing, as data.
#include "SetPrinterResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
// Dialog units of the 8-point font (6 x 13 base units) from pixels.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Adding about half the divisor before dividing rounds to the nearest unit: DluX(240) is 963 / 6 =
// 160 and DluY(298) is 2390 / 13 = 183, so the dialog below is 160 by 183 dialog units.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// Lets every table entry be written in pixels: position and size all go through DluX and DluY
// here, and the trailing field is left 0.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
// Buttons default to 24 pixels high; only the Exit button passes its own height.
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx, int cy = 24)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
}
// Every radio button gets the same 90 by 20 pixel box; passing 0 for visible leaves the control
// hidden while it keeps its id, tab stop and auto radio style.
constexpr DLGITEMDATA Radio(int nId, LPCWSTR pszText, int x, int y, DWORD visible = WS_VISIBLE)
{
    return Item(nId, L"BUTTON", pszText, x, y, 90, 20, visible | WS_TABSTOP | BS_AUTORADIOBUTTON);
}
// Labels are 18 pixels high and carry no tab stop, so the keyboard skips them.
constexpr DLGITEMDATA Text(int nId, LPCWSTR pszText, int x, int y, int cx)
{
    return Item(nId, L"STATIC", pszText, x, y, cx, 18, WS_VISIBLE | SS_LEFT);
}
// For a combo box the template height covers the opened list too, so the 120 pixels set how far
// the drop-down list reaches, not the closed box; the drop-down list style allows picking only,
// not typing.
constexpr DLGITEMDATA Combo(int nId, int x, int y, int cx)
{
    return Item(nId, L"COMBOBOX", L"", x, y, cx, 120, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
}

// The hidden ULT113 and Zebra radios sit in the same row as the port and rate controls (from 26
// pixels down), so they would overlap them if made visible.
const DLGITEMDATA ITEMS[] = {
    Radio(IDC_SP_LOCAL, L"Local", 6, 4),
    Radio(IDC_SP_BLUETOOTH, L"Bluetooth", 120, 4),
    // Kept in the template, never shown.
    Radio(IDC_SP_ULT113, L"ULT113", 6, 26, 0),
    Radio(IDC_SP_ZEBRA, L"Zebra", 120, 26, 0),
    Text(IDC_SP_PORT_LABEL, L"Port", 6, 30, 34),
    Combo(IDC_SP_PORT, 40, 26, 76),
    Text(IDC_SP_RATE_LABEL, L"Rate", 122, 30, 34),
    Combo(IDC_SP_RATE, 158, 26, 76),
    // Two lines: the printer's name and address once it is connected.
    Item(IDC_SP_STATUS, L"STATIC", L"Initializing ...", 6, 50, 228, 30, WS_VISIBLE | SS_LEFT),
    Button(IDC_SP_SCAN, L"Scan Device", 6, 82, 112),
    Button(IDC_SP_CONNECT, L"Connect", 122, 82, 112),
    Item(IDC_SP_DEVICES, WC_LISTVIEWW, L"", 6, 110, 228, 86,
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS),
    // The print buttons' big bold captions take half the width each.
    Button(IDC_SP_TEXT, L"Print Text", 6, 200, 112),
    Button(IDC_SP_IMAGE, L"Print Image", 122, 200, 112),
    Button(IDC_SP_BARCODE, L"Print Barcode", 6, 228, 112),
    Button(IDOK, L"Exit", 160, 262, 74, 28),
};
// 240 by 298 pixels becomes 160 by 183 dialog units; the 8-point font named here is the one DluX
// and DluY assume, and the caption is the title the tests search for.
const DLGTEMPLATEDATA DIALOG = {IDD_SET_PRINTER, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(298),
                                L"Printer", L"MS Shell Dlg", 8, ITEMS, UINT(std::size(ITEMS))};
// The resource table takes templates through pointers; this one holds the single dialog.
const DLGTEMPLATEDATA* const DIALOGS[] = {&DIALOG};

// A drawing for the receipt printer: a frame, a checkerboard corner, a
// circle and a caption, all black on white.
void PaintDrawing(HDC hdc, int cx, int cy)
{
    // White goes down first so every pixel not painted later is white; the frame is then four
    // 3-pixel strips along the edges.
    const RECT rcAll{0, 0, cx, cy};
    FillRect(hdc, &rcAll, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH hBlack = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT frame[] = {{0, 0, cx, 3}, {0, cy - 3, cx, cy}, {0, 0, 3, cy}, {cx - 3, 0, cx, cy}};
    for (const RECT& rc : frame) FillRect(hdc, &rc, hBlack);
    // Six rows of 10-pixel squares from y 10 to 60; rows where y / 10 is odd start at x 20, the
    // others at x 10, so y 10 gets squares at 20, 40 and 60 and y 20 at 10, 30 and 50, making the
    // squares alternate.
    for (int y = 10; y < 70; y += 10)
        for (int x = 10 + (y / 10 % 2) * 10; x < 70; x += 20) {
            const RECT rc{x, y, x + 10, y + 10};
            FillRect(hdc, &rc, hBlack);
        }
    // The black brush fills the circle that Ellipse draws in the box from (100, 20) to (220, 140);
    // the earlier brush is selected back afterwards so the device context is handed back as it
    // came.
    HGDIOBJ hOld = SelectObject(hdc, hBlack);
    Ellipse(hdc, 100, 20, 220, 140);
    SelectObject(hdc, hOld);
    // A transparent background keeps the text from painting a box over the white; the caption is
    // centred on one line between y 160 and 220.
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    RECT rcText{10, 160, cx - 10, 220};
    DrawTextW(hdc, L"PRINTER DEMO", -1, &rcText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// The drawing's id is paired with its 240 by 240 size from the header and with PaintDrawing, which
// draws it.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_PRINTER_DRAWING, nullptr, 0, PRINTER_DRAWING_CX, PRINTER_DRAWING_CY, PaintDrawing},
};
// One template and one bitmap; the two remaining tables are left empty.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               nullptr, 0, nullptr, 0};
}

void RegisterSetPrinterResources()
{
    // A function-local static is initialised once even when called from several threads, so the
    // many calls from the tests and from LoadPrinterDrawing register the tables only once; the
    // result is kept only to force that single call.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}

HBITMAP LoadPrinterDrawing()
{
    // Registering first lets the load work even when nothing registered the resources before.
    RegisterSetPrinterResources();
    // The module is found from the address of the same tables that were registered, so the load
    // looks in the module that holds them.
    return LoadBitmapW(UiModuleOf(&RESOURCES), MAKEINTRESOURCE(IDB_PRINTER_DRAWING));
}
