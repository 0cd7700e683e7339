// The template of the finger transfer dialog.
#include "BtFingerResources.h"

#include <iterator>

#include "ui/WinUser.h"

namespace {
// Pixel layouts in dialog units of the 8-point template font (6 x 13 base
// units), within a pixel.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// For example, 240 pixels across give (960+3)/6 = 160 units. 298 pixels down give (2384+6)/13 =
// 183 units, which is 183×13/8 ≈ 297 pixels back.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }
// Converts a layout given in pixel positions and sizes to dialog units; the last field is left 0.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD dwStyle)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), dwStyle, 0};
}

constexpr DWORD BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// For a drop-down list, the item's height (120 here) is the height of the opened list, not of the
// closed box.
constexpr DWORD LIST = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The preview lacks WS_VISIBLE, so it starts hidden.
const DLGITEMDATA ITEMS[] = {
    // Tall enough for the title's big font.
    Item(IDC_BT_TITLE, L"STATIC", L"Finger", 4, 1, 232, 21, WS_VISIBLE | SS_CENTER),
    Item(IDC_BT_PREVIEW, L"STATIC", L"", 50, 22, 140, 140, SS_LEFT),
    Item(IDC_BT_STATUS, L"STATIC", L"", 4, 164, 232, 18, WS_VISIBLE | SS_LEFT),
    Item(IDC_BT_PORT, L"COMBOBOX", L"", 4, 186, 70, 120, LIST),
    Item(IDC_BT_CHANNEL, L"COMBOBOX", L"", 78, 186, 60, 120, LIST),
    Item(IDC_BT_CAPTURE, L"BUTTON", L"Capture", 142, 184, 94, 26, BUTTON),
    Item(IDC_BT_SEND, L"BUTTON", L"Send", 4, 214, 70, 24, BUTTON),
    Item(IDC_BT_VIRTUAL_COM, L"BUTTON", L"Virual Com", 78, 214, 78, 24, BUTTON),
    Item(IDC_BT_SEND_CHARS, L"BUTTON", L"Send Chares", 160, 214, 76, 24, BUTTON),
    Item(IDC_BT_SEND_FINGER, L"BUTTON", L"Send Finger", 4, 242, 76, 24, BUTTON),
    Item(IDC_BT_MISSING_FINGER, L"BUTTON", L"Missing Finger", 82, 242, 78, 24, BUTTON),
    Item(IDC_BT_USER_CANCEL, L"BUTTON", L"User Cancel", 162, 242, 74, 24, BUTTON),
    Item(IDCANCEL, L"BUTTON", L"Exit", 160, 270, 76, 26, BUTTON),
};
// A popup of 240 by 298 pixels at the origin, without caption or border styles.
const DLGTEMPLATEDATA DIALOG = {IDD_FINGER_BT, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(298),
                                L"Bluetooth Send", L"MS Shell Dlg", 8, ITEMS, UINT(std::size(ITEMS))};

// The only dialog; every other resource list is empty.
const DLGTEMPLATEDATA* const DIALOGS[] = {&DIALOG};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterBtFingerResources()
{
    // The function-local static makes registration run on the first call only. C++ initialises it
    // once, even when several threads call at the same time.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
