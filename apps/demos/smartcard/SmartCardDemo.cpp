// The smart card demonstration behind the launcher's Smart Card icon.
#include "SmartCardDemo.h"

#include "DemosCalls.h"
#include "Resources.h"
#include "SmartCardDlg.h"
#include "SmartCardResources.h"

CSmartCardDemoCalls& CDemosCalls::SmartCard()
{
    static CSmartCardDemoCalls s_none;
    return s_none;
}

bool RunSmartCardDemo(UINT nId, CDemosCalls& calls, CWnd* pParent)
{
    if (nId != IDC_ICON_SMARTCARD) return false;
    RegisterSmartCardResources();
    CSmartCardDlg dlg(calls, pParent);
    dlg.DoModal();
    return true;
}
