// The GPRS dialogs' templates (dialog units of the 8-point dialog font).
#include "GprsResources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
// Labels are left-aligned and value fields centred, both without tab stops.
constexpr DWORD LABEL = WS_VISIBLE | SS_LEFT;
constexpr DWORD VALUE = WS_VISIBLE | SS_CENTER;
constexpr DWORD BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Every edit starts disabled. OnInitDialog unlocks PIN, name and password when no link is up, and
// the APN edit opens only through New or Modify.
constexpr DWORD EDIT = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED;

// Items with id -1 are fixed labels that no code addresses. The value texts shown here stay on
// screen until Refresh writes them, or for good if the power state is never read.
const DLGITEMDATA STATUS_ITEMS[] = {
    {-1, L"STATIC", L"State", 6, 6, 40, 9, LABEL, 0},
    {IDC_GPRS_STATE, L"STATIC", L"POWER OFF", 48, 6, 86, 9, VALUE, 0},
    {-1, L"STATIC", L"IPAddr", 6, 17, 40, 9, LABEL, 0},
    {IDC_GPRS_IPADDR, L"STATIC", L"NONE", 48, 17, 86, 9, VALUE, 0},
    {-1, L"STATIC", L"Signal", 6, 28, 40, 9, LABEL, 0},
    {IDC_GPRS_SIGNAL, L"STATIC", L"NONE", 48, 28, 86, 9, VALUE, 0},
    {-1, L"STATIC", L"Network", 6, 39, 40, 9, LABEL, 0},
    {IDC_GPRS_NETWORK, L"STATIC", L"NONE", 48, 39, 86, 9, VALUE, 0},
    {-1, L"STATIC", L"Provider", 6, 50, 40, 9, LABEL, 0},
    {IDC_GPRS_PROVIDER, L"STATIC", L"NONE", 48, 50, 86, 9, VALUE, 0},
    {IDC_GPRS_CONNECTION, L"BUTTON", L"Connection..", 8, 66, 60, 15, BUTTON, 0},
    {IDC_GPRS_QUIT, L"BUTTON", L"Quit", 74, 66, 60, 15, BUTTON, 0},
};
// The status dialog is 140 by 87 dialog units and titled "GPRS". Its items are the array above
// with their count taken from the array itself.
const DLGTEMPLATEDATA STATUS_DIALOG = {IDD_GPRS_STATUS, WS_POPUP | WS_VISIBLE, 0, 10, 40, 140, 87, L"GPRS",
                                      L"MS Shell Dlg", 8, STATUS_ITEMS, UINT(std::size(STATUS_ITEMS))};

// Modify and Save start disabled. OnListChange enables Modify once a row is selected, and New or
// Modify enables Save. The list box has no sort style, which OnSave's row-to-key numbering depends
// on.
const DLGITEMDATA CONNECTION_ITEMS[] = {
    {IDC_CONN_STATUS, L"STATIC", L"", 4, 4, 142, 10, VALUE, 0},
    {-1, L"STATIC", L"PINCode", 4, 17, 40, 9, LABEL, 0},
    {IDC_CONN_PIN, L"EDIT", L"", 46, 16, 100, 11, EDIT, 0},
    {-1, L"STATIC", L"Name", 4, 30, 40, 9, LABEL, 0},
    {IDC_CONN_NAME, L"EDIT", L"", 46, 29, 100, 11, EDIT, 0},
    {-1, L"STATIC", L"Password", 4, 43, 40, 9, LABEL, 0},
    {IDC_CONN_PASSWORD, L"EDIT", L"", 46, 42, 100, 11, EDIT | ES_PASSWORD, 0},
    {-1, L"STATIC", L"APN", 4, 56, 40, 9, LABEL, 0},
    {IDC_CONN_APN, L"EDIT", L"", 46, 55, 100, 11, EDIT, 0},
    {IDC_CONN_NEW, L"BUTTON", L"New", 4, 69, 44, 13, BUTTON, 0},
    {IDC_CONN_MODIFY, L"BUTTON", L"Modify", 53, 69, 44, 13, BUTTON | WS_DISABLED, 0},
    {IDC_CONN_SAVE, L"BUTTON", L"Save", 102, 69, 44, 13, BUTTON | WS_DISABLED, 0},
    {IDC_CONN_LIST, L"LISTBOX", L"", 4, 85, 142, 54,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL, 0},
    {IDC_CONN_CONNECT, L"BUTTON", L"Connect", 4, 146, 44, 15, BUTTON, 0},
    {IDC_CONN_DISCONNECT, L"BUTTON", L"Disconnect", 53, 146, 44, 15, BUTTON, 0},
    {IDC_CONN_QUIT, L"BUTTON", L"Quit", 102, 146, 44, 15, BUTTON, 0},
};
// At the top of the screen, whatever window opens it: placed under the
// status dialog it would run off the right and bottom edges with its buttons.
const DLGTEMPLATEDATA CONNECTION_DIALOG = {IDD_GPRS_CONNECTION, WS_POPUP | WS_VISIBLE | DS_ABSALIGN, 0, 5, 0, 150, 167, L"GPRS Connection",
                                          L"MS Shell Dlg", 8, CONNECTION_ITEMS, UINT(std::size(CONNECTION_ITEMS))};

// Both templates are looked up by their IDD numbers when a dialog is created.
const DLGTEMPLATEDATA* const DIALOGS[] = {&STATUS_DIALOG, &CONNECTION_DIALOG};
// Only dialog templates are supplied. The other resource pointer and count pairs are null and
// zero.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterGprsDialogResources()
{
    // The static local is initialised on the first call only, so the templates are registered once
    // however many dialogs are constructed.
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
