// The keyboard-lock monitor's template and pictures.
#pragma once

#include "core/WinTypes.h"

enum : UINT {
    IDD_KEY_STATE = 28038,
    IDC_CAPS_LOCK_PICTURE = 28017,  // at the right
    IDC_NUM_LOCK_PICTURE = 28018,   // at the left
    IDB_CAPS_LOCK = 28036,
    IDB_NUM_LOCK = 28037,
};

// The see-through colour of the lock pictures' corners, which shapes the
// sign windows made from them.
constexpr COLORREF KEY_LOCK_TRANSPARENT = 0xFF00FF;

// Registers them with the window system once per process.
void RegisterKeyLockResources();
