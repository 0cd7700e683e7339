/* UtilBase: the maker's utility library. Debug log, registry values, text
 * conversions, skinned message boxes and a progress window.
 * Texts are wide unless the name says otherwise. */
#ifndef TVR_UTILBASE_H
#define TVR_UTILBASE_H

#include "core/WinTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Debug log */

/* One line of debug output. The format is printf-style with the wide-text
 * conventions of the terminal: "%s" takes a wide string, "%c" a wide
 * character. Safe from any number of threads at once; a line is never mixed
 * with another. The destination is the file "RetailMsg.log" in the terminal
 * root's host folder ".terminal", or stderr when the environment variable
 * TERMINAL_LOG is "stderr" (a path there names another file). */
void RetailMsg(const WCHAR* pszFormat, ...);

/* Registry values (HKEY_LOCAL_MACHINE in every caller) */

/* Copies the value's data into pData (at most cbData bytes); non-zero when
 * it was read, 0 when the key or value is missing or does not fit. */
BOOL REG_GetValue(HKEY hRoot, const WCHAR* pszSubKey, const WCHAR* pszValueName, BYTE* pData, DWORD cbData);
/* Stores the value, creating the sub-key when missing; non-zero on success. */
BOOL REG_SetValue(HKEY hRoot, const WCHAR* pszSubKey, const WCHAR* pszValueName, DWORD dwType, const BYTE* pData,
                  DWORD cbData);

/* Text conversions: always terminated, cut to the capacity (characters for
 * wide destinations, bytes for narrow ones). Narrow text is UTF-8. Each
 * returns the number of units written without the terminator. */
int AStrToWStr(const char* pszSource, WCHAR* pszDest, int nCapacity);
int WStrToAStr(const WCHAR* pszSource, char* pszDest, int cbCapacity);
int WStrToMStr(const WCHAR* pszSource, int nSourceLength, char* pszDest, int cbCapacity);

/* Message boxes */

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define IDOK 1
#define IDCANCEL 2

/* A modal box with the text and caption; nType 0 = OK, 1 = OK and Cancel.
 * Returns the button pressed (IDOK or IDCANCEL). */
int AfxMessageBoxEx(const WCHAR* pszText, const WCHAR* pszCaption, UINT nType, UINT nReserved);
/* Later boxes of the process use this font (a framework font object the
 * caller keeps alive); null returns to the default font. */
void SetMessageBoxFont(void* pFont);
/* An error box whose text is pszFormat (one "%d") filled with nError. */
int MsgError(const WCHAR* pszFormat, int nError);

/* Progress window */

/* A progress window over hParent that animates by itself; nLength is the
 * number of steps of one sweep, nIntervalMs the time per step, crBack and
 * crBar its colours. Returns its handle, or NULL. */
HANDLE CreateProgressDlg(int nReserved1, int nLength, int nReserved2, HWND hParent, int nStep, int bLoop,
                         int nIntervalMs, COLORREF crBack, COLORREF crBar);
BOOL ShowProgressDlg(HANDLE hProgress, int nShow);
BOOL CloseProgressDlg(HANDLE hProgress);

#ifdef __cplusplus
}
#endif

#endif
