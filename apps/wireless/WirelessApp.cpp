// Start-up of the program and its command-line mode.
#include "WirelessApp.h"

#include "Commands.h"
#include "DevCtl.h"
#include "LanguageIni.h"
#include "Resources.h"
#include "WirelessDlg.h"
#include "core/SingleInstance.h"

CWirelessApp theApp;

namespace {
// Outlives the dialog: a power worker may still be running when it closes.
CDevCtlCalls s_calls;
}

CWirelessApp::CWirelessApp() : CWinApp(L"Wireless") {}

BOOL CWirelessApp::InitInstance()
{
    // A second copy would switch the same radios under the first one's feet.
    if (!m_instance.Claim(L"SV2_Wireless")) return FALSE;

    SHInitExtraControls();
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    // Scripts and the launcher's shortcuts switch a radio this way: no
    // window, no rotation, no message, whatever the words say.
    if (m_lpCmdLine != nullptr && m_lpCmdLine[0] != L'\0') {
        CommandFields fields;
        if (WirelessCommandLine(m_lpCmdLine, fields)) RunWirelessCommand(fields, s_calls);
        return FALSE;
    }

    LoadLanguageIni();
    const int nNarrow = DISP_GetNarrowScreenAngle();
    if (DISP_GetCurrScreenAngle() != nNarrow) DISP_RotateScreen(nNarrow);

    RegisterWirelessResources();
    CWirelessDlg dlg(s_calls);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CWirelessApp::ExitInstance()
{
    m_instance.Release();
    delete g_pLangIni;
    g_pLangIni = nullptr;
    return CWinApp::ExitInstance();
}
