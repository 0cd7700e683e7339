// The Wi-Fi test's calls bound to a copy of DevCtl loaded for the test's
// terminal: the dialogs reach the wireless service stand-in and the
// networks the terminal sees.
#pragma once

#include <functional>

#include "PipeTestSupport.h"
#include "wifi/WifiTests.h"

// The WIFI_ calls bound to the copy of DevCtl the test loaded.
class CLoadedWifiCalls final : public CWifiProbeCalls
{
public:
    CLoadedWifiCalls() : m_devCtl(L"DevCtl") {}
    int InitService() override { return m_devCtl.Call<int>("WIFI_InitService"); }
    int ExitService() override
    {
        if (m_onExitService) m_onExitService();
        return m_devCtl.Call<int>("WIFI_ExitService");
    }
    int GetWirelessCardName(WCHAR* pszCard, int nIndex) override
    {
        return m_devCtl.Call<int>("WIFI_GetWirelessCardName", pszCard, nIndex);
    }
    int GetAllNetworkInfo(const WCHAR* pszCard, WIFI_NETWORK_INFO* pNetworks, UINT nCapacity, UINT* pnCount) override
    {
        return m_devCtl.Call<int>("WIFI_GetAllNetworkInfo", pszCard, pNetworks, nCapacity, pnCount);
    }
    int GetCurrentActiveNetwork(const WCHAR* pszCard, WCHAR* pszSsid) override
    {
        return m_devCtl.Call<int>("WIFI_GetCurrentActiveNetwork", pszCard, pszSsid);
    }
    WCHAR* GetSignalDescript(int nRssi, WCHAR* pszText) override
    {
        return m_devCtl.Call<WCHAR*>("WIFI_GetSignalDescript", nRssi, pszText);
    }
    int IsNetworkConnected(const WCHAR* pszCard, const WCHAR* pszSsid) override
    {
        return m_devCtl.Call<int>("WIFI_IsNetworkConnected", pszCard, pszSsid);
    }
    int IsPreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid) override
    {
        return m_devCtl.Call<int>("WIFI_IsPreferredNetwork", pszCard, pszSsid);
    }
    int SetNetworkToPreferred(const WCHAR* pszCard, const WCHAR* pszSsid) override
    {
        return m_devCtl.Call<int>("WIFI_SetNetworkToPreferred", pszCard, pszSsid);
    }
    int SetNetworkPreferredOrder(const WCHAR* pszCard, const WCHAR* pszSsid, UINT nIndex) override
    {
        return m_devCtl.Call<int>("WIFI_SetNetworkPreferredOrder", pszCard, pszSsid, nIndex);
    }

    // A test may note when the dialog ends the service.
    std::function<void()> m_onExitService;

private:
    CLoadedLibrary m_devCtl;
};
