// The keyboard-lock monitor: an indicator of Caps Lock and Num Lock and two
// lock signs. The service does not start it; one that wants it calls
// keyboardInit from DMS_Init, keyboardShow once it wants the indicator, and
// keyboardStop and keyboardWaitExit from DMS_Deinit.
#pragma once

#include "KeyStateDlg.h"

// Creates the indicator's object and the monitor's events; starts no thread.
void keyboardInit();
// Runs the indicator on a thread of its own, polling the lock keys; false
// when keyboardInit did not succeed or it runs already.
bool keyboardShow();
// Signals the monitor's event and closes the indicator.
void keyboardStop();
// Waits for the indicator's thread to end, when one was started, then
// frees the monitor.
void keyboardWaitExit();

// The two lock signs, placed by whoever shows them, and their bitmaps.
extern CKeyLockSign g_keyLockSign[2];
extern CBitmap g_bmpKeyLockSign[2];
// Closes the sign windows (200 ms apart) and deletes their bitmaps.
void FreeLockSignWindow();
