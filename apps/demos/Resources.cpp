// The launcher's and demonstration dialogs' templates and the program's
// pictures, painted here rather than shipped as bitmap files.
#include "Resources.h"

#include <iterator>

#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// The templates are in dialog units of their 8-point font (6 x 13 base
// units); these give back the pixel layouts below within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Rounding examples: DluX(240) is 160 and DluY(298) is 183. Converted back at 6/4 and 13/8 these
// give 240 and about 297 pixels.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// The same 240 x 298 that ApplyDemosSkin gives every skinned dialog.
constexpr int DIALOG_CX = 240, DIALOG_CY = 298;
// Column c starts at 6 + 78c pixels and row r at 10 + 80r: column 2, row 1 is at (162, 90).
constexpr int GRID_LEFT = 6, GRID_TOP = 10, GRID_PITCH_X = 78, GRID_PITCH_Y = 80;

// Each icon is sized ICON_CX by ICON_CY, converted like its position.
constexpr DLGITEMDATA Icon(int nId, int nColumn, int nRow)
{
    // A bitmap static: the launcher paints the picture and takes the touches.
    return DLGITEMDATA{nId, L"STATIC", L"", DluX(GRID_LEFT + nColumn * GRID_PITCH_X),
                       DluY(GRID_TOP + nRow * GRID_PITCH_Y), DluX(ICON_CX), DluY(ICON_CY), SS_LEFT, 0};
}

// Listed in reading order of the 3 x 3 grid, which is neither the paint order nor the hit order.
// Exit goes at the bottom right, as the dialog size minus its own size.
const DLGITEMDATA LAUNCHER_ITEMS[] = {
    Icon(IDC_ICON_MAGSWIPE, 0, 0), Icon(IDC_ICON_SMARTCARD, 1, 0), Icon(IDC_ICON_USBNET, 2, 0),
    Icon(IDC_ICON_PRINTER, 0, 1),  Icon(IDC_ICON_BARCODE, 1, 1),   Icon(IDC_ICON_PASSPORT, 2, 1),
    Icon(IDC_ICON_FINGER, 0, 2),   Icon(IDC_ICON_CAMERA, 1, 2),    Icon(IDC_ICON_WIRELESS, 2, 2),
    {IDC_ICON_EXIT, L"STATIC", L"", DluX(DIALOG_CX - EXIT_CX), DluY(DIALOG_CY - EXIT_CY), DluX(EXIT_CX),
     DluY(EXIT_CY), SS_LEFT, 0},
};
const DLGTEMPLATEDATA LAUNCHER = {IDD_DEMOS_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(DIALOG_CX),
                                  DluY(DIALOG_CY), L"Demos", L"MS Shell Dlg", 8,
                                  LAUNCHER_ITEMS, UINT(std::size(LAUNCHER_ITEMS))};
// Turned sideways the launcher has no layout of its own, only this text.
const DLGITEMDATA WIDE_ITEMS[] = {
    {IDC_STATIC, L"STATIC", L"Please rotate the screen", 10, 10, 180, 12, WS_VISIBLE | SS_LEFT, 0},
};
// Converted from a 320 x 218 pixel landscape layout. Its single item is already in dialog units.
const DLGTEMPLATEDATA LAUNCHER_WIDE = {IDD_DEMOS_DIALOG_WIDE, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(320),
                                       DluY(218), L"Demos", L"MS Shell Dlg", 8,
                                       WIDE_ITEMS, UINT(std::size(WIDE_ITEMS))};

