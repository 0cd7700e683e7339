// The USB / network mode switch.
#include "UsbNetDlg.h"

#include "DemosSkin.h"
#include "PicDriver.h"
#include "Resources.h"
#include "core/Clock.h"

namespace {
constexpr int ATTEMPTS = 3;
// The driver needs the port off for a moment around each change.
constexpr DWORD SETTLE_MS = 100;
}

BEGIN_MESSAGE_MAP(CUSBNetDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_USE_USB, &CUSBNetDlg::OnUseUsb)
    ON_BN_CLICKED(IDC_USE_NET, &CUSBNetDlg::OnUseNet)
    ON_BN_CLICKED(IDC_HIDDEN_USB, &CUSBNetDlg::OnUseUsb)
    ON_BN_CLICKED(IDC_HIDDEN_NET, &CUSBNetDlg::OnUseNet)
END_MESSAGE_MAP()

CUSBNetDlg::CUSBNetDlg(CWnd* pParent) : CColorBkDialog(IDD_USBNET_DIALOG, pParent) {}

BOOL CUSBNetDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    ApplyDemosSkin(*this, 5);
    UseBigFont(*this, {IDC_USE_USB, IDC_USE_NET, IDOK, IDC_STATUS});

    m_nMode = PicQueryNet(ATTEMPTS);
    CheckDlgButton(m_nMode == 1 ? IDC_USE_NET : IDC_USE_USB, BST_CHECKED);
    ShowMode();
    return TRUE;
}

void CUSBNetDlg::ShowMode()
{
    SetDlgItemText(IDC_STATUS, TranslateText(m_nMode == 1 ? L"Current State: NET" : L"Current State: USB"));
}

void CUSBNetDlg::OnUseUsb()
{
    // The whole off, choose, on sequence runs even when USB is already on:
    // it is also how a stuck port is brought back.
    CheckDlgButton(IDC_USE_NET, BST_UNCHECKED);
    GetDlgItem(IDC_USE_NET)->EnableWindow(FALSE);
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    PicSetFlag(PIC_POWER, FALSE, ATTEMPTS);
    Sleep(SETTLE_MS);
    m_nMode = 0;
    PicSetFlag(PIC_CHOOSE_MODE, FALSE, ATTEMPTS);
    Sleep(SETTLE_MS);
    PicSetFlag(PIC_POWER, TRUE, ATTEMPTS);
    GetDlgItem(IDC_USE_NET)->EnableWindow(TRUE);
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    ShowMode();
}

void CUSBNetDlg::OnUseNet()
{
    CheckDlgButton(IDC_USE_USB, BST_UNCHECKED);
    GetDlgItem(IDOK)->EnableWindow(FALSE);
    GetDlgItem(IDC_USE_USB)->EnableWindow(FALSE);
    PicSetFlag(PIC_POWER, FALSE, ATTEMPTS);
    Sleep(SETTLE_MS);
    m_nMode = 1;
    PicSetFlag(PIC_CHOOSE_MODE, TRUE, ATTEMPTS);
    Sleep(SETTLE_MS);
    PicSetFlag(PIC_POWER, TRUE, ATTEMPTS);
    GetDlgItem(IDC_USE_USB)->EnableWindow(TRUE);
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    ShowMode();
}
