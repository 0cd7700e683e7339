// Resource ids of the program: the menu's templates, the test dialogs'
// templates and their controls, and the program icon.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDR_MAINFRAME = 128,
    IDD_HWPROBE_DIALOG = 102,
    IDD_HWPROBE_DIALOG_WIDE = 103,   // landscape: a placeholder only
    IDD_MEMORY = 129,
    IDD_KEY = 131,
    IDD_TOUCHSCREEN = 132,
    IDD_DISPLAY = 133,
    IDD_FACIAL = 134,
    IDD_FINGER = 135,
    IDD_VIBRATION = 142,
    IDD_POWER = 143,
    IDD_IRIS = 161,
    IDD_VOICE = 139,

    // Menu buttons.
    IDC_BTN_KEY = 1000,
    IDC_BTN_MAGCARD = 1001,
    IDC_BTN_MEMORY = 1002,
    IDC_BTN_SDCARD = 1003,
    IDC_BTN_DISPLAY = 1004,
    IDC_BTN_SCREEN = 1005,
    IDC_BTN_POWER = 1007,
    IDC_BTN_BLUETOOTH = 1008,
    IDC_BTN_WIFI = 1009,
    IDC_BTN_FINGER = 1010,
    IDC_BTN_FACIAL = 1011,
    IDC_BTN_GPS = 1012,
    IDC_BTN_GPRS = 1013,
    IDC_BTN_VOICE = 1014,
    IDC_BTN_VIBRATION = 1055,
    IDC_BTN_FINGER_ADJUST = 1056,
    IDC_BTN_BARCODE = 1075,
    IDC_BTN_IRIS = 1163,
    IDC_BTN_PRINTER = 1164,
    IDC_BTN_CHIPREAD = 1172,
    IDC_BTN_MRZ = 1174,
    IDC_BTN_UNUSED = 1175,
    IDC_BTN_BLANK = 1176,
    IDC_BTN_SYSTEM = 1178,
    IDC_BTN_SYMBARCODE = 1236,
    IDC_MENU_TITLE = 1300,

    // Buttons most test dialogs share.
    IDC_TEST_OK = 1025,
    IDC_TEST_EXIT = 1032,

    // Module power and battery.
    IDC_CHECK_GPS = 1065,
    IDC_CHECK_BLUETOOTH = 1066,
    IDC_CHECK_WIFI = 1067,
    IDC_CHECK_GPRS = 1068,
    IDC_USE_MAIN_BATTERY = 1087,
    IDC_USE_BACKUP_BATTERY = 1088,
    IDC_AC_STATE = 1089,
    IDC_MAIN_BATTERY = 1090,
    IDC_BACKUP_BATTERY = 1091,

    // Finger camera.
    IDC_PICTURE = 1038,
    IDC_PICTURE_FRAME = 1189,
    IDC_CAPTURE_TIMES = 1113,
    IDC_CAPTURE = 1037,
    IDC_SAVE = 1077,
    IDC_DARK_MODE = 1159,

    // Display.
    IDC_DISPLAY_TITLE = 1034,
    IDC_DISPLAY_COLOR = 1029,
    IDC_DISPLAY_SLIDER = 1027,
    IDC_DISPLAY_GROUP = 1035,

    // Key test.
    IDC_KEY_PICTURE = 1201,
    IDC_KEY_LABEL = 1017,
    IDC_KEY_EDIT = 1199,
    IDC_KEY_CLEAR = 1024,
    IDC_KEY_OK = 1025,
    IDC_KEY_EXIT = 1026,

    // Memory.
    IDC_MEMORY_RESULT = 1017,
    IDC_MEMORY_START = 1016,
    IDC_MEMORY_QUIT = 1036,

    // Touch screen.
    IDC_TOUCH_TITLE = 1034,
    IDC_TOUCH_AREA = 1128,
    IDC_TOUCH_CLEAR = 1025,

    // Iris cameras.
    IDC_IRIS_STILL = 1039,
    IDC_IRIS_LEFT = 1161,
    IDC_IRIS_RIGHT = 1162,

    // Sound.
    IDC_VOICE_SLIDER = 1027,
    IDC_VOICE_PLAY = 1175,

    // Vibrator.
    IDC_VIBRA_START = 1179,
    IDC_VIBRA_STOP = 1180,
};

// The menu's buttons in template order, with their labels.
struct MenuButton {
    UINT nId;
    const wchar_t* pszLabel;
};
extern const MenuButton MENU_BUTTONS[];
extern const size_t MENU_BUTTON_COUNT;

// Adds the program's resources to its module (once).
void RegisterHwProbeResources();
