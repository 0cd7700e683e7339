// The Wi-Fi test's templates and its state pictures, as data.
#include "WifiResources.h"

#include <iterator>

#include "TcpClientPanel.h"
#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"

namespace {
// Dialog units of the 8-point font (6 x 13 base units) from pixels.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// Both round to the nearest unit: 240 px wide gives (960+3)/6 = 160 units, and 294 px high gives
// (2352+6)/13 = 181 units.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }
constexpr COLORREF STATE_MASK = 0x808000;

// Converts every position and size from pixels to dialog units; the last field is left 0.
constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
constexpr DLGITEMDATA Button(int nId, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style = 0)
{
    // Every button is a visible tab stop push button; style adds flags such as WS_DISABLED.
    return Item(nId, L"BUTTON", pszText, x, y, cx, cy, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | style);
}
constexpr DLGITEMDATA Edit(int nId, int x, int y, int cx, int cy, DWORD style = 0)
{
    return Item(nId, L"EDIT", L"", x, y, cx, cy, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | style);
}
// Labels are 20 px high, carry the id IDC_STATIC, and are never looked up.
constexpr DLGITEMDATA Label(LPCWSTR pszText, int x, int y, int cx)
{
    return Item(IDC_STATIC, L"STATIC", pszText, x, y, cx, 20, WS_VISIBLE | SS_LEFT);
}
// Both dialogs are visible popups at 0,0, 240 x 294 px, in 8-point MS Shell Dlg.
constexpr DLGTEMPLATEDATA Dialog(UINT nId, LPCWSTR pszCaption, const DLGITEMDATA* pItems, size_t nItems)
{
    return DLGTEMPLATEDATA{nId, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(294),
                           pszCaption, L"MS Shell Dlg", 8, pItems, UINT(nItems)};
}

// The panel stays above the keyboard's place (from y 190 down).
const DLGITEMDATA WIFI_ITEMS[] = {
    // The connect buttons wide enough for "Connect To Server", the address
    // box for a whole dotted address.
    Label(L"SvrIP", 4, 6, 38),
    Edit(IDC_TCP_SERVER_IP, 42, 4, 90, 20),
    Button(IDC_TCP_CONNECT, L"Connect To Server", 136, 4, 100, 22),
    Label(L"SvrPort", 4, 30, 38),
    Edit(IDC_TCP_SERVER_PORT, 42, 28, 60, 20),
    Button(IDC_WIFI_DISCONNECT, L"Disconnect", 136, 28, 100, 22, WS_DISABLED),
    Edit(IDC_TCP_SEND_TEXT, 4, 52, 150, 38, ES_MULTILINE | WS_VSCROLL),
    Button(IDC_TCP_SEND, L"Send", 158, 52, 78, 18),
    Button(IDC_TCP_SEND10K, L"Send10K", 158, 72, 78, 18),
    Edit(IDC_TCP_RECEIVED, 4, 94, 232, 60, ES_MULTILINE | ES_READONLY | WS_VSCROLL),
    Button(IDC_TCP_CLEAR, L"Clear", 4, 158, 56, 26),
    Button(IDC_WIFI_NETWORKS, L"Networks", 62, 158, 56, 26),
    Button(IDC_WIFI_OK, L"OK", 120, 158, 56, 26),
    Button(IDC_WIFI_EXIT, L"Exit", 178, 158, 56, 26),
};
// The Wi-Fi test's template, registered under IDD_WIFI, which CWifyDlg's constructor names.
const DLGTEMPLATEDATA WIFI_DIALOG = Dialog(IDD_WIFI, L"WIFI", WIFI_ITEMS, std::size(WIFI_ITEMS));

// The list is a report view that keeps showing its selection while the Connect button has focus.
const DLGITEMDATA NETWORK_ITEMS[] = {
    Item(IDC_WIFI_LIST, L"SysListView32", L"", 4, 4, 232, 220,
         WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS),
    Button(IDC_WIFI_CONNECT, L"Connect", 4, 232, 110, 30),
    Button(IDC_WIFI_QUIT, L"Quit", 126, 232, 110, 30),
};
const DLGTEMPLATEDATA NETWORK_DIALOG = Dialog(IDD_WIFI_NETWORKS, L"WIFINetwork", NETWORK_ITEMS, std::size(NETWORK_ITEMS));
// Both templates are registered together.
const DLGTEMPLATEDATA* const DIALOGS[] = {&WIFI_DIALOG, &NETWORK_DIALOG};

// Four 16 x 16 pictures on the see-through colour: in range, joining,
// joined, preferred but out of range.
void PaintStates(HDC hdc, int cx, int cy)
{
    // The whole 64 x 16 bitmap starts in the mask colour, so pixels not painted below come out
    // see-through.
    const RECT rc{0, 0, cx, cy};
    HBRUSH hbrMask = CreateSolidBrush(STATE_MASK);
    FillRect(hdc, &rc, hbrMask);
    DeleteObject(hbrMask);
    const COLORREF colours[4] = {0x808080, 0x00C8FF, 0x00B400, 0x4040C0};
    const int bars[4] = {4, 4, 4, 1};
    for (int nImage = 0; nImage < 4; ++nImage) {
        HBRUSH hbr = CreateSolidBrush(colours[nImage]);
        for (int i = 0; i < bars[nImage]; ++i) {
            // Bar i of picture n is 2 px wide at x = 16n + 2 + 3i and rises from y 13 - 3i to the
            // bottom row 13. Picture 1's fourth bar, for example, spans x 21 to 22 and y 4 to 13.
            const RECT rcBar{nImage * 16 + 2 + i * 3, 13 - i * 3, nImage * 16 + 4 + i * 3, 14};
            FillRect(hdc, &rcBar, hbr);
        }
        DeleteObject(hbr);
    }
}

// One 64 x 16 bitmap, painted by PaintStates, holds the four 16 x 16 pictures.
const UIBITMAPRESOURCE BITMAPS[] = {{IDB_WIFI_STATES, nullptr, 0, 64, 16, PaintStates}};
// Carries only dialogs and bitmaps; the other two tables are empty.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), BITMAPS, UINT(std::size(BITMAPS)),
                               nullptr, 0, nullptr, 0};
}

void RegisterWifiResources()
{
    // The function-local static registers the resources once per process, however many times the
    // test is opened.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
