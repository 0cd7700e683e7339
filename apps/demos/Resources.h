// Resource ids of the demonstration program: the launcher's template, its
// pictures, the demonstration dialogs' templates and the program icon.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDR_MAINFRAME = 128,
    IDD_DEMOS_DIALOG = 102,
    IDD_DEMOS_DIALOG_WIDE = 103,   // landscape: a placeholder only
    IDD_MAGCARD_DIALOG = 132,
    IDD_USBNET_DIALOG = 147,
    IDD_BARCODE_DIALOG = 157,

    // The launcher's pictures, each with its caption drawn in.
    IDB_BARCODE = 138,
    IDB_PASSPORT = 139,
    IDB_PRINTER = 141,
    IDB_EXIT = 142,
    IDB_USBNET = 149,
    IDB_FINGER = 151,
    IDB_SMARTCARD = 155,
    IDB_CAMERA = 156,
    IDB_MAGSWIPE = 158,
    IDB_WIRELESS = 159,

    // Launcher controls.
    IDC_ICON_BARCODE = 1033,
    IDC_ICON_PASSPORT = 1034,
    IDC_ICON_MAGSWIPE = 1035,
    IDC_ICON_PRINTER = 1036,
    IDC_ICON_SMARTCARD = 1037,
    IDC_ICON_EXIT = 1038,
    IDC_ICON_USBNET = 1042,
    IDC_ICON_FINGER = 1043,
    IDC_ICON_CAMERA = 1044,
    IDC_ICON_WIRELESS = 1045,

    // Controls of the demonstration dialogs.
    IDC_STATUS = 1014,
    IDC_KEYBOARD = 1025,
    IDC_WRITE = 1026,
    IDC_BATCH = 1027,
    IDC_BATCH_LENGTH = 1028,
    IDC_WRITE_TEXT = 1029,
    IDC_READ_LENGTH = 1031,
    IDC_READ_DATA = 1032,
    IDC_READ = 1040,
    IDC_TITLE = 1039,
    IDC_USE_USB = 1091,
    IDC_USE_NET = 1092,
    IDC_HIDDEN_USB = 1043,
    IDC_HIDDEN_NET = 1044,
    IDC_CLEAR = 3,
    IDC_BARCODE_TEXT = 1087,
    IDC_SET_TRIGGER = 1095,
    IDC_CANCEL_TRIGGER = 1096,
};

// Picture sizes of the launcher's image lists.
constexpr int ICON_CX = 72, ICON_CY = 72;
constexpr int EXIT_CX = 114, EXIT_CY = 54;
// The see-through colour of every picture.
constexpr COLORREF PICTURE_MASK = 0x0000FF;
// The Exit picture's plate.
constexpr COLORREF EXIT_FILL = 0x6E3C1E;

// Adds the program's resources to its module (once).
void RegisterDemosResources();
