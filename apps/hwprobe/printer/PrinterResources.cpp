// The printer tests' templates and the test form, as data.
#include "PrinterResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// Dialog units of the 8-point font (6 x 13 base units) from the pixel
// layouts below.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Both functions add half the divisor to round to the nearest unit. For example, DluX(240) =
// (960+3)/6 = 160 and DluY(294) = (2352+6)/13 = 181.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// Every layout below is given in pixels and converted here, so the tables read in the units of the
// drawn layout.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
// The default height of 26 px becomes 16 dialog units. The extra styles replace WS_VISIBLE: 0
// gives a hidden button, and WS_VISIBLE | WS_DISABLED gives one that starts greyed.
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx, int cy = 26, DWORD extra = WS_VISIBLE)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, extra | WS_TABSTOP | BS_PUSHBUTTON);
}
constexpr DLGITEMDATA Radio(int nId, LPCWSTR pszText, int x, int y, DWORD extra = 0)
{
    return Item(nId, L"BUTTON", pszText, x, y, 220, 22, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | extra);
}
constexpr DLGITEMDATA Text(int nId, LPCWSTR pszText, int x, int y, int cx, int cy)
{
    return Item(nId, L"STATIC", pszText, x, y, cx, cy, WS_VISIBLE | SS_LEFT);
}
constexpr DLGITEMDATA Combo(int nId, int x, int y, int cx)
{
    // For a drop-down list, the 120 px height is the height of the open list, not of the closed
    // box.
    return Item(nId, L"COMBOBOX", L"", x, y, cx, 120, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
}
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, size_t nItems)
{
    // Every dialog is 240 x 294 px at the origin, with the caption given and the 8-point shell
    // font.
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(294),
                           pszCaption, L"MS Shell Dlg", 8, pItems, UINT(nItems)};
}

// WS_GROUP on the first radio starts the group. Arrow keys and the auto-radio style then move one
// check among the three.
const DLGITEMDATA MAIN_ITEMS[] = {
    Radio(IDC_PRN_SENTRAVO3, L"Sentravo3 Printer", 10, 30, WS_GROUP),
    Radio(IDC_PRN_ULT113, L"ULT113 Bluetooth Printer", 10, 70),
    Radio(IDC_PRN_ZEBRA, L"Zebra Bluetooth Printer", 10, 110),
    Button(IDOK, L"OK", 20, 230, 90),
    Button(IDCANCEL, L"Cancel", 130, 230, 90),
};
const DLGTEMPLATEDATA MAIN_DIALOG = Dialog(IDD_PRINTER_MAIN, L"Printer", MAIN_ITEMS, std::size(MAIN_ITEMS));

const DLGITEMDATA COM_ITEMS[] = {
    Text(IDC_STATIC, L"Port", 6, 10, 40, 18),
    Combo(IDC_PRN_PORT, 50, 6, 70),
    Text(IDC_STATIC, L"Rate", 126, 10, 36, 18),
    Combo(IDC_PRN_RATE, 164, 6, 70),
    Button(IDC_PRN_OPEN, L"Open", 6, 40, 228),
    Button(IDC_PRN_TEXT, L"PrintText", 6, 72, 228, 26, WS_VISIBLE | WS_DISABLED),
    Button(IDC_PRN_BARCODE, L"PrintBarcode", 6, 104, 228, 26, WS_VISIBLE | WS_DISABLED),
    Button(IDC_PRN_GRAPHICS, L"PrintGraphics", 6, 136, 228, 26, WS_VISIBLE | WS_DISABLED),
    Button(IDC_PRN_TERMINATE, L"Terminate", 6, 168, 228, 26, WS_VISIBLE | WS_DISABLED),
    Text(IDC_PRN_NOTE, L"Open printer power before print and \ndon't power off printer when printing.", 6, 200, 228,
         30),
    Button(IDC_PRN_OK, L"OK", 20, 240, 90),
    Button(IDC_PRN_EXIT, L"Exit", 130, 240, 90),
};
const DLGTEMPLATEDATA COM_DIALOG = Dialog(IDD_PRINTER_COM, L"Sentravo3 Printer", COM_ITEMS, std::size(COM_ITEMS));

