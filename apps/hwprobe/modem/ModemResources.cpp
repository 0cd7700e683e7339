// The modem tests' templates, as data rather than a resource script.
#include "ModemResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"
#include "wifi/TcpClientPanel.h"

namespace {
// Dialog units of the 8-point font (6 x 13 base units), from pixels.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Pixels become vertical dialog units at 8 units per 13-pixel base height, rounded to nearest by
// adding 6 before the division. The dialog's 294 pixels give (2352 + 6) / 13 = 181. DluX does the
// same with 4 units per 6 pixels, so 240 pixels give (960 + 3) / 6 = 160.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

// Every helper below goes through here, so the tables are written in pixels and come out in dialog
// units. Position and size are converted separately, each rounded on its own.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
// Tab stop and push-button style are always added. The extra flags replace the default WS_VISIBLE
// rather than adding to it, so the GPRS Test button, given 0, starts hidden. Hangup and CloseSock
// pass WS_VISIBLE | WS_DISABLED, so they start shown but greyed.
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx = 74, int cy = 26,
                             DWORD extra = WS_VISIBLE)
{
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, extra | WS_TABSTOP | BS_PUSHBUTTON);
}
// Static text is always visible and left-aligned unless another SS_ alignment is passed.
constexpr DLGITEMDATA Text(int nId, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD align = SS_LEFT)
{
    return Item(nId, L"STATIC", pszText, x, y, cx, cy, WS_VISIBLE | align);
}
// Edits always start empty, visible, bordered and in the tab order; the caller adds only the
// multiline, scroll or read-only bits.
constexpr DLGITEMDATA Edit(int nId, int x, int y, int cx, int cy, DWORD style)
{
    return Item(nId, L"EDIT", L"", x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | WS_BORDER | style);
}
// As with Win32 combo boxes, cy here is the height of the opened list, 160 pixels unless given.
// CBS_SORT is not set, so entries keep the order they are added in.
constexpr DLGITEMDATA DropList(int nId, int x, int y, int cx, int cy = 160)
{
    return Item(nId, L"COMBOBOX", L"", x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL);
}
// These are the read-only, self-scrolling logs: the GPRS panel's received text, the GPS log and
// the module setting log.
constexpr DWORD LOG_EDIT = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
// All three dialogs share the same 240 x 294 pixel popup size and the same 8-point font. Only the
// id, caption and item table differ. The item count is narrowed to UINT.
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, size_t nItems)
{
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(294),
                           pszCaption, L"MS Shell Dlg", 8, pItems, UINT(nItems)};
}

// The module's lines on top, the TCP client panel below them.
const DLGITEMDATA GPRS_ITEMS[] = {
    Text(IDC_GPRS_STATE, L"Wait...", 4, 2, 232, 16),
    DropList(IDC_GPRS_MODULE, 4, 20, 110),
    Button(IDC_GPRS_SETTING, L"Setting", 120, 18, 56, 22),
    Button(IDC_GPRS_TEST, L"Test", 180, 18, 56, 22, 0),
    Text(IDC_GPRS_SIGNAL, L"", 4, 42, 232, 16),
    Button(IDC_GPRS_DIAL, L"Dial", 4, 60, 110, 22),
    Button(IDC_GPRS_HANGUP, L"Hangup", 126, 60, 110, 22, WS_VISIBLE | WS_DISABLED),
    Text(IDC_STATIC, L"SvrIP", 4, 88, 40, 16),
    Edit(IDC_TCP_SERVER_IP, 46, 86, 108, 20, ES_AUTOHSCROLL),
    Button(IDC_TCP_CONNECT, L"ConnectServer", 158, 86, 78, 20),
    Text(IDC_STATIC, L"SvrPort", 4, 110, 40, 16),
    Edit(IDC_TCP_SERVER_PORT, 46, 108, 60, 20, ES_AUTOHSCROLL),
    Button(IDC_GPRS_CLOSE_SOCKET, L"CloseSock", 158, 108, 78, 20, WS_VISIBLE | WS_DISABLED),
    Edit(IDC_TCP_SEND_TEXT, 4, 130, 150, 36, ES_MULTILINE | WS_VSCROLL),
    Button(IDC_TCP_SEND, L"Send", 158, 130, 78, 17),
    Button(IDC_TCP_SEND10K, L"Send10K", 158, 149, 78, 17),
    Edit(IDC_TCP_RECEIVED, 4, 170, 232, 56, LOG_EDIT),
    Button(IDC_TCP_CLEAR, L"Clear", 4, 232, 72, 26),
    Button(IDC_GPRS_OK, L"OK", 84, 232, 72, 26),
    Button(IDC_GPRS_EXIT, L"Exit", 164, 232, 72, 26),
};

