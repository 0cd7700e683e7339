// Start-up of the test tool.
#include "HwProbeApp.h"

#include "DevCtl.h"
#include "HwProbeDlg.h"
#include "ProbeCalls.h"
#include "Resources.h"
#include "core/SingleInstance.h"

CHwProbeApp theApp;

namespace {
// Outlives the menu: a power worker may still be running when it closes.
CLinkedCalls s_calls;
}

CHwProbeApp::CHwProbeApp() : CWinApp(L"HwProbe") {}

BOOL CHwProbeApp::InitInstance()
{
    // Two copies would test the same devices under each other's feet.
    if (!m_instance.Claim(L"SNT_HWPROBE")) return FALSE;

    SHInitExtraControls();
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    const int nNarrow = DISP_GetNarrowScreenAngle();
    if (DISP_GetCurrScreenAngle() != nNarrow) DISP_RotateScreen(nNarrow);

    RegisterHwProbeResources();
    CHwProbeDlg dlg(s_calls);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CHwProbeApp::ExitInstance()
{
    m_instance.Release();
    return CWinApp::ExitInstance();
}
