// The main dialog's template and the program's pictures, painted here
// rather than shipped as bitmap files.
#include "Resources.h"

#include <iterator>

#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// The template is in dialog units of its 8-point font (6 x 13 base units);
// these give back the pixel layout below within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

constexpr int ROW_TOP = 4, ROW_PITCH = 60;
constexpr int SWITCH_LEFT = 146, SWITCH_TOP = 15;
constexpr int INFO_CX = 140;
constexpr int EXIT_LEFT = 63, EXIT_TOP = 244;
constexpr int DIALOG_CX = 240, DIALOG_CY = 298;

constexpr DLGITEMDATA Area(int nId, int x, int y, int cx, int cy)
{
    // Invisible: the dialog paints the pictures and takes the touches.
    return DLGITEMDATA{nId, L"STATIC", L"", DluX(x), DluY(y), DluX(cx), DluY(cy), SS_LEFT, 0};
}
constexpr int RowY(int nRow) { return ROW_TOP + nRow * ROW_PITCH; }

const DLGITEMDATA ITEMS[] = {
    Area(IDC_ROW_GPS, 0, RowY(0), ROW_CX, ROW_CY),
    Area(IDC_ROW_BLUETOOTH, 0, RowY(1), ROW_CX, ROW_CY),
    Area(IDC_ROW_GPRS, 0, RowY(2), ROW_CX, ROW_CY),
    Area(IDC_ROW_WIFI, 0, RowY(3), ROW_CX, ROW_CY),
    Area(IDC_SWITCH_GPS, SWITCH_LEFT, RowY(0) + SWITCH_TOP, SWITCH_CX, SWITCH_CY),
    Area(IDC_SWITCH_BLUETOOTH, SWITCH_LEFT, RowY(1) + SWITCH_TOP, SWITCH_CX, SWITCH_CY),
    Area(IDC_SWITCH_GPRS, SWITCH_LEFT, RowY(2) + SWITCH_TOP, SWITCH_CX, SWITCH_CY),
    Area(IDC_SWITCH_WIFI, SWITCH_LEFT, RowY(3) + SWITCH_TOP, SWITCH_CX, SWITCH_CY),
    Area(IDC_INFO_GPS, 0, RowY(0), INFO_CX, ROW_CY),
    Area(IDC_INFO_BLUETOOTH, 0, RowY(1), INFO_CX, ROW_CY),
    Area(IDC_INFO_GPRS, 0, RowY(2), INFO_CX, ROW_CY),
    Area(IDC_INFO_WIFI, 0, RowY(3), INFO_CX, ROW_CY),
    Area(IDC_EXIT_PICTURE, EXIT_LEFT, EXIT_TOP, EXIT_CX, EXIT_CY),
    Area(IDC_EXIT_AREA, EXIT_LEFT, EXIT_TOP, EXIT_CX, EXIT_CY),
};
const DLGTEMPLATEDATA WIRELESS_DIALOG = {IDD_WIRELESS_DIALOG, WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                         DluX(DIALOG_CX), DluY(DIALOG_CY), L"Wireless", L"MS Shell Dlg", 8,
                                         ITEMS, UINT(std::size(ITEMS))};
// The screen is meant to stay upright; turned sideways the dialog has no
// layout of its own, only this placeholder, and its controls stay put.
const DLGITEMDATA WIDE_ITEMS[] = {
    {IDC_STATIC, L"STATIC", L"Please rotate the screen", 10, 10, 180, 12, WS_VISIBLE | SS_LEFT, 0},
};
const DLGTEMPLATEDATA WIRELESS_DIALOG_WIDE = {IDD_WIRELESS_DIALOG_WIDE, WS_POPUP | WS_VISIBLE, 0, 0, 0,
                                              DluX(320), DluY(218), L"Wireless", L"MS Shell Dlg", 8,
                                              WIDE_ITEMS, UINT(std::size(WIDE_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&WIRELESS_DIALOG, &WIRELESS_DIALOG_WIDE};

// A filled rounded shape on the see-through colour.
void PaintPlate(HDC hdc, int cx, int cy, COLORREF crFill, COLORREF crEdge, int nRound)
{
    const RECT rc{0, 0, cx, cy};
    HBRUSH hbrMask = CreateSolidBrush(PICTURE_MASK);
    FillRect(hdc, &rc, hbrMask);
    DeleteObject(hbrMask);
    HBRUSH hbrFill = CreateSolidBrush(crFill);
    HPEN hpenEdge = CreatePen(PS_SOLID, 1, crEdge);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrFill);
    HGDIOBJ hOldPen = SelectObject(hdc, hpenEdge);
    RoundRect(hdc, 0, 0, cx, cy, nRound, nRound);
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hpenEdge);
    DeleteObject(hbrFill);
}

