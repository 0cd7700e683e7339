// The service's dialog templates, by the ids its dialogs use.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_SHUTDOWN = 28026,
    IDC_MSG_TEXT = 11023,
    IDC_SHUTDOWN_OK = 28014,
    IDC_SHUTDOWN_PROGRESS = 28016,
    IDD_UDISK_MSG = 28017,
    IDC_UDISK_PICTURE = 28011,
    IDD_POWER_ALARM = 28000,
    IDC_ALARM_LEVEL1 = 28005,
    IDC_ALARM_LEVEL2 = 28004,
    IDD_DISABLE_USE = 28008,
    IDC_DISABLE_LEVEL1 = 28010,
    IDC_DISABLE_LEVEL2 = 28006,
    IDC_DISABLE_LEVEL3 = 28007,
    IDC_DISABLE_LEVEL4 = 28008,
    // The battery pictures of the two warnings, by level.
    IDB_ALARM_LEVEL1 = 28002,
    IDB_ALARM_LEVEL2 = 28007,
    IDB_DISABLE_LEVEL1 = 28022,
    IDB_DISABLE_LEVEL2 = 28024,
    IDB_DISABLE_LEVEL3 = 28023,
    IDB_DISABLE_LEVEL4 = 28025,
    // The cable picture of the USB message.
    IDB_UDISK = 28019,
};

// Registers the templates with the window system once per process.
void RegisterDevWatchResources();
