// Resource ids of the camera demonstration's dialogs: the finger menu, the
// two capture dialogs and the finger sensor calibration.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_FINGER_MENU = 149,
    IDD_FINGER_CAMERA = 152,
    IDD_FINGER_CALIBRATE = 153,
    IDD_FACIAL_CAMERA = 155,

    // The finger menu.
    IDC_MENU_TITLE = 1043,
    IDC_MENU_CAPTURE = 1045,
    IDC_MENU_BLUETOOTH = 1048,
    IDC_MENU_CALIBRATE = 1077,

    // The capture dialogs; the calibration shares the picture and status ids.
    IDC_CAM_PICTURE = 1006,
    IDC_CAM_STATUS = 1014,
    IDC_CAM_TITLE = 1047,
    IDC_CAM_CAPTURE = 1072,
    IDC_CAM_SAVE = 1073,
    IDC_CAM_AREA = 1075,
    IDC_CAM_CALIBRATE = 1076,
};

// Adds the camera dialogs' templates to the module (once).
void RegisterCameraResources();
