// The Bluetooth tests' and the device name dialog's templates, as data, laid
// out in pixels of the 240 x 320 screen; the on-screen keyboard takes the
// bottom from y 190 where a dialog uses it.
#include "BluetoothResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
// Dialog units of the 8-point font (6 x 13 base units) from pixels.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Both functions convert pixels to dialog units, rounding to the nearest unit: DluX(240) = 963 / 6
// = 160 and DluY(294) = 2358 / 13 = 181.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    // Every position and size passes through the pixel conversion, so the tables below can be read
    // in screen pixels.
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style = 0)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | style);
}
constexpr DLGITEMDATA Check(int nId, LPCWSTR pszText, int x, int y, int cx, int cy)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
}
constexpr DLGITEMDATA Radio(int nId, LPCWSTR pszText, int x, int y, int cx, DWORD style = 0)
{
    // Radios have a fixed height of 20 pixels, so only their widths vary.
    return Item(nId, L"BUTTON", pszText, x, y, cx, 20, WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | style);
}
constexpr DLGITEMDATA Edit(int nId, int x, int y, int cx, int cy, DWORD style = 0)
{
    return Item(nId, L"EDIT", L"", x, y, cx, cy, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | style);
}
constexpr DLGITEMDATA Text(int nId, LPCWSTR pszText, int x, int y, int cx, DWORD style = SS_LEFT)
{
    // Static texts are 18 pixels high, one line of the 8-point font.
    return Item(nId, L"STATIC", pszText, x, y, cx, 18, WS_VISIBLE | style);
}
constexpr DLGITEMDATA Combo(int nId, int x, int y, int cx)
{
    // A drop-down list's template height of 160 includes its open list, not just the closed box.
    return Item(nId, L"COMBOBOX", L"", x, y, cx, 160, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
}
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, size_t nItems)
{
    // Every dialog sits at the screen's top-left corner, 240 pixels wide and 294 high.
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(294),
                           pszCaption, L"MS Shell Dlg", 8, pItems, UINT(nItems)};
}

// WS_GROUP on the first radio starts the group, so the client and server radios exclude each
// other. The socket test button starts disabled.
const DLGITEMDATA MAIN_ITEMS[] = {
    Item(IDC_BT_LIST, L"SysListView32", L"", 4, 4, 232, 168,
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS),
    Text(IDC_BT_STATUS, L"", 4, 176, 232, SS_LEFT),
    Radio(IDC_BT_CLIENT_MODE, L"ClientModel", 4, 198, 112, WS_GROUP),
    Radio(IDC_BT_SERVER_MODE, L"ServerModel", 122, 198, 112),
    Button(IDC_BT_SCAN, L"Scan Device", 4, 222, 114, 26),
    Button(IDC_BT_COM_TEST, L"Virtual COM Test", 122, 222, 114, 26),
    Button(IDC_BT_SOCKET_TEST, L"Virtual Socket Test", 4, 252, 114, 26, WS_DISABLED),
    Button(IDC_BT_QUIT, L"Quit", 122, 252, 114, 26),
};
const DLGTEMPLATEDATA MAIN_DIALOG = Dialog(IDD_BT_MAIN, L"Bluetooth", MAIN_ITEMS, std::size(MAIN_ITEMS));

// All items end by y 188, above the keyboard area. The PIN edit starts disabled.
const DLGITEMDATA COM_ITEMS[] = {
    Text(IDC_BT_DEVICE_NAME, L"", 4, 4, 232),
    Text(IDC_BT_DESCRIPTION, L"", 4, 24, 232),
    Combo(IDC_BT_PORT_LIST, 4, 46, 70),
    Edit(IDC_BT_PIN, 80, 46, 60, 22, WS_DISABLED),
    Button(IDC_BT_CREATE_PORT, L"CreateVirtualPort", 146, 46, 90, 22),
    Edit(IDC_BT_SEND_TEXT, 4, 72, 160, 40, ES_MULTILINE | WS_VSCROLL),
    Button(IDC_BT_SEND, L"Send", 168, 72, 68, 18),
    Check(IDC_BT_AUTO, L"Auto", 168, 94, 68, 18),
    Edit(IDC_BT_RECEIVED, 4, 116, 232, 48, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
    Button(IDC_BT_CLEAR, L"Clear", 4, 166, 80, 22),
    Button(IDC_BT_COM_OK, L"OK", 156, 166, 80, 22),
};
const DLGTEMPLATEDATA COM_DIALOG = Dialog(IDD_BT_COM, L"Bluetooth COM", COM_ITEMS, std::size(COM_ITEMS));

// Create, Send and AutoSend share one row, and the received text gets the taller box.
const DLGITEMDATA NET_ITEMS[] = {
    Text(IDC_BT_DEVICE_NAME, L"", 4, 4, 232),
    Text(IDC_BT_DESCRIPTION, L"", 4, 24, 232),
    Button(IDC_BT_CREATE_SOCKET, L"CreateSocket", 4, 46, 94, 22),
    Button(IDC_BT_SEND, L"Send", 102, 46, 46, 22),
    Check(IDC_BT_AUTO, L"AutoSend", 152, 46, 84, 22),
    Edit(IDC_BT_SEND_TEXT, 4, 72, 232, 40, ES_MULTILINE | WS_VSCROLL),
    Edit(IDC_BT_RECEIVED, 4, 116, 232, 60, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
    Button(IDC_BT_CLEAR, L"Clear", 4, 180, 70, 22),
    Button(IDC_BT_NET_OK, L"OK", 84, 180, 70, 22),
    Button(IDC_BT_NET_EXIT, L"Exit", 164, 180, 70, 22),
};
const DLGTEMPLATEDATA NET_DIALOG = Dialog(IDD_BT_NET, L"Bluetooth Socket", NET_ITEMS, std::size(NET_ITEMS));

// Calculate and Save start disabled and are enabled by the dialog's code. Save and Cancel use ids
// 1 and 2, so they act as the dialog's OK and Cancel. The number edit takes digits only.
const DLGITEMDATA DEVICE_ID_ITEMS[] = {
    Text(IDC_DEVID_NAME, L"", 4, 4, 232),
    Text(IDC_DEVID_ADDRESS, L"", 4, 24, 232),
    Combo(IDC_DEVID_MODEL, 4, 46, 110),
    Edit(IDC_DEVID_NUMBER, 120, 46, 80, 22, ES_NUMBER),
    Button(IDC_DEVID_CALCULATE, L"Calculate New ID", 4, 74, 232, 24, WS_DISABLED),
    Button(IDC_DEVID_SAVE, L"Save ID and Quit", 4, 102, 114, 24, WS_DISABLED),
    Button(IDC_DEVID_CANCEL, L"Cancel", 122, 102, 114, 24),
};
const DLGTEMPLATEDATA DEVICE_ID_DIALOG = Dialog(IDD_DEVICE_ID, L"Device ID", DEVICE_ID_ITEMS, std::size(DEVICE_ID_ITEMS));

const DLGTEMPLATEDATA* const DIALOGS[] = {&MAIN_DIALOG, &COM_DIALOG, &NET_DIALOG, &DEVICE_ID_DIALOG};
// Only the dialog table is filled in; the other three pairs are empty.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterBluetoothResources()
{
    // A function-local static is set up once per process, so repeated calls register the templates
    // only on the first call.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
