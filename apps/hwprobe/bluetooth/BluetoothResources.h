// Templates and control ids of the Bluetooth tests and of the device name
// dialog.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    // The scan dialog.
    IDD_BT_MAIN = 148,
    IDC_BT_STATUS = 1017,
    IDC_BT_LIST = 1143,
    IDC_BT_SCAN = 1148,
    IDC_BT_CLIENT_MODE = 1150,
    IDC_BT_SERVER_MODE = 1151,
    IDC_BT_COM_TEST = 1152,
    IDC_BT_SOCKET_TEST = 1153,
    IDC_BT_QUIT = 2,

    // The serial port and socket test dialogs.
    IDD_BT_COM = 159,
    IDD_BT_NET = 144,
    IDC_BT_DEVICE_NAME = 1157,
    IDC_BT_DESCRIPTION = 1158,
    IDC_BT_PORT_LIST = 1146,
    IDC_BT_PIN = 1212,
    IDC_BT_SEND = 1060,
    IDC_BT_AUTO = 1154,
    IDC_BT_CREATE_PORT = 1156,
    IDC_BT_CREATE_SOCKET = 1160,
    IDC_BT_SEND_TEXT = 1019,
    IDC_BT_CLEAR = 1024,
    IDC_BT_RECEIVED = 1051,
    IDC_BT_COM_OK = 1,
    IDC_BT_NET_OK = 1025,
    IDC_BT_NET_EXIT = 1053,

    // The device name and Bluetooth address dialog.
    IDD_DEVICE_ID = 176,
    IDC_DEVID_ADDRESS = 1220,
    IDC_DEVID_NUMBER = 1221,
    IDC_DEVID_CALCULATE = 1222,
    IDC_DEVID_MODEL = 1223,
    IDC_DEVID_NAME = 1224,
    IDC_DEVID_SAVE = 1,
    IDC_DEVID_CANCEL = 2,
};

void RegisterBluetoothResources();
