// The wifi tests of the menu: the calls they need beyond the common ones,
// and the entry the menu runs them through.
#pragma once

#include "DevCtl.h"
#include "core/WinTypes.h"

class CProbeCalls;
class CWnd;

// The WIFI_ calls; by default those of a terminal without a wireless card.
class CWifiProbeCalls
{
public:
    virtual ~CWifiProbeCalls() = default;

    virtual int InitService() { return 0; }
    virtual int ExitService() { return 0; }
    virtual int GetWirelessCardName(WCHAR* pszCard, int nIndex);
    virtual int GetAllNetworkInfo(const WCHAR* pszCard, WIFI_NETWORK_INFO* pNetworks, UINT nCapacity, UINT* pnCount);
    virtual int GetCurrentActiveNetwork(const WCHAR* pszCard, WCHAR* pszSsid);
    virtual WCHAR* GetSignalDescript(int nRssi, WCHAR* pszText);
    virtual int IsNetworkConnected(const WCHAR* pszCard, const WCHAR* pszSsid);
    virtual int IsPreferredNetwork(const WCHAR* pszCard, const WCHAR* pszSsid);
    virtual int SetNetworkToPreferred(const WCHAR* pszCard, const WCHAR* pszSsid);
    virtual int SetNetworkPreferredOrder(const WCHAR* pszCard, const WCHAR* pszSsid, UINT nIndex);
};

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunWifiTest(UINT nId, CProbeCalls& calls, CWnd* pParent);
