// The templates of the GPRS status and connection dialogs, by the ids the
// dialogs use.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    // The status dialog.
    IDD_GPRS_STATUS = 11002,
    IDC_GPRS_CONNECTION = 11017,
    IDC_GPRS_QUIT = 2,
    IDC_GPRS_STATE = 11019,
    IDC_GPRS_IPADDR = 11008,
    IDC_GPRS_SIGNAL = 11020,
    IDC_GPRS_NETWORK = 11021,
    IDC_GPRS_PROVIDER = 11022,

    // The connection dialog.
    IDD_GPRS_CONNECTION = 11004,
    IDC_CONN_STATUS = 11023,
    IDC_CONN_PIN = 11036,
    IDC_CONN_NAME = 11013,
    IDC_CONN_PASSWORD = 11014,
    IDC_CONN_APN = 11015,
    IDC_CONN_NEW = 11082,
    IDC_CONN_MODIFY = 11085,
    IDC_CONN_SAVE = 11084,
    IDC_CONN_LIST = 11083,
    IDC_CONN_CONNECT = 11002,
    IDC_CONN_DISCONNECT = 11016,
    IDC_CONN_QUIT = 2,
};

void RegisterGprsDialogResources();
