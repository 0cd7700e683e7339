/*
 * Builds in memory the dialog templates and bitmaps the skin tests load by id, and registers them
 * for this module. The bitmaps are painted by callbacks at their listed sizes, and PictureColorAt
 * lets a test predict any pixel of IDB_PICTURE.
 */
#include "SkinTestDialogs.h"

namespace {
// Positions and sizes are in dialog units of the template's 8-point font, not in pixels.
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
const DLGITEMDATA LIST_ITEMS[] = {
    {IDC_NETWORKS, L"SysListView32", L"", 5, 10, 150, 80,
     WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, 0},
    {IDC_CONNECT, L"BUTTON", L"Connect", 5, 100, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_QUIT, L"BUTTON", L"Quit", 95, 100, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTEMPLATEDATA LIST_DIALOG = {IDD_SKIN_LIST, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 184, L"Networks",
                                     L"MS Shell Dlg", 8, LIST_ITEMS, UINT(std::size(LIST_ITEMS))};
// Both templates are registered, so IDD_SKIN and IDD_SKIN_LIST can each be created by id.
const DLGTEMPLATEDATA* const DIALOGS[] = {&SKIN_DIALOG, &LIST_DIALOG};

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

// Four 16 x 16 state images: yellow, cyan, magenta, grey, each with a teal corner.
void PaintStates(HDC hdc, int, int)
{
    // COLORREF is 0x00BBGGRR, so 0x00FFFF has full red and green and 0xFFFF00 full green and blue.
    const COLORREF colours[4] = {0x00FFFF, 0xFFFF00, 0xFF00FF, 0x808080};
    for (int i = 0; i < 4; ++i) {
        const RECT rc{i * 16, 0, i * 16 + 16, 16};
        HBRUSH hbr = CreateSolidBrush(colours[i]);
        FillRect(hdc, &rc, hbr);
        DeleteObject(hbr);
        // The single pixel at the top-left of each 16-pixel cell takes the colour that
        // SkinnedDialogTest's image list treats as transparent.
        SetPixel(hdc, i * 16, 0, 0x808000);
    }
}

// Width and height in pixels: 64 x 16 holds the four 16 x 16 cells side by side.
const UIBITMAPRESOURCE BITMAPS[] = {
    {IDB_STATES, nullptr, 0, 64, 16, PaintStates},
    {IDB_PICTURE, nullptr, 0, 240, 200, PaintPicture},
    {IDB_FACE, nullptr, 0, 90, 24, PaintFace},
};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)), nullptr, 0, nullptr, 0};
}

// The red and green channels wrap through & 0xFF, and blue stays 0x40. Example: (100, 60) gives
// red 300 & 0xFF = 44, green 300 & 0xFF = 44.
COLORREF PictureColorAt(int x, int y) { return RGB((x * 3) & 0xFF, (y * 5) & 0xFF, 0x40); }

void RegisterSkinTestResources() { UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES); }
