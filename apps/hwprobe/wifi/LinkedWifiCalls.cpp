// The WIFI_ calls bound to the linked DevCtl.
#include "WifiTests.h"

#include "ProbeCalls.h"

namespace {
// Each override passes its arguments straight to the WIFI_ function of the same name and returns
// that function's result unchanged; the class holds no state of its own, so one instance can serve
// every caller.
class CLinkedWifiCalls final : public CWifiProbeCalls
{
public:
    int InitService() override { return WIFI_InitService(); }
    int ExitService() override { return WIFI_ExitService(); }
    int GetWirelessCardName(WCHAR* pszCard, int nIndex) override { return WIFI_GetWirelessCardName(pszCard, nIndex); }
    int GetAllNetworkInfo(const WCHAR* pszCard, WIFI_NETWORK_INFO* pNetworks, UINT nCapacity, UINT* pnCount) override
    {
        return WIFI_GetAllNetworkInfo(pszCard, pNetworks, nCapacity, pnCount);
    }
    int GetCurrentActiveNetwork(const WCHAR* pszCard, WCHAR* pszSsid) override
    {
        return WIFI_GetCurrentActiveNetwork(pszCard, pszSsid);
    }
    WCHAR* GetSignalDescript(int nRssi, WCHAR* pszText) override { return WIFI_GetSignalDescript(nRssi, pszText); }
    int IsNetworkConnected(const WCHAR* pszCard, const WCHAR* pszSsid) override
    {
        return WIFI_IsNetworkConnected(pszCard, pszSsid);
    }
    int IsPreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid) override
    {
        return WIFI_IsPreferredNetwork(pszCard, pszSsid);
    }
    int SetNetworkToPreferred(const WCHAR* pszCard, const WCHAR* pszSsid) override
    {
        return WIFI_SetNetworkToPreferred(pszCard, pszSsid);
    }
    int SetNetworkPreferredOrder(const WCHAR* pszCard, const WCHAR* pszSsid, UINT nIndex) override
    {
        return WIFI_SetNetworkPreferredOrder(pszCard, pszSsid, nIndex);
    }
};
}

CWifiProbeCalls& CLinkedCalls::Wifi()
{
    // A function-local static, built on the first call to Wifi() and then handed back to every
    // later caller, so all users of CLinkedCalls share this one forwarding object for the
    // program's lifetime.
    static CLinkedWifiCalls s_calls;
    return s_calls;
}
