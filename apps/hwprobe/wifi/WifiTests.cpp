/*
 * Default bodies of CWifiProbeCalls report failure: each returns 0, and the signal text comes back
 * emptied. CProbeCalls::Wifi hands out one process-wide instance of these defaults, so a test
 * opened from the menu finds no card. RunWifiTest registers the templates and pictures before
 * building the dialog from IDD_WIFI.
 */
#include "WifiTests.h"

#include "ProbeCalls.h"
#include "Resources.h"
#include "WifiDlg.h"
#include "WifiResources.h"

int CWifiProbeCalls::GetWirelessCardName(WCHAR*, int) { return 0; }
int CWifiProbeCalls::GetAllNetworkInfo(const WCHAR*, WIFI_NETWORK_INFO*, UINT, UINT*) { return 0; }
int CWifiProbeCalls::GetCurrentActiveNetwork(const WCHAR*, WCHAR*) { return 0; }
WCHAR* CWifiProbeCalls::GetSignalDescript(int, WCHAR* pszText)
{
    if (pszText) pszText[0] = L'\0';
    return pszText;
}
int CWifiProbeCalls::IsNetworkConnected(const WCHAR*, const WCHAR*) { return 0; }
int CWifiProbeCalls::IsPreferredNetwork(const WCHAR*, const WCHAR*) { return 0; }
int CWifiProbeCalls::SetNetworkToPreferred(const WCHAR*, const WCHAR*) { return 0; }
int CWifiProbeCalls::SetNetworkPreferredOrder(const WCHAR*, const WCHAR*, UINT) { return 0; }

CWifiProbeCalls& CProbeCalls::Wifi()
{
    static CWifiProbeCalls s_none;
    return s_none;
}

bool RunWifiTest(UINT nId, CProbeCalls& calls, CWnd* pParent)
{
    if (nId != IDC_BTN_WIFI) return false;
    RegisterWifiResources();
    CWifyDlg dlg(calls, calls.Wifi(), pParent);
    dlg.DoModal();
    return true;
}
