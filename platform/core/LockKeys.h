// The toggles of the lock keys (Caps Lock, Num Lock, Scroll Lock) belong to
// the terminal's one keyboard, not to a thread or a process: a press in a
// program, in the service or from the terminal's control flips the same
// toggle, which every process of the root reads.
#pragma once

#include "core/WinTypes.h"

// Whether the virtual key is one whose toggle the terminal keeps.
bool IsLockKey(int nVirtKey);
// Flips a lock key's toggle for a fresh press (not an auto-repeat) and
// returns whether it is now on; false, and no change, for any other key.
bool PressLockKey(int nVirtKey);
// Whether a lock key is toggled on; false for any other key.
bool IsLockKeyOn(int nVirtKey);
