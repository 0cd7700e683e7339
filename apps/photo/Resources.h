// Resource ids of the program: its two dialog templates, the bar and list
// pictures and the program icon.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDR_MAINFRAME = 128,
    IDD_PHOTO_DIALOG = 102,
    IDD_PHOTO_DIALOG_WIDE = 103,   // landscape: a placeholder only
    IDD_PHOTO_MANAGE = 129,

    IDB_LIST_ICON = 130,
    IDB_BAR_CAPTURE = 131,
    IDB_BAR = 132,
    IDB_BAR_LIST = 133,
    IDB_BAR_EXIT = 134,

    // Main dialog.
    IDC_PICTURE = 1006,
    IDC_BAR = 1007,
    IDC_EXIT_AREA = 1011,
    IDC_LIST_AREA = 1012,
    IDC_CAPTURE_AREA = 1013,
    IDC_HIDDEN_STATIC = 1014,
    IDC_DARK_MODE = 1016,
    IDC_PREVIEW_FRAME = 1017,

    // List dialog.
    IDC_PHOTO_LIST = 1002,
    IDC_DELETE_ALL = 1003,
    IDC_DELETE = 1005,
    IDC_PHOTO_PREVIEW = 1006,
};

// The bar's pictures.
constexpr int BAR_CX = 240, BAR_CY = 56;
constexpr int LIST_ICON_CX = 16;
// See-through colours: the bar's (the Photo List picture has its own) and
// the list icon's.
constexpr COLORREF BAR_MASK = 0x0000FF;
constexpr COLORREF BAR_LIST_MASK = 0x0000F6;
constexpr COLORREF LIST_ICON_MASK = 0x808000;
// Plate colours of the bar's buttons, normal and pressed.
constexpr COLORREF BUTTON_FILL = 0x6E3C1E;
constexpr COLORREF BUTTON_PRESSED_FILL = 0xE6E6E6;
// Where the buttons lie across the bar (left, right).
constexpr int EXIT_LEFT = 0, EXIT_RIGHT = 44;
constexpr int LIST_LEFT = 52, LIST_RIGHT = 146;
constexpr int CAPTURE_LEFT = 154, CAPTURE_RIGHT = 240;

// Adds the program's resources to its module (once).
void RegisterPhotoResources();
