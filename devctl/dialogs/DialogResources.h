// The templates and pictures of DevCtl's battery, power and GPS dialogs, by
// the ids the dialogs use.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    // The battery information dialog.
    IDD_BATTERY_INFO = 11018,
    IDC_BATTERY_SWITCH = 11037,
    IDC_AC_STATE = 11039,
    IDC_MAIN_STATE = 11040,
    IDC_MAIN_VOLTAGE = 11041,
    IDC_MAIN_PERCENT = 11042,
    IDC_BACKUP_STATE = 11044,
    IDC_BACKUP_VOLTAGE = 11045,
    IDC_BACKUP_PERCENT = 11046,
    IDC_SWITCH_COUNTDOWN = 11048,
    IDC_POWER_SAVE = 11049,
    IDC_BATTERY_QUIT = 2,

    // The low-battery message and its charge pictures.
    IDD_POWER_MSG = 11005,
    IDC_POWER_MSG_TEXT = 11023,
    IDC_CHARGE_LOW = 11024,       // 25-44 %
    IDC_CHARGE_CRITICAL = 11025,  // below 25 %
    IDC_CHARGE_HALF = 11026,      // 45-79 %
    IDC_CHARGE_HIGH = 11027,      // 80-97 %
    IDC_CHARGE_FULL = 11028,      // 98 % and more
    IDB_CHARGE_CRITICAL = 11012,
    IDB_CHARGE_FULL = 11013,
    IDB_CHARGE_HALF = 11014,
    IDB_CHARGE_HIGH = 11015,
    IDB_CHARGE_LOW = 11016,

    // The GPS information dialog.
    IDD_GPS_INFO = 11017,
    IDB_SKY_PLOT = 11019,
    IDC_LONGITUDE = 11032,
    IDC_LATITUDE = 11035,
    IDC_ALTITUDE = 11050,
    IDC_SPEED = 11051,
    IDC_FIRST_BAR = 11052,    // twelve bars, 11052-11063
    IDC_FIRST_PRN = 11064,    // their satellite numbers, 11064-11075
    IDC_SKY_PLOT = 11076,
    IDC_GPS_RESET = 11077,
    IDC_GPS_QUIT = 1,
};

// The sky plot picture: the horizon circle's centre and radius in pixels.
constexpr int SKY_PLOT_CX = 183;
constexpr int SKY_PLOT_CY = 169;
constexpr int SKY_CENTRE_X = 91;
constexpr int SKY_CENTRE_Y = 84;
constexpr int SKY_RADIUS = 67;

// Registers the templates and pictures with the window system once per load.
void RegisterDevCtlDialogResources();
