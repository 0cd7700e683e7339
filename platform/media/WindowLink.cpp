/*
 * Posts a window message through the dialog framework when it is built in; otherwise it reports
 * failure with FALSE.
 */
#include "media/WindowLink.h"

#ifdef TVR_MEDIA_HAS_UI
#include "ui/WinUser.h"
#endif

BOOL PostWindowMessage(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
#ifdef TVR_MEDIA_HAS_UI
    return PostMessageW(hWnd, nMessage, wParam, lParam);
#else
    (void)hWnd, (void)nMessage, (void)wParam, (void)lParam;
    return FALSE;
#endif
}