// The barcode button starts disabled in the template. The other print buttons start enabled, and
// the dialog's own handlers refuse them until a device is connected.
const DLGITEMDATA BLUETOOTH_ITEMS[] = {
    Text(IDC_PRN_KIND, L"", 6, 4, 110, 18),
    Text(IDC_STATIC, L"Port", 120, 4, 36, 18),
    Combo(IDC_PRN_PORT, 160, 2, 74),
    Item(IDC_PRN_DEVICES, WC_LISTVIEWW, L"", 6, 26, 228, 100,
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS),
    Text(IDC_PRN_STATUS, L"", 6, 130, 228, 18),
    Button(IDC_PRN_SCAN, L"ScanDevice", 6, 152, 112),
    Button(IDC_PRN_CONNECT, L"Connect", 122, 152, 112),
    Button(IDC_PRN_TEXT, L"PrintText", 6, 182, 74),
    Button(IDC_PRN_BARCODE, L"PrintBarcode", 83, 182, 74, 26, WS_VISIBLE | WS_DISABLED),
    Button(IDC_PRN_GRAPHICS, L"PrintGraphics", 160, 182, 74),
    // Kept in the template but never shown or handled.
    Button(IDC_PRN_TERMINATE, L"Stop", 6, 212, 74, 26, 0),
    Button(IDC_PRN_OK, L"OK", 20, 240, 90),
    Button(IDC_PRN_EXIT, L"Exit", 130, 240, 90),
};
const DLGTEMPLATEDATA BLUETOOTH_DIALOG =
    Dialog(IDD_PRINTER_BLUETOOTH, L"Bluetooth Printer", BLUETOOTH_ITEMS, std::size(BLUETOOTH_ITEMS));

const DLGTEMPLATEDATA* const DIALOGS[] = {&MAIN_DIALOG, &COM_DIALOG, &BLUETOOTH_DIALOG};

// A form to print: a frame, ruled rows with a label each, and a grey scale
// strip, so both dots and blanks show on the paper.
void PaintTestForm(HDC hdc, int cx, int cy)
{
    // The white fill comes first, so the bitmap holds no leftover pixels under the black parts.
    const RECT rcAll{0, 0, cx, cy};
    FillRect(hdc, &rcAll, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Rules drawn as thin filled bars: plain fills are cheap on a picture
    // this tall.
    HBRUSH hBlack = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The frame is four bars 3 px thick, set 4 px inside each edge. The top bar, for example,
    // spans y 4 to 7 across x 4 to cx-4.
    const RECT frame[] = {{4, 4, cx - 4, 7}, {4, cy - 7, cx - 4, cy - 4}, {4, 4, 7, cy - 4}, {cx - 7, 4, cx - 4, cy - 4}};
    for (const RECT& rc : frame) FillRect(hdc, &rc, hBlack);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    constexpr int ROW_PITCH = 75;
    // Rules fall every 75 px from y 80 while y < cy-40. With cy 1875 that gives y = 80, 155, …
    // 1805, so rows are labelled ROW 01 to ROW 24.
    for (int y = 80, nRow = 1; y < cy - 40; y += ROW_PITCH, ++nRow) {
        const RECT rcRule{4, y, cx - 4, y + 2};
        FillRect(hdc, &rcRule, hBlack);
        WCHAR szLabel[32];
        swprintf(szLabel, 32, L"TEST FORM  ROW %02d", nRow);
        RECT rcText{20, y + 10, cx - 20, y + ROW_PITCH - 10};
        DrawTextW(hdc, szLabel, -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    for (int i = 0; i < 8; ++i) {
        // The levels run 0, 36, … 252, giving eight squares that step from black toward white.
        const BYTE level = BYTE(i * 36);
        HBRUSH hBrush = CreateSolidBrush(RGB(level, level, level));
        // The squares are 60 px wide every 65 px, from x 20–80 to x 475–535, inside the 560 px
        // width. At y 20–70 they sit above the first rule at y 80.
        const RECT rc{20 + i * 65, 20, 80 + i * 65, 70};
        FillRect(hdc, &rc, hBrush);
        // Each made brush is deleted after its fill. The stock brushes above are not deleted.
        DeleteObject(hBrush);
    }
}

// The bitmap entry carries no data, only a size and a paint function that draws it.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_PRINTER_TEST_FORM, nullptr, 0, PRINTER_TEST_FORM_CX, PRINTER_TEST_FORM_CY, PaintTestForm},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               nullptr, 0, nullptr, 0};
}

void RegisterPrinterResources()
{
    // The static local runs the registration once, even across threads. Later calls do nothing,
    // and the result is kept only to force that single call.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}

HBITMAP LoadPrinterTestForm()
{
    // Registration comes first, so the form loads even when the chooser has not run.
    RegisterPrinterResources();
    return LoadBitmapW(UiModuleOf(&RESOURCES), MAKEINTRESOURCE(IDB_PRINTER_TEST_FORM));
}
