// Start-up of the demonstration program.
#include "DemosApp.h"

#include "DemosCalls.h"
#include "DemosDlg.h"
#include "DevCtl.h"
#include "LanguageIni.h"
#include "Resources.h"
#include "core/SingleInstance.h"

// The one application object; the framework drives it through InitInstance and ExitInstance.
CDemosApp theApp;

CDemosApp::CDemosApp() : CWinApp(L"Demos") {}

BOOL CDemosApp::InitInstance()
{
    // Two copies would fight over the same readers and ports.
    if (!m_instance.Claim(L"DEMOS APP")) return FALSE;

    SHInitExtraControls();
    SetRegistryKey(L"Local AppWizard-Generated Applications");
    LoadLanguageIni();
    const int nNarrow = DISP_GetNarrowScreenAngle();
    // The screen is turned only when its angle differs from the narrow one.
    if (DISP_GetCurrScreenAngle() != nNarrow) DISP_RotateScreen(nNarrow);

    RegisterDemosResources();
    CDevCtlDemosCalls calls;
    CDemosDlg dlg(calls);
    // The main window points at the stack dialog only while it runs, and is cleared before the
    // dialog goes out of scope.
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // FALSE ends the program once the dialog closes instead of entering a message loop.
    return FALSE;
}

int CDemosApp::ExitInstance()
{
    // The instance name is let go so another copy can start, and the language settings are freed.
    m_instance.Release();
    delete g_pLangIni;
    g_pLangIni = nullptr;
    return CWinApp::ExitInstance();
}
