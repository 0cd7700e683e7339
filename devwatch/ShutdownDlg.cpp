#include "ShutdownDlg.h"

#include "Resources.h"
#include "UtilBase.h"
#include "core/Sync.h"
#include "ui/CommCtrl.h"

namespace {
constexpr UINT_PTR SHUTDOWN_TIMER = 100;
constexpr UINT_PTR CHECK_USB_TIMER = 101;
constexpr int PROGRESS_FULL = 50;

// The close sequence writes into the dialog from its worker thread through
// window messages, which the dialog's own thread handles.
class CDialogView final : public IShutdownView
{
public:
    explicit CDialogView(HWND hDlg) : m_hDlg(hDlg) {}
    void SetText(const WCHAR* pszText) override { SetDlgItemText(m_hDlg, IDC_MSG_TEXT, pszText); }
    void SetProgress(int nPosition) override
    {
        SendDlgItemMessage(m_hDlg, IDC_SHUTDOWN_PROGRESS, PBM_SETPOS, WPARAM(nPosition), 0);
    }

private:
    HWND m_hDlg;
};
}

BEGIN_MESSAGE_MAP(CShutdownDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_SHUTDOWN_OK, &CShutdownDlg::OnShutdown)
END_MESSAGE_MAP()

CShutdownDlg::CShutdownDlg(const ShutdownCalls& calls, bool (*pfnIsUsbPlugged)(), CWnd* pParent)
    : CColorBkDialog(IDD_SHUTDOWN, pParent), m_calls(calls), m_pfnIsUsbPlugged(pfnIsUsbPlugged)
{
    RegisterDevWatchResources();
    // Its section key, should its texts ever be translated; none are today.
    SetDlgNameKey(L"ShutDownDlg");
}

CShutdownDlg::~CShutdownDlg()
{
    // The terminal switches off at the end of the sequence; a dialog freed
    // before that waits for its worker, which only sends to a window that
    // is gone by then.
    if (m_hWorker) {
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
    }
}

BOOL CShutdownDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetBkColor(0x3C3C3C);
    SetFrameColor(0x5050C8);
    SetTextColor(0xE6E6E6);
    CreateBigFont(2, TRUE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;

    m_btnOk.SubclassDlgItem(IDC_SHUTDOWN_OK, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    m_progress.SubclassDlgItem(IDC_SHUTDOWN_PROGRESS, this);
    m_progress.SetRange(0, short(PROGRESS_FULL));
    m_progress.SetPos(PROGRESS_FULL);
    for (UINT nId : {UINT(IDC_MSG_TEXT), UINT(IDC_SHUTDOWN_OK), UINT(IDCANCEL)})
        if (CWnd* pControl = GetDlgItem(nId)) pControl->SetFont(&m_fontBig);

    ApplyUsbState(m_pfnIsUsbPlugged() ? 1 : 0);
    SetTimer(SHUTDOWN_TIMER, 100, nullptr);
    return TRUE;
}

void CShutdownDlg::ApplyUsbState(int nPlugged)
{
    // Switching off with the PC cable in would cut a transfer short.
    SetDlgItemText(IDC_MSG_TEXT, nPlugged ? L"Remove USB cab before shutdown!" : L"Sure to shutdown?");
    m_btnOk.EnableWindow(nPlugged ? FALSE : TRUE);
    m_nUsbState = nPlugged;
}

BOOL CShutdownDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and Break never close the dialog: only its buttons do.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CShutdownDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == SHUTDOWN_TIMER) {
        RetailMsg(L"CShutdownDlg::OnTimer:SHUTDOWN_TIMER............");
        KillTimer(SHUTDOWN_TIMER);
        SetTimer(CHECK_USB_TIMER, 500, nullptr);
    } else if (nIdEvent == CHECK_USB_TIMER) {
        RetailMsg(L"CShutdownDlg::OnTimer::CHECK_USB...............OK");
        const int nPlugged = m_pfnIsUsbPlugged() ? 1 : 0;
        if (nPlugged != m_nUsbState) ApplyUsbState(nPlugged);
    }
    CColorBkDialog::OnTimer(nIdEvent);
}

void CShutdownDlg::OnDestroy()
{
    CColorBkDialog::OnDestroy();
    RetailMsg(L"CShutdownDlg::OnDestroy...............OK");
    KillTimer(CHECK_USB_TIMER);
}

// The service closes the dialog with WM_CLOSE when it stops, also while the
// close sequence runs with Cancel disabled, when a dialog's default handling
// would ignore it.
void CShutdownDlg::OnClose() { EndDialog(IDCANCEL); }

void CShutdownDlg::OnShutdown()
{
    if (m_hWorker) return;
    SetDlgItemText(IDC_MSG_TEXT, L"Saving information...");
    m_progress.ShowWindow(SW_SHOW);
    m_btnOk.EnableWindow(FALSE);
    m_btnCancel.EnableWindow(FALSE);
    m_hWorkerView = m_hWnd;
    m_hWorker = CreateThread(nullptr, 0, CloseSequenceThread, this, 0, nullptr);
}

DWORD CShutdownDlg::CloseSequenceThread(void* pParameter)
{
    const CShutdownDlg& dlg = *static_cast<const CShutdownDlg*>(pParameter);
    CDialogView view(dlg.m_hWorkerView);
    RunCloseSequence(dlg.m_calls, view);
    return 0;
}
