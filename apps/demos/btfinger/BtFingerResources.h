// Resource ids of the finger transfer dialog.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_FINGER_BT = 148,

    IDC_BT_PREVIEW = 1006,
    IDC_BT_STATUS = 1014,
    IDC_BT_PORT = 1015,
    IDC_BT_CAPTURE = 1045,
    IDC_BT_SEND = 1046,
    IDC_BT_TITLE = 1047,
    IDC_BT_SEND_CHARS = 1064,
    IDC_BT_VIRTUAL_COM = 1065,
    IDC_BT_CHANNEL = 1067,
    IDC_BT_SEND_FINGER = 1068,
    IDC_BT_MISSING_FINGER = 1069,
    IDC_BT_USER_CANCEL = 1070,
};

// Adds the dialog's template to the module (once).
void RegisterBtFingerResources();
