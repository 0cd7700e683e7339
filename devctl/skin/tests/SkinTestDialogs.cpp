#include "SkinTestDialogs.h"

namespace {
const DLGITEMDATA SKIN_ITEMS[] = {
    {IDC_LABEL, L"STATIC", L"Latitude", 10, 10, 80, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_NORMAL, L"BUTTON", L"Normal", 10, 30, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_FOCUS, L"BUTTON", L"Focus", 80, 30, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_PRESSED, L"BUTTON", L"Press", 10, 60, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_DISABLED, L"BUTTON", L"Off", 80, 60, 60, 16, WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0},
    {IDC_QUIT, L"BUTTON", L"Quit", 10, 90, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTEMPLATEDATA SKIN_DIALOG = {IDD_SKIN, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 120, L"Skin",
                                     L"MS Shell Dlg", 8, SKIN_ITEMS, UINT(std::size(SKIN_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&SKIN_DIALOG};

void PaintPicture(HDC hdc, int cx, int cy)
{
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) SetPixel(hdc, x, y, PictureColorAt(x, y));
}

void PaintFace(HDC hdc, int cx, int cy)
{
    const RECT rc{0, 0, cx, cy};
    HBRUSH hbr = CreateSolidBrush(0x00C000);
    FillRect(hdc, &rc, hbr);
    DeleteObject(hbr);
}

const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_PICTURE, nullptr, 0, 240, 200, PaintPicture},
    {IDB_FACE, nullptr, 0, 90, 24, PaintFace},
};
const UIRESOURCES RESOURCES = {DIALOGS, 1, BITMAPS, UINT(std::size(BITMAPS)), nullptr, 0, nullptr, 0};
}

COLORREF PictureColorAt(int x, int y) { return RGB((x * 3) & 0xFF, (y * 5) & 0xFF, 0x40); }

void RegisterSkinTestResources() { UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES); }
