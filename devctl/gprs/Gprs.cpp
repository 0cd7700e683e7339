// Dial-up entries and connections of the phone module.
#include "DevCtl.h"

namespace {
// The platform's remote access numbers for a bad argument and for a phone
// book that cannot be opened.
constexpr int RAS_ERROR_BUFFER_INVALID = 610;
constexpr int RAS_ERROR_CANNOT_OPEN_PHONEBOOK = 621;

bool IsEmpty(const WCHAR* psz) { return psz == nullptr || psz[0] == L'\0'; }
}

// FIXME: dial-up entries and connections come with the remote access
// service stand-in. Missing names are refused as they will be then; every
// other call finds no phone book and no connection.
extern "C" int GPRS_CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR*, const WCHAR*,
                                    const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*,
                                    const WCHAR*) noexcept
{
    if (IsEmpty(pszEntry) || IsEmpty(pszDevice)) return RAS_ERROR_BUFFER_INVALID;
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_SetEntryProperties(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR*,
                                       const WCHAR*) noexcept
{
    if (IsEmpty(pszEntry) || IsEmpty(pszDevice)) return RAS_ERROR_BUFFER_INVALID;
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_GetEntryProperties(const WCHAR*, RASENTRY*, BYTE*) noexcept
{
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_SetDialProperties(const WCHAR*, const WCHAR*, const WCHAR*) noexcept { return 0; }

extern "C" int GPRS_SetEntryDialParams(RASDIALPARAMS* pParams) noexcept
{
    return pParams == nullptr ? RAS_ERROR_BUFFER_INVALID : RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_GetEntryDialParams(RASDIALPARAMS* pParams) noexcept
{
    return pParams == nullptr ? RAS_ERROR_BUFFER_INVALID : RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_Dial(HWND, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR*, const WCHAR*,
                         const WCHAR*, const WCHAR*, const WCHAR*) noexcept
{
    if (IsEmpty(pszEntry)) return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
    if (phConnection) *phConnection = nullptr;
    return RAS_ERROR_CANNOT_OPEN_PHONEBOOK;
}

extern "C" int GPRS_IsConnected(HRASCONN) noexcept { return 0; }
extern "C" int GPRS_IsEntryConnected(const WCHAR*) noexcept { return 0; }
extern "C" HRASCONN GPRS_GetEntryConnection(const WCHAR*) noexcept { return nullptr; }
// An entry without a connection answers as a successful hang-up.
extern "C" int GPRS_HangupEntryConnection(const WCHAR*) noexcept { return 0; }
extern "C" int GPRS_HangupConnection(HRASCONN) noexcept { return ERROR_INVALID_HANDLE; }
extern "C" void GPRS_HangupAllConnections(void) noexcept {}
extern "C" int GPRS_GetConnectionsNum(int*) noexcept { return 0; }
extern "C" int GPRS_GetConnectionIP(HRASCONN, WCHAR*) noexcept { return 0; }

extern "C" int MTC_IsConnected(void) noexcept { return GPRS_IsEntryConnected(L"GPRS"); }


// FIXME: the GPRS status dialog shows nothing yet.
extern "C" void GPRS_ShowDetailInfoDlg(void) noexcept {}
