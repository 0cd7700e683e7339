// Resource ids of the program: the main dialog's template, its pictures and
// the program icon.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDR_MAINFRAME = 128,
    IDD_WIRELESS_DIALOG = 102,
    IDD_WIRELESS_DIALOG_WIDE = 103,   // landscape: a placeholder only

    IDB_SWITCH_ON = 130,
    IDB_EXIT_PRESSED = 131,
    IDB_SWITCH_OFF = 132,
    IDB_ROW_GPS = 133,
    IDB_ROW_BLUETOOTH = 134,
    IDB_ROW_GPRS = 135,
    IDB_ROW_WIFI = 136,
    IDB_EXIT = 137,

    IDC_ROW_GPS = 1004,
    IDC_ROW_BLUETOOTH = 1021,
    IDC_ROW_GPRS = 1022,
    IDC_ROW_WIFI = 1023,
    IDC_SWITCH_GPS = 1008,
    IDC_SWITCH_BLUETOOTH = 1010,
    IDC_SWITCH_GPRS = 1012,
    IDC_SWITCH_WIFI = 1014,
    IDC_INFO_GPRS = 1024,
    IDC_INFO_WIFI = 1025,
    IDC_INFO_GPS = 1026,
    IDC_INFO_BLUETOOTH = 1027,
    IDC_EXIT_PICTURE = 1016,
    IDC_EXIT_AREA = 1020,
};

// Picture sizes of the image lists.
constexpr int ROW_CX = 240, ROW_CY = 57;
constexpr int SWITCH_CX = 88, SWITCH_CY = 27;
constexpr int EXIT_CX = 114, EXIT_CY = 54;
// The see-through colour of every picture.
constexpr COLORREF PICTURE_MASK = 0x0000F6;
// Plate colours of the switch and Exit pictures.
constexpr COLORREF SWITCH_ON_FILL = 0x30B040;
constexpr COLORREF SWITCH_OFF_FILL = 0x707070;
constexpr COLORREF EXIT_FILL = 0x6E3C1E;
constexpr COLORREF EXIT_PRESSED_FILL = 0xE6E6E6;

// Adds the program's resources to its module (once).
void RegisterWirelessResources();
