// Start-up of the program and its command-line mode.
#include "WirelessApp.h"

#include "Commands.h"
#include "DevCtl.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "ui/CommCtrl.h"

CWirelessApp theApp;

CWirelessApp::CWirelessApp() : CWinApp(L"Wireless") {}

BOOL CWirelessApp::InitInstance()
{
    // A second copy would switch the same radios under the first one's feet.
    m_hMutex = CreateMutex(nullptr, FALSE, L"SV2_Wireless");
    if (m_hMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;

    InitCommonControls();
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    // Scripts and the launcher's shortcuts switch a radio this way: no
    // window, no rotation, no message, whatever the words say.
    if (m_lpCmdLine != nullptr && m_lpCmdLine[0] != L'\0') {
        CommandFields fields;
        if (WirelessCommandLine(m_lpCmdLine, fields)) {
            CDevCtlCalls calls;
            RunWirelessCommand(fields, calls);
        }
        return FALSE;
    }

    const int nNarrow = DISP_GetNarrowScreenAngle();
    if (DISP_GetCurrScreenAngle() != nNarrow) DISP_RotateScreen(nNarrow);
    // FIXME: the main dialog joins once the skinned dialog base is in.
    return FALSE;
}

int CWirelessApp::ExitInstance()
{
    if (m_hMutex != nullptr) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}
