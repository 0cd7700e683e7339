/*
 * Shows which mode a USB connection brought, by polling the injected calls every 800 ms.
 * ActiveSync or LAN mode is shown for one tick, after which the dialog sends itself WM_CLOSE. When
 * neither is reported for just over six seconds, it shows the U disk lock text and stays open
 * until it is closed or a later mode appears.
 */
#include "UDiskMsgDlg.h"

#include "Resources.h"
#include "UtilBase.h"

namespace {
constexpr UINT_PTR MODE_TIMER = 100;
constexpr int MODE_TIMER_MS = 800;
// With 800 ms ticks the count passes this on the eighth tick, 6400 ms after the dialog opens.
constexpr int UDISK_DECIDED_MS = 5999;
}

BEGIN_MESSAGE_MAP(CUDiskMsgDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CUDiskMsgDlg::CUDiskMsgDlg(const UsbModeCalls& calls, CWnd* pParent)
    : CColorBkDialog(IDD_UDISK_MSG, pParent), m_calls(calls)
{
    RegisterDevWatchResources();
}

BOOL CUDiskMsgDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetBkColor(0x000000);
    SetTextColor(0x00E600);
    CreateBigFont(3, TRUE);
    m_bTransparentStatic = TRUE;
    if (CWnd* pText = GetDlgItem(IDC_MSG_TEXT)) pText->SetFont(&m_fontBig);
    // These are reset on each open, so the same object can be shown again.
    m_mode = MODE_UNDECIDED;
    m_bCloseRequest = FALSE;
    m_nElapsedMs = 0;
    SetTimer(MODE_TIMER, MODE_TIMER_MS, nullptr);
    RetailMsg(L"CUDiskMsgDlg::OnInitDialog......");
    return TRUE;
}

BOOL CUDiskMsgDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and Break never close it: the monitor does.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CUDiskMsgDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == MODE_TIMER) {
        // A mode that was shown stays one tick, then the dialog goes.
        if (m_bCloseRequest) {
            SendMessage(WM_CLOSE);
            return;
        }
        // ActiveSync is tested first and wins when both calls answer 1; any other answer counts as
        // no.
        if (m_calls.pfnIsInActiveSyncMode() == 1 && m_mode != MODE_ACTIVESYNC) {
            m_bCloseRequest = TRUE;
            m_mode = MODE_ACTIVESYNC;
            SetDlgItemText(IDC_MSG_TEXT, L"ActiveSync Mode");
        } else if (m_calls.pfnIsInLANMode() == 1 && m_mode != MODE_LAN) {
            m_bCloseRequest = TRUE;
            m_mode = MODE_LAN;
            SetDlgItemText(IDC_MSG_TEXT, L"LAN Mode");
        } else if (m_mode != MODE_UDISK) {
            // Time counts only while neither mode is reported and the lock text is not yet shown.
            m_nElapsedMs += MODE_TIMER_MS;
            if (m_nElapsedMs > UDISK_DECIDED_MS) {
                m_mode = MODE_UDISK;
                m_nElapsedMs = 0;
                SetDlgItemText(IDC_MSG_TEXT, L"U Disk Mode. Locked !");
            }
        }
    }
    CColorBkDialog::OnTimer(nIdEvent);
}

void CUDiskMsgDlg::OnDestroy()
{
    m_bCloseRequest = FALSE;
    m_nElapsedMs = 0;
    KillTimer(MODE_TIMER);
    CColorBkDialog::OnDestroy();
}

// The dialog has no button, so WM_CLOSE (from the monitor or its own timer)
// ends it directly.
void CUDiskMsgDlg::OnClose() { EndDialog(IDCANCEL); }
