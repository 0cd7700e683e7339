// Resource ids of the program: the main dialog's templates, the five test
// dialogs and the program icon.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDR_MAINFRAME = 128,
    IDD_BURNRUN_DIALOG = 102,
    IDD_BURNRUN_DIALOG_WIDE = 103,   // landscape: a placeholder only
    IDD_IRIS_DIALOG = 130,
    IDD_DISPLAY_DIALOG = 133,
    IDD_FACIAL_DIALOG = 134,
    IDD_FINGER_DIALOG = 135,
    IDD_VOICE_DIALOG = 139,

    IDC_STOP = 1000,
    IDC_CYCLES = 1002,
    IDC_SECONDS = 1003,
    IDC_EYE = 1004,
    IDC_DISABLE_SOUND = 1005,
    IDC_START = 1016,
    IDC_STATUS = 1017,
    IDC_VOLUME = 1027,
    IDC_DISPLAY_TITLE = 1034,
    IDC_PREVIEW = 1038,
    IDC_STILL = 1039,
};

// Adds the program's resources to its module (once).
void RegisterBurnRunResources();
