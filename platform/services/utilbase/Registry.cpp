// REG_GetValue and REG_SetValue: one value at a time, key opened and closed
// around it.
#include "UtilBase.h"
#include "core/Registry.h"

// The value's type is not returned. cbData is the buffer's size in bytes, and a value larger than
// the buffer fails instead of being cut. The key is closed before the result is judged, so a
// failed query still closes it.
extern "C" BOOL REG_GetValue(HKEY hRoot, const WCHAR* pszSubKey, const WCHAR* pszValueName, BYTE* pData, DWORD cbData)
{
    if (pszSubKey == nullptr || pData == nullptr) return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(hRoot, pszSubKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
    DWORD cb = cbData;
    const LONG nResult = RegQueryValueEx(hKey, pszValueName, nullptr, nullptr, pData, &cb);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS ? TRUE : FALSE;
}

extern "C" BOOL REG_SetValue(HKEY hRoot, const WCHAR* pszSubKey, const WCHAR* pszValueName, DWORD dwType,
                             const BYTE* pData, DWORD cbData)
{
    // Null data is accepted only with a zero length, as for an empty value.
    if (pszSubKey == nullptr || (pData == nullptr && cbData != 0)) return FALSE;
    HKEY hKey = nullptr;
    // Creates any missing key on the path, so a value can be set under a new key.
    if (RegCreateKeyEx(hRoot, pszSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return FALSE;
    const LONG nResult = RegSetValueEx(hKey, pszValueName, 0, dwType, pData, cbData);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS ? TRUE : FALSE;
}
