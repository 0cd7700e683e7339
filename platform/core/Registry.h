// The terminal's registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER in a file
// of the root's host folder, shared by every process of the root. Each change
// is written whole to a new file that then replaces the old one, so a crash
// while writing leaves the previous registry intact. Key and value names match
// without regard to case. Text values hold wide characters in memory and
// UTF-8 in the file.
#pragma once

#include "core/WinTypes.h"

LONG RegOpenKeyEx(HKEY hKey, const WCHAR* pszSubKey, DWORD dwOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegCreateKeyEx(HKEY hKey, const WCHAR* pszSubKey, DWORD dwReserved, WCHAR* pszClass, DWORD dwOptions,
                    REGSAM samDesired, SECURITY_ATTRIBUTES* pAttributes, HKEY* phkResult, DWORD* pdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegFlushKey(HKEY hKey);
// pcbData in: the buffer size; out: the size of the data (also when it did
// not fit: ERROR_MORE_DATA). A null pData asks for the size only.
LONG RegQueryValueEx(HKEY hKey, const WCHAR* pszValueName, DWORD* pdwReserved, DWORD* pdwType, BYTE* pData,
                     DWORD* pcbData);
LONG RegSetValueEx(HKEY hKey, const WCHAR* pszValueName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                   DWORD cbData);
LONG RegDeleteValue(HKEY hKey, const WCHAR* pszValueName);
// Deletes the key with everything under it.
LONG RegDeleteKey(HKEY hKey, const WCHAR* pszSubKey);
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, WCHAR* pszName, DWORD* pcchName, DWORD* pdwReserved, WCHAR* pszClass,
                  DWORD* pcchClass, FILETIME* pftLastWrite);
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, WCHAR* pszValueName, DWORD* pcchValueName, DWORD* pdwReserved,
                  DWORD* pdwType, BYTE* pData, DWORD* pcbData);
