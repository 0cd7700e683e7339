#include "PreviewWindow.h"

#include <cwchar>

#include "UtilBase.h"
#ifdef TVR_PIPE_HAS_UI
#include "ui/WinUser.h"
#endif

void RefreshPreviewWindow(HWND hWnd)
{
#ifdef TVR_PIPE_HAS_UI
    UpdateWindow(hWnd);
#else
    (void)hWnd;
#endif
}

void ShowPreviewWindow(HWND hWnd)
{
#ifdef TVR_PIPE_HAS_UI
    ShowWindow(hWnd, 1);
    UpdateWindow(hWnd);
    SetForegroundWindow(hWnd);
#else
    (void)hWnd;
#endif
}

void FocusPreviewWindow(HWND hWnd)
{
#ifdef TVR_PIPE_HAS_UI
    SetFocus(hWnd);
#else
    (void)hWnd;
#endif
}

void ShowPipeMessage(const WCHAR* pszFormat, HRESULT hr)
{
    WCHAR szText[1024];
    std::swprintf(szText, 1024, pszFormat, unsigned(hr));
    // The maker's modal box: the same box on a terminal with or without a display.
    AfxMessageBoxEx(szText, L"PlayerDShow Sample", MB_OK, 0);
}
