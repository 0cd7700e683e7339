// The pipeline's calls on the caller's preview window and its message box.
#pragma once

#include "core/WinTypes.h"

void RefreshPreviewWindow(HWND hWnd);               // UpdateWindow
void ShowPreviewWindow(HWND hWnd);                  // ShowWindow(1), UpdateWindow, SetForegroundWindow
void FocusPreviewWindow(HWND hWnd);                 // SetFocus
// A failed graph step: the box captioned "PlayerDShow Sample", its text the
// format filled with the HRESULT (at most 1023 characters).
void ShowPipeMessage(const WCHAR* pszFormat, HRESULT hr = 0);
