// The finger menu.
#include "FingerDlg.h"

#include "CameraCaptureDlg.h"
#include "CameraResources.h"
#include "DemosSkin.h"
#include "FingerCalibrateDlg.h"

// The hidden Bluetooth button is still mapped, so a WM_COMMAND posted for it reaches OnBluetooth.
BEGIN_MESSAGE_MAP(CFingerDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_MENU_CALIBRATE, &CFingerDlg::OnCalibrate)
    ON_BN_CLICKED(IDC_MENU_CAPTURE, &CFingerDlg::OnCapture)
    ON_BN_CLICKED(IDC_MENU_BLUETOOTH, &CFingerDlg::OnBluetooth)
END_MESSAGE_MAP()

CFingerDlg::CFingerDlg(CDemosCalls& calls, CWnd* pParent) : CColorBkDialog(IDD_FINGER_MENU, pParent), m_calls(calls) {}

BOOL CFingerDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    ApplyDemosSkin(*this);
    // The hidden Bluetooth button is left out of the big-font list.
    UseBigFont(*this, {IDC_MENU_TITLE, IDC_MENU_CALIBRATE, IDC_MENU_CAPTURE, IDOK});
    return TRUE;
}

void CFingerDlg::OnCalibrate()
{
    // Each handler runs its dialog modally with the menu as parent and passes on the same m_calls,
    // so the child uses the menu's camera calls and the menu waits until it closes.
    CFingerCalibrateDlg dlg(m_calls, this);
    dlg.DoModal();
}

void CFingerDlg::OnCapture()
{
    CFingerCameraDlg dlg(m_calls, this);
    dlg.DoModal();
}

void CFingerDlg::OnBluetooth() { RunFingerBtDialog(m_calls, this); }
