// The smart card demonstration's template, as data.
#include "SmartCardResources.h"

#include <iterator>

#include "ui/WinUser.h"

namespace {
// Converts pixels to dialog units, rounding to nearest: 4 horizontal units per 6 pixels, so the
// 240-pixel width becomes (960+3)/6 = 160.
constexpr short DluX(int nPixels) { return short((nPixels * 4 + 3) / 6); }
// 8 vertical units per 13 pixels: the 298-pixel height becomes (2384+6)/13 = 183.
constexpr short DluY(int nPixels) { return short((nPixels * 8 + 6) / 13); }

constexpr DLGITEMDATA Item(int nId, LPCWSTR pszClass, LPCWSTR pszText, int x, int y, int cx, int cy, DWORD style)
{
    return DLGITEMDATA{nId, pszClass, pszText, DluX(x), DluY(y), DluX(cx), DluY(cy), style, 0};
}
// Labels sit in the left column at x 6, 64 pixels wide.
constexpr DLGITEMDATA Label(LPCWSTR pszText, int y)
{
    return Item(IDC_STATIC, L"STATIC", pszText, 6, y, 64, 20, WS_VISIBLE | SS_LEFT);
}
// Values sit in the right column at x 72, level with their label; the ATR value is given 60 pixels
// for long hexadecimal texts.
constexpr DLGITEMDATA Value(int nId, int y, int cy = 20)
{
    return Item(nId, L"STATIC", L"", 72, y, 162, cy, WS_VISIBLE | SS_LEFT);
}

const DLGITEMDATA ITEMS[] = {
    Item(IDC_SC_TITLE, L"STATIC", L"Smart Card (PCSC mode)", 6, 6, 228, 24, WS_VISIBLE | SS_CENTER),
    Label(L"Reader", 44),
    Item(IDC_SC_READERS, L"COMBOBOX", L"", 72, 40, 162, 120, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST),
    Label(L"Vendor", 76),
    Value(IDC_SC_VENDOR, 76),
    Label(L"Type", 104),
    Value(IDC_SC_TYPE, 104),
    Label(L"Protocol", 132),
    Value(IDC_SC_PROTOCOL, 132),
    Label(L"ATR", 160),
    Value(IDC_SC_ATR, 160, 60),
    Item(IDOK, L"BUTTON", L"Exit", 80, 250, 80, 30, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON),
};
const DLGTEMPLATEDATA DIALOG = {IDD_SMARTCARD, WS_POPUP | WS_VISIBLE, 0, 0, 0, DluX(240), DluY(298),
                                L"Smart Card (PCSC mode)", L"MS Shell Dlg", 8, ITEMS, UINT(std::size(ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&DIALOG};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterSmartCardResources()
{
    // A static local is initialised only once, so repeated calls register the template a single
    // time.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
