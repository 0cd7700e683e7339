// Templates, pictures and control ids of the Wi-Fi test and its network list.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_WIFI = 138,
    IDD_WIFI_NETWORKS = 145,
    IDB_WIFI_STATES = 147,

    IDC_WIFI_DISCONNECT = 1059,   // the TCP panel's close button
    IDC_WIFI_NETWORKS = 1073,
    IDC_WIFI_OK = 1025,
    IDC_WIFI_EXIT = 1053,

    IDC_WIFI_LIST = 1072,
    IDC_WIFI_CONNECT = 1052,
    IDC_WIFI_QUIT = 1,
};

// Images of the state strip.
enum : int { WIFI_IMAGE_IN_RANGE = 0, WIFI_IMAGE_JOINING = 1, WIFI_IMAGE_JOINED = 2, WIFI_IMAGE_AWAY = 3 };

void RegisterWifiResources();