// ES_AUTOHSCROLL lets the text run past the visible width of the box.
constexpr DWORD EDIT_STYLE = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD BUTTON_STYLE = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// These coordinates are plain dialog units, unlike the converted launcher layout.
const DLGITEMDATA MAGCARD_ITEMS[] = {
    {IDC_TITLE, L"STATIC", L"Mag Swipe", 4, 2, 152, 12, WS_VISIBLE | SS_CENTER, 0},
    {IDC_STATUS, L"STATIC", L"", 4, 16, 152, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_STATIC, L"STATIC", L"Read length", 4, 29, 50, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_READ_LENGTH, L"EDIT", L"", 56, 28, 40, 12, EDIT_STYLE | ES_NUMBER, 0},
    {IDC_READ, L"BUTTON", L"Read", 100, 28, 56, 12, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_READ_DATA, L"EDIT", L"", 4, 43, 152, 58,
     WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0},
    {IDC_WRITE_TEXT, L"EDIT", L"", 4, 104, 152, 12, EDIT_STYLE, 0},
    {IDC_BATCH, L"BUTTON", L"Batch", 4, 119, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDC_BATCH_LENGTH, L"EDIT", L"", 48, 119, 40, 12, EDIT_STYLE | ES_NUMBER | WS_DISABLED, 0},
    {IDC_KEYBOARD, L"BUTTON", L"KeyBoard", 4, 134, 48, 14, BUTTON_STYLE, 0},
    {IDC_WRITE, L"BUTTON", L"Write", 56, 134, 48, 14, BUTTON_STYLE, 0},
    {IDOK, L"BUTTON", L"Exit", 108, 134, 48, 14, BUTTON_STYLE, 0},
};
const DLGTEMPLATEDATA MAGCARD = {IDD_MAGCARD_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(DIALOG_CX),
                                 DluY(DIALOG_CY), L"Card", L"MS Shell Dlg", 8,
                                 MAGCARD_ITEMS, UINT(std::size(MAGCARD_ITEMS))};

// The USB and NET push buttons lack WS_VISIBLE, so they start hidden.
const DLGITEMDATA USBNET_ITEMS[] = {
    {IDC_STATUS, L"STATIC", L"USB/NET", 4, 8, 152, 14, WS_VISIBLE | SS_CENTER, 0},
    {IDC_USE_USB, L"BUTTON", L"Use USB", 30, 40, 100, 16, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
    {IDC_USE_NET, L"BUTTON", L"Use NET", 30, 64, 100, 16, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
    {IDC_HIDDEN_USB, L"BUTTON", L"USB", 4, 100, 40, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_HIDDEN_NET, L"BUTTON", L"NET", 48, 100, 40, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDOK, L"BUTTON", L"Exit", 55, 150, 50, 16, BUTTON_STYLE, 0},
};
const DLGTEMPLATEDATA USBNET = {IDD_USBNET_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(DIALOG_CX),
                                DluY(DIALOG_CY), L"USB NET", L"MS Shell Dlg", 8,
                                USBNET_ITEMS, UINT(std::size(USBNET_ITEMS))};

const DLGITEMDATA BARCODE_ITEMS[] = {
    {IDC_STATIC, L"STATIC", L"SymbolBarcode", 4, 2, 152, 12, WS_VISIBLE | SS_CENTER, 0},
    {IDC_BARCODE_TEXT, L"EDIT", L"", 4, 16, 152, 100,
     WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0},
    {IDC_SET_TRIGGER, L"BUTTON", L"Set Trigger Mode", 4, 120, 152, 14, BUTTON_STYLE, 0},
    {IDC_CANCEL_TRIGGER, L"BUTTON", L"Cancel Trigger Mode", 4, 137, 152, 14, BUTTON_STYLE, 0},
    {IDC_CLEAR, L"BUTTON", L"Clear", 4, 158, 72, 14, BUTTON_STYLE, 0},
    {IDCANCEL, L"BUTTON", L"Exit", 84, 158, 72, 14, BUTTON_STYLE, 0},
};
const DLGTEMPLATEDATA BARCODE = {IDD_BARCODE_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(DIALOG_CX),
                                 DluY(DIALOG_CY), L"SymbolBarcode", L"MS Shell Dlg", 8,
                                 BARCODE_ITEMS, UINT(std::size(BARCODE_ITEMS))};

// Every template registered by RegisterDemosResources.
const DLGTEMPLATEDATA* const DIALOGS[] = {&LAUNCHER, &LAUNCHER_WIDE, &MAGCARD, &USBNET, &BARCODE};

// A rounded plate on the see-through colour.
void PaintPlate(HDC hdc, int cx, int cy, COLORREF crFill, int nRound)
{
    const RECT rc{0, 0, cx, cy};
    HBRUSH hbrMask = CreateSolidBrush(PICTURE_MASK);
    // The whole rectangle is first filled with the see-through colour, so the corners left outside
    // the rounded plate are masked out when the image list takes the picture.
    FillRect(hdc, &rc, hbrMask);
    DeleteObject(hbrMask);
    HBRUSH hbrFill = CreateSolidBrush(crFill);
    HPEN hpenEdge = CreatePen(PS_SOLID, 1, 0xE6E6E6);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrFill);
    HGDIOBJ hOldPen = SelectObject(hdc, hpenEdge);
    RoundRect(hdc, 0, 0, cx, cy, nRound, nRound);
    // The original objects are put back before the new pen and brush are deleted, because GDI
    // objects must not be deleted while selected.
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hpenEdge);
    DeleteObject(hbrFill);
}

