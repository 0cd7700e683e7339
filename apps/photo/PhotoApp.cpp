// Start-up of the photo program.
#include "PhotoApp.h"

#include "CamHubCalls.h"
#include "PhotoDlg.h"
#include "Resources.h"
#include "core/LastError.h"
#include "core/Sync.h"

CPhotoApp theApp;

CPhotoApp::CPhotoApp() : CWinApp(L"Photo") {}

BOOL CPhotoApp::InitInstance()
{
    // Two copies would fight over the face camera.
    m_hMutex = CreateMutex(nullptr, FALSE, L"SV2_PHOTO");
    if (m_hMutex == nullptr) return FALSE;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
        return FALSE;
    }

    SHInitExtraControls();
    SetRegistryKey(L"Local AppWizard-Generated Applications");

    // No language settings and no turning of the screen: the dialog keeps
    // its own texts and works at any angle.
    RegisterPhotoResources();
    CCamHubCalls calls;
    CPhotoDlg dlg(calls);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CPhotoApp::ExitInstance()
{
    if (m_hMutex != nullptr) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}
