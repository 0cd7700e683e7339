// Starting another program of the terminal through the shell: "NAME.exe" in
// any folder of the terminal names the program NAME beside the running one,
// so the programs installed together find each other.
#pragma once

#include "core/WinTypes.h"

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u

typedef struct _SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;

// Only the "open" verb (or none) and programs are known. Does not wait for
// the program; with SEE_MASK_NOCLOSEPROCESS, hProcess is a handle that is
// signalled when it ends (close it with CloseHandle). Fails with
// ERROR_INVALID_PARAMETER, ERROR_NO_ASSOCIATION or ERROR_FILE_NOT_FOUND.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* pInfo);

// The exit code of a started program, STILL_ACTIVE while it runs.
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* pdwExitCode);

#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif
