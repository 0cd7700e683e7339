// Start-up of the program. Unlike the other tools it takes no single-instance
// name: a burn-in station may start it again after a crash without waiting
// for the old name to go.
#include "BurnRunApp.h"

#include "BurnRunDlg.h"
#include "DevCtl.h"
#include "Resources.h"
#include "UtilBase.h"

CBurnRunApp theApp;

namespace {
CDeviceCalls s_calls;
}

CBurnRunApp::CBurnRunApp() : CWinApp(L"BurnRun") {}

BOOL CBurnRunApp::InitInstance()
{
    SHInitExtraControls();
    SetRegistryKey(L"Local AppWizard-Generated Applications");
    RetailMsg(L"===================BurnRun start=====================\r\n");

    const int nNarrow = DISP_GetNarrowScreenAngle();
    if (DISP_GetCurrScreenAngle() != nNarrow) DISP_RotateScreen(nNarrow);

    RegisterBurnRunResources();
    // Built once and run again in every cycle.
    BurnChecks checks(s_calls);
    CBurnRunDlg dlg(s_calls, checks);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    RetailMsg(L"===================BurnRun End=====================\r\n");
    m_pMainWnd = nullptr;
    return FALSE;
}
