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
// FIXME: the level pictures are empty areas until the battery pictures are
// drawn; showing and hiding them by level works all the same.
const DLGITEMDATA POWER_ALARM_ITEMS[] = {
    {IDC_MSG_TEXT, L"STATIC", L"Low battery. Please turn off wireless modules.", 40, 8, 105, 36,
     WS_VISIBLE | SS_LEFT, 0},
    {IDC_ALARM_LEVEL1, L"STATIC", L"", 6, 8, 28, 36, SS_LEFT, 0},
    {IDC_ALARM_LEVEL2, L"STATIC", L"", 6, 8, 28, 36, SS_LEFT, 0},
    {IDOK, L"BUTTON", L"OK", 45, 50, 60, 16, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTEMPLATEDATA POWER_ALARM_DIALOG = {IDD_POWER_ALARM, WS_POPUP | WS_VISIBLE, 0, 5, 120, 150, 71,
                                            L"Battery", L"MS Shell Dlg", 8, POWER_ALARM_ITEMS,
                                            UINT(std::size(POWER_ALARM_ITEMS))};
const DLGITEMDATA DISABLE_USE_ITEMS[] = {
    {IDC_MSG_TEXT, L"STATIC", L"", 5, 150, 150, 40, WS_VISIBLE | SS_CENTER, 0},
    {IDC_DISABLE_LEVEL1, L"STATIC", L"", 0, 20, 160, 120, SS_LEFT, 0},
    {IDC_DISABLE_LEVEL2, L"STATIC", L"", 0, 20, 160, 120, SS_LEFT, 0},
    {IDC_DISABLE_LEVEL3, L"STATIC", L"", 0, 20, 160, 120, SS_LEFT, 0},
    {IDC_DISABLE_LEVEL4, L"STATIC", L"", 0, 20, 160, 120, SS_LEFT, 0},
};
const DLGTEMPLATEDATA DISABLE_USE_DIALOG = {IDD_DISABLE_USE, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 197,
                                            L"Battery Low", L"MS Shell Dlg", 8, DISABLE_USE_ITEMS,
                                            UINT(std::size(DISABLE_USE_ITEMS))};
const DLGTEMPLATEDATA* const DIALOGS[] = {&SHUTDOWN_DIALOG, &UDISK_DIALOG, &POWER_ALARM_DIALOG, &DISABLE_USE_DIALOG};
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};
}

void RegisterDevWatchResources()
{
    static const BOOL s_bRegistered = UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    (void)s_bRegistered;
}
