// The graph's few calls on the dialog framework's windows (event
// notification). Without the framework in the build they do nothing.
#pragma once

#include "core/WinTypes.h"

BOOL PostWindowMessage(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
