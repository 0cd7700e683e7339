// Templates and pictures of the skin's tests.
#pragma once

#include "ui/Afx.h"

enum : int {
    IDD_SKIN = 600,
    IDB_PICTURE = 601,
    IDB_FACE = 602,
    IDC_NORMAL = 1001,
    IDC_FOCUS = 1002,
    IDC_PRESSED = 1003,
    IDC_DISABLED = 1004,
    IDC_LABEL = 1005,
    IDC_QUIT = 2,
    IDD_SKIN_LIST = 603,
    IDB_STATES = 604,
    IDC_NETWORKS = 1006,
    IDC_CONNECT = 1007,
};

// Registers the test program's templates and pictures.
void RegisterSkinTestResources();
// The picture IDB_PICTURE's colour at a point: it changes with x and y.
COLORREF PictureColorAt(int x, int y);
