// The dialog templates of the service's pop-ups (dialog units of the 8-point
// dialog font).
#include "Resources.h"

#include <iterator>

#include "ui/CommCtrl.h"
#include "ui/WinUser.h"

namespace {
const DLGITEMDATA SHUTDOWN_ITEMS[] = {
    {IDC_MSG_TEXT, L"STATIC", L"Sure to shutdown?", 5, 12, 140, 20, WS_VISIBLE | SS_CENTER, 0},
    {IDC_SHUTDOWN_PROGRESS, PROGRESS_CLASSW, L"", 10, 38, 130, 8, 0, 0},
    {IDC_SHUTDOWN_OK, L"BUTTON", L"OK", 10, 56, 60, 20, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDCANCEL, L"BUTTON", L"Cancel", 80, 56, 60, 20, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTEMPLATEDATA SHUTDOWN_DIALOG = {IDD_SHUTDOWN, WS_POPUP | WS_VISIBLE, 0, 20, 100, 150, 83, L"Shutdown",
                                         L"MS Shell Dlg", 8, SHUTDOWN_ITEMS, UINT(std::size(SHUTDOWN_ITEMS))};
// A pop-up covering the screen while the PC cable is in.
const DLGITEMDATA UDISK_ITEMS[] = {
    {IDC_UDISK_PICTURE, L"STATIC", L"", 0, 40, 160, 68, WS_VISIBLE | SS_LEFT, 0},
    {IDC_MSG_TEXT, L"STATIC", L"USB Inserted...", 5, 120, 150, 30, WS_VISIBLE | SS_CENTER, 0},
};
const DLGTEMPLATEDATA UDISK_DIALOG = {IDD_UDISK_MSG, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 197, L"USB",
                                      L"MS Shell Dlg", 8, UDISK_ITEMS, UINT(std::size(UDISK_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&SHUTDOWN_DIALOG, &UDISK_DIALOG};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterDevWatchResources()
{
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
