// WIFI_ signal classes: an RSSI in dBm to one of six classes and its text.
#include <cwchar>

#include "DevCtl.h"

namespace {
const WCHAR* const WIFI_SIGNAL_TEXTS[] = {L"NO SIGNAL", L"VERY LOW", L"LOW", L"GOOD", L"VERY GOOD", L"EXCELLENT"};
}

extern "C" WIFI_SIGNAL_CLASS WIFI_GetSignalClass(int nRssi) noexcept
{
    if (nRssi < -90) return 0;
    if (nRssi < -81) return 1;
    if (nRssi < -71) return 2;
    if (nRssi < -67) return 3;
    if (nRssi < -57) return 4;
    return 5;
}

extern "C" WCHAR* WIFI_GetSignalDescript(int nRssi, WCHAR* pszText) noexcept
{
    if (pszText == nullptr) return nullptr;
    std::wcscpy(pszText, WIFI_SIGNAL_TEXTS[WIFI_GetSignalClass(nRssi)]);
    return pszText;
}
