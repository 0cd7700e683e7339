// Files and folders of the terminal's file system, inside the terminal root
// (paths as the system writes them: either separator, any case). Names of
// the form "XXXN:" open drivers instead, through the device layer.
#pragma once

#include "core/Handles.h"
#include "core/WinTypes.h"

HANDLE CreateFile(const WCHAR* pszName, DWORD dwAccess, DWORD dwShareMode, SECURITY_ATTRIBUTES* pAttributes,
                  DWORD dwCreation, DWORD dwFlags, HANDLE hTemplate);
DWORD SetFilePointer(HANDLE hFile, LONG nDistance, LONG* pnDistanceHigh, DWORD dwMethod);
DWORD GetFileSize(HANDLE hFile, DWORD* pdwSizeHigh);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);

BOOL DeleteFile(const WCHAR* pszName);
BOOL MoveFile(const WCHAR* pszExisting, const WCHAR* pszNew);
BOOL CopyFile(const WCHAR* pszExisting, const WCHAR* pszNew, BOOL bFailIfExists);
BOOL CreateDirectory(const WCHAR* pszName, SECURITY_ATTRIBUTES* pAttributes);
BOOL RemoveDirectory(const WCHAR* pszName);
DWORD GetFileAttributes(const WCHAR* pszName);
BOOL SetFileAttributes(const WCHAR* pszName, DWORD dwAttributes);

// Wildcards "*" and "?" in the last component, matched without regard to case.
HANDLE FindFirstFile(const WCHAR* pszPattern, WIN32_FIND_DATA* pData);
BOOL FindNextFile(HANDLE hFind, WIN32_FIND_DATA* pData);
BOOL FindClose(HANDLE hFind);

// Free and total bytes of the disk holding a folder. Under "/Storage Card"
// the card's capacity is the one set in the root's ".terminal/storage-card"
// ("capacity=<bytes>"), when that file is present and well formed; elsewhere,
// or without it, the host's own figures. Null out pointers are skipped.
BOOL GetDiskFreeSpaceEx(const WCHAR* pszDirectoryName, ULARGE_INTEGER* pFreeBytesAvailable,
                        ULARGE_INTEGER* pTotalBytes, ULARGE_INTEGER* pTotalFreeBytes);

// Whether a name is a driver name such as "COM1:" or "PWI1:".
bool IsDeviceName(const WCHAR* pszName);
