// Start-up of the photo program.
#include "PhotoApp.h"

#include "CamHubCalls.h"
#include "PhotoDlg.h"
#include "Resources.h"
#include "core/SingleInstance.h"

CPhotoApp theApp;

CPhotoApp::CPhotoApp() : CWinApp(L"Photo") {}

BOOL CPhotoApp::InitInstance()
{
    // Two copies would fight over the face camera.
    if (!m_instance.Claim(L"SV2_PHOTO")) return FALSE;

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
    m_instance.Release();
    return CWinApp::ExitInstance();
}
