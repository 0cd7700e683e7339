// Templates and control ids of the modem tests.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_GPS = 136,
    IDD_GPRS = 137,
    IDD_MODULE_SETTING = 157,

    // GPRS test.
    IDC_GPRS_STATE = 1017,
    IDC_GPRS_MODULE = 1097,
    IDC_GPRS_SETTING = 1116,
    IDC_GPRS_SIGNAL = 1078,
    IDC_GPRS_DIAL = 1045,
    IDC_GPRS_HANGUP = 1131,
    IDC_GPRS_TEST = 1096,
    IDC_GPRS_OK = 1025,
    IDC_GPRS_EXIT = 1053,
    IDC_GPRS_CLOSE_SOCKET = 1058,     // the TCP panel's close button

    // GPS test.
    IDC_GPS_TIME = 1034,
    IDC_GPS_LATITUDE = 1044,
    IDC_GPS_LONGITUDE = 1133,
    IDC_GPS_HEIGHT = 1134,
    IDC_GPS_SPEED = 1135,
    IDC_GPS_SATELLITES = 1136,
    IDC_GPS_LOG = 1041,
    IDC_GPS_STOP = 1132,
    IDC_GPS_RESET = 1141,
    IDC_GPS_OK = 1025,
    IDC_GPS_EXIT = 1032,

    // Phone module settings.
    IDC_MODULE_NAME = 1127,
    IDC_MODULE_AREA = 1119,
    IDC_MODULE_BAND = 1120,
    IDC_MODULE_SET = 1124,
    IDC_MODULE_LOG = 1130,
    IDC_MODULE_TIME_MODEL = 1137,
    IDC_MODULE_SET_TIME_MODEL = 1138,
    IDC_MODULE_ACTIVE = 1139,
};

void RegisterModemResources();
