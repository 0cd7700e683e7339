// Wi-Fi through the wireless configuration service.
#include "DevCtl.h"
#include "UtilBase.h"

// FIXME: Wi-Fi comes with the wireless configuration service stand-in;
// until then "wzcsapi.dll" is missing and nothing is bound.
extern "C" int WIFI_InitService(void) noexcept
{
    // The framework's standard box; the maker's box carries it here.
    AfxMessageBoxEx(L"Load wzcsapi.dll Failed.2", L"DevCtl", 0, 0);
    return 0;
}

extern "C" int WIFI_ExitService(void) noexcept { return 0; }
extern "C" int WIFI_GetWirelessCardName(WCHAR*, int) noexcept { return 0; }
extern "C" int WIFI_GetFirstCardMACAddr(WCHAR*) noexcept { return 0; }
extern "C" int WIFI_GetAllNetworkInfo(const WCHAR*, WIFI_NETWORK_INFO*, UINT, UINT*) noexcept { return 0; }
extern "C" int WIFI_GetCurrentActiveNetwork(const WCHAR*, WCHAR*) noexcept { return 0; }
extern "C" int WIFI_IsPreferredNetwork(const WCHAR*, const WCHAR*) noexcept { return 0; }
extern "C" int WIFI_AddToPreferredNetworkList(const WCHAR*, const WZC_WLAN_CONFIG*) noexcept { return 0; }
extern "C" int WIFI_SetNetworkToPreferred(const WCHAR*, const WCHAR*) noexcept { return 0; }
extern "C" int WIFI_SetNetworkPreferredOrder(const WCHAR*, const WCHAR*, UINT) noexcept { return 0; }
extern "C" int WIFI_RemovePreferredNetwork(const WCHAR*, const WCHAR*) noexcept { return 0; }
// Callers take a non-zero answer as "connected to this network"; nothing
// tells that yet, so the answer is the one the terminal always gave.
extern "C" int WIFI_IsNetworkConnected(const WCHAR*, const WCHAR*) noexcept { return 0; }
extern "C" int WIFI_IsFirstCardConnected(void) noexcept { return 0; }
// The Wi-Fi dialog shows the addresses only on 0; the buffers stay untouched.
extern "C" int WIFI_GetAdapterIPInfo(const WCHAR*, WCHAR*, WCHAR*, WCHAR*) noexcept { return ERROR_DEV_NOT_EXIST; }


// FIXME: the Wi-Fi information dialog shows nothing yet.
extern "C" void WIFI_ShowDetailInfoDlg(void) noexcept {}