// An icon: a coloured plate with its caption along the bottom.
struct IconFace {
    COLORREF crFill;
    const wchar_t* pszCaption;
};
// The index matches the template argument of PaintIcon, the order of BITMAPS and the launcher's
// icon table.
constexpr IconFace FACES[] = {
    {0x2060C0, L"Mag Swipe"}, {0x20A0C0, L"Smart Card"}, {0x808020, L"USB NET"},
    {0x606060, L"Printer"},   {0x2080E0, L"Barcode"},    {0x804080, L"Passport"},
    {0x3CB44B, L"Finger"},    {0xC06030, L"Camera"},     {0xD08020, L"Wireless"},
};
// N is fixed at compile time, so each instantiation is a plain function that can serve as a
// painter callback.
template <int N>
void PaintIcon(HDC hdc, int cx, int cy)
{
    PaintPlate(hdc, cx, cy, FACES[N].crFill, 14);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, 0xFFFFFF);
    // The caption band is 18 pixels tall and ends 4 pixels above the bottom edge.
    RECT rcText{0, cy - 22, cx, cy - 4};
    DrawTextW(hdc, FACES[N].pszCaption, -1, &rcText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
// Only the plate; the launcher writes the translated "Exit" onto it at start-up.
void PaintExit(HDC hdc, int cx, int cy) { PaintPlate(hdc, cx, cy, EXIT_FILL, 16); }
void PaintProgramIcon(HDC hdc, int cx, int cy) { PaintPlate(hdc, cx, cy, 0x2060C0, 6); }

// Each picture is painted at its own size by its painter.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_MAGSWIPE, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<0>},
    {IDB_SMARTCARD, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<1>},
    {IDB_USBNET, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<2>},
    {IDB_PRINTER, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<3>},
    {IDB_BARCODE, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<4>},
    {IDB_PASSPORT, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<5>},
    {IDB_FINGER, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<6>},
    {IDB_CAMERA, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<7>},
    {IDB_WIRELESS, nullptr, 0, ICON_CX, ICON_CY, PaintIcon<8>},
    {IDB_EXIT, nullptr, 0, EXIT_CX, EXIT_CY, PaintExit},
};
// The 32 x 32 program icon uses the same see-through colour as the pictures.
const UIICONRESOURCE ICONS[] = {
    {IDR_MAINFRAME, nullptr, 0, 32, 32, PaintProgramIcon, PICTURE_MASK},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               ICONS, UINT(std::size(ICONS)), nullptr, 0};
}

void RegisterDemosResources()
{
    // A function-local static is initialised once, even across threads, so repeated calls register
    // the resources only once.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