void PaintDisc(HDC hdc, int left, int top, int right, int bottom, COLORREF cr)
{
    HBRUSH hbr = CreateSolidBrush(cr);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbr);
    HGDIOBJ hOldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
    Ellipse(hdc, left, top, right, bottom);
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    DeleteObject(hbr);
}

// A module's row: a dark plate, a coloured badge and the module's name.
void PaintRow(HDC hdc, int cx, int cy, COLORREF crBadge, const wchar_t* pszName)
{
    PaintPlate(hdc, cx, cy, 0x383838, 0x909090, 12);
    PaintDisc(hdc, 10, 10, 10 + cy - 20, cy - 10, crBadge);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, 0xFFFFFF);
    RECT rcText{cy, 0, 140, cy};
    DrawTextW(hdc, pszName, -1, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void PaintRowGps(HDC hdc, int cx, int cy) { PaintRow(hdc, cx, cy, 0x3CB44B, L"GPS"); }
void PaintRowBluetooth(HDC hdc, int cx, int cy) { PaintRow(hdc, cx, cy, 0xD08020, L"Bluetooth"); }
void PaintRowGprs(HDC hdc, int cx, int cy) { PaintRow(hdc, cx, cy, 0x2080E0, L"GPRS"); }
void PaintRowWifi(HDC hdc, int cx, int cy) { PaintRow(hdc, cx, cy, 0xC040A0, L"WIFI"); }

// The switch: the knob on the side away from its caption ("ON" is written
// on the left part, "OFF" on the right).
void PaintSwitchOn(HDC hdc, int cx, int cy)
{
    PaintPlate(hdc, cx, cy, SWITCH_ON_FILL, 0xE6E6E6, cy);
    PaintDisc(hdc, cx - cy + 2, 2, cx - 2, cy - 2, 0xF0F0F0);
}
void PaintSwitchOff(HDC hdc, int cx, int cy)
{
    PaintPlate(hdc, cx, cy, SWITCH_OFF_FILL, 0xE6E6E6, cy);
    PaintDisc(hdc, 2, 2, cy - 2, cy - 2, 0xC0C0C0);
}

void PaintExit(HDC hdc, int cx, int cy) { PaintPlate(hdc, cx, cy, EXIT_FILL, EXIT_PRESSED_FILL, 16); }
void PaintExitPressed(HDC hdc, int cx, int cy) { PaintPlate(hdc, cx, cy, EXIT_PRESSED_FILL, EXIT_FILL, 16); }

void PaintIcon(HDC hdc, int cx, int cy)
{
    PaintPlate(hdc, cx, cy, 0x383838, 0x383838, 6);
    PaintDisc(hdc, cx / 4, cy / 4, cx - cx / 4, cy - cy / 4, 0x30B040);
}

const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_SWITCH_ON, nullptr, 0, SWITCH_CX, SWITCH_CY, PaintSwitchOn},
    {IDB_EXIT_PRESSED, nullptr, 0, EXIT_CX, EXIT_CY, PaintExitPressed},
    {IDB_SWITCH_OFF, nullptr, 0, SWITCH_CX, SWITCH_CY, PaintSwitchOff},
    {IDB_ROW_GPS, nullptr, 0, ROW_CX, ROW_CY, PaintRowGps},
    {IDB_ROW_BLUETOOTH, nullptr, 0, ROW_CX, ROW_CY, PaintRowBluetooth},
    {IDB_ROW_GPRS, nullptr, 0, ROW_CX, ROW_CY, PaintRowGprs},
    {IDB_ROW_WIFI, nullptr, 0, ROW_CX, ROW_CY, PaintRowWifi},
    {IDB_EXIT, nullptr, 0, EXIT_CX, EXIT_CY, PaintExit},
};
const UIICONRESOURCE ICONS[] = {
    {IDR_MAINFRAME, nullptr, 0, 32, 32, PaintIcon, PICTURE_MASK},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               ICONS, UINT(std::size(ICONS)), nullptr, 0};
}

void RegisterWirelessResources()
{
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