// Each label at x 4 has its value field at x 66 on the same row, and every value starts at "0".
// Height and Speed share one row. The log fills the space down to the button row at 240.
const DLGITEMDATA GPS_ITEMS[] = {
    Text(IDC_STATIC, L"Time:", 4, 4, 60, 16),
    Text(IDC_GPS_TIME, L"0", 66, 4, 170, 16),
    Text(IDC_STATIC, L"Latitude:", 4, 20, 60, 16),
    Text(IDC_GPS_LATITUDE, L"0", 66, 20, 170, 16),
    Text(IDC_STATIC, L"Longitude:", 4, 36, 60, 16),
    Text(IDC_GPS_LONGITUDE, L"0", 66, 36, 170, 16),
    Text(IDC_STATIC, L"Height:", 4, 52, 60, 16),
    Text(IDC_GPS_HEIGHT, L"0", 66, 52, 60, 16),
    Text(IDC_STATIC, L"Speed:", 126, 52, 44, 16),
    Text(IDC_GPS_SPEED, L"0", 172, 52, 64, 16),
    Text(IDC_STATIC, L"Satellites:", 4, 68, 60, 16),
    Text(IDC_GPS_SATELLITES, L"0", 66, 68, 170, 16),
    Edit(IDC_GPS_LOG, 4, 86, 232, 146, LOG_EDIT),
    Button(IDC_GPS_STOP, L"Stop", 4, 240, 56),
    Button(IDC_GPS_RESET, L"Reset", 64, 240, 56),
    Button(IDC_GPS_OK, L"OK", 124, 240, 54),
    Button(IDC_GPS_EXIT, L"Exit", 182, 240, 54),
};

// Quit uses IDCANCEL, and the dialog's message map has no handler for it, so the default cancel
// handling closes the dialog.
const DLGITEMDATA MODULE_ITEMS[] = {
    Text(IDC_MODULE_NAME, L"NONE", 4, 4, 232, 16),
    Text(IDC_STATIC, L"Area", 4, 24, 50, 16),
    DropList(IDC_MODULE_AREA, 56, 22, 180),
    Text(IDC_STATIC, L"BAND", 4, 50, 50, 16),
    DropList(IDC_MODULE_BAND, 56, 48, 180),
    Button(IDC_MODULE_SET, L"Set", 162, 74, 74, 24),
    Edit(IDC_MODULE_LOG, 4, 100, 232, 96, LOG_EDIT),
    Text(IDC_STATIC, L"TimeModel", 4, 204, 60, 16),
    DropList(IDC_MODULE_TIME_MODEL, 66, 202, 70, 60),
    Button(IDC_MODULE_SET_TIME_MODEL, L"SetTimeModel", 140, 200, 96, 24),
    Text(IDC_STATIC, L"USA: 5727--LOCAL,8775--UTC", 4, 226, 232, 14),
    Button(IDC_MODULE_ACTIVE, L"Active...", 20, 244, 90, 26),
    Button(IDCANCEL, L"Quit", 130, 244, 90, 26),
};

// These are built during static initialization from the constexpr helpers. They point into the
// item arrays above, which live in this same namespace for the program's lifetime.
const DLGTEMPLATEDATA GPRS_DIALOG = Dialog(IDD_GPRS, L"GPRS", GPRS_ITEMS, std::size(GPRS_ITEMS));
const DLGTEMPLATEDATA GPS_DIALOG = Dialog(IDD_GPS, L"GPS", GPS_ITEMS, std::size(GPS_ITEMS));
const DLGTEMPLATEDATA MODULE_DIALOG =
    Dialog(IDD_MODULE_SETTING, L"ModuleSetting", MODULE_ITEMS, std::size(MODULE_ITEMS));

// Only dialogs are supplied; the other three pointer and count pairs of the bundle stay null and
// 0.
const DLGTEMPLATEDATA* const DIALOGS[] = {&GPRS_DIALOG, &GPS_DIALOG, &MODULE_DIALOG};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

// The function-local static makes UiRegisterResources run only on the first call, with C++
// thread-safe initialization. Each later call does nothing, so every entry point can call this
// before creating a dialog. The result is kept only to hold the static.
void RegisterModemResources()
{
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
