// The card reader demonstration.
#include "MagCardDlg.h"

#include <initializer_list>

#include "DemosSkin.h"
#include "Resources.h"
#include "SoftKeys.h"
#include "core/Clock.h"

namespace {
constexpr UINT_PTR TIMER_POLL = 99;
constexpr UINT POLL_MS = 500;
// A reader that has not opened after this long, or after this many tries of
// the timer, is reported as an error; the timer keeps trying all the same,
// and the error stays up rather than flickering back to "Open ...".
constexpr DWORD OPEN_GRACE_MS = 5999;
constexpr int MAGNETIC_FAILED_OPENS = 6;
constexpr int SWIPE_CHARS = 1024;
constexpr int CARD_MAGNETIC_STRIPE = 1;
}

BEGIN_MESSAGE_MAP(CMagCardDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_KEYBOARD, &CMagCardDlg::OnKeyboard)
    ON_BN_CLICKED(IDC_BATCH, &CMagCardDlg::OnBatch)
    ON_EN_SETFOCUS(IDC_BATCH_LENGTH, &CMagCardDlg::OnFieldFocus)
    ON_EN_SETFOCUS(IDC_WRITE_TEXT, &CMagCardDlg::OnFieldFocus)
    ON_EN_SETFOCUS(IDC_READ_LENGTH, &CMagCardDlg::OnFieldFocus)
END_MESSAGE_MAP()

CMagCardDlg::CMagCardDlg(CDemosCalls& calls, Mode mode, CWnd* pParent)
    : CColorBkDialog(IDD_MAGCARD_DIALOG, pParent), m_calls(calls), m_mode(mode)
{
}

BOOL CMagCardDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    ApplyDemosSkin(*this);
    CreateSmallFont(1, FALSE);
    UseBigFont(*this, {IDC_TITLE, IDC_KEYBOARD, IDC_WRITE, IDC_BATCH, IDOK});
    if (CWnd* pStatus = GetDlgItem(IDC_STATUS)) pStatus->SetFont(&m_fontSmall);
    m_dwOpenedAt = GetTickCount();

    // FIXME: only the magnetic-stripe mode, the one the launcher opens, reads
    // its reader; the contact and contactless modes show their titles only.
    static const wchar_t* const TITLES[] = {L"Mag Swipe", L"RF Card", L"IC Card"};
    SetDlgItemText(IDC_TITLE, TranslateText(TITLES[m_mode]));
    if (m_mode == MODE_MAGNETIC) {
        EnableControls({IDC_KEYBOARD, IDC_WRITE, IDC_WRITE_TEXT}, FALSE);
        if (m_hReader != -1) m_calls.CardClose(m_hReader);
        m_hReader = m_calls.CardOpen(CARD_MAGNETIC_STRIPE);
        SetDlgItemText(IDC_STATUS, m_hReader == -1 ? TranslateText(L"Open ...") : CString());
        SetDlgItemText(IDC_BATCH_LENGTH, L"128");
        if (CWnd* pBatch = GetDlgItem(IDC_BATCH)) pBatch->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_READ_DATA, L"");
        SetDlgItemText(IDC_READ_LENGTH, L"1024");
        EnableControls({IDC_READ_LENGTH}, FALSE);
    }

    LOGFONT lf{};
    if (CFont* pFont = GetFont(); pFont && pFont->m_hObject) pFont->GetLogFont(&lf);
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 4 : lf.lfHeight + 4;
    lf.lfWeight = FW_BOLD;
    m_fontKeyboard.CreateFontIndirect(&lf);
    KEY_SetTextFont(&m_fontKeyboard);
    const RECT rcKeyboard{0, 190, 240, 320};
    KEY_CreateKeyboard(1, this, &rcKeyboard, TRUE, 0);
    KEY_SetReceiveWindow(this);
    KEY_SetKeyboardMode(2);
    SetTimer(TIMER_POLL, POLL_MS, nullptr);
    return TRUE;
}

void CMagCardDlg::EnableControls(std::initializer_list<int> ids, BOOL bEnable)
{
    for (int nId : ids)
        if (CWnd* pControl = GetDlgItem(nId)) pControl->EnableWindow(bEnable);
}

void CMagCardDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_POLL) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    if (m_mode == MODE_MAGNETIC) PollMagnetic();
}

void CMagCardDlg::PollMagnetic()
{
    if (m_hReader == -1) {
        m_hReader = m_calls.CardOpen(CARD_MAGNETIC_STRIPE);
        if (m_hReader == -1) {
            ++m_nFailedOpens;
            const bool bGaveUp =
                GetTickCount() - m_dwOpenedAt > OPEN_GRACE_MS || m_nFailedOpens >= MAGNETIC_FAILED_OPENS;
            SetDlgItemText(IDC_STATUS, TranslateText(bGaveUp ? L"Open Error" : L"Open ..."));
            EnableControls({IDC_KEYBOARD, IDC_BATCH, IDC_READ_LENGTH}, FALSE);
            return;
        }
        SetDlgItemText(IDC_STATUS, TranslateText(L"Open OK"));
        EnableControls({IDC_KEYBOARD, IDC_BATCH, IDC_READ_LENGTH}, TRUE);
    }
    WCHAR szText[SWIPE_CHARS + 1] = {};   // one past the reader's count: always terminated
    const int nRead = m_calls.CardReadSwapString(m_hReader, szText, SWIPE_CHARS);
    if (nRead == 0) {
        SetDlgItemText(IDC_STATUS, TranslateText(L"No Data"));
        return;
    }
    CString status;
    status.Format(L"Read Length =%d", nRead);
    SetDlgItemText(IDC_STATUS, status);
    SetDlgItemText(IDC_READ_DATA, szText);
}

void CMagCardDlg::OnKeyboard() { KEY_ShowKeyboard(!KEY_IsKeyboardVisible()); }

void CMagCardDlg::OnFieldFocus()
{
    if (!KEY_IsKeyboardVisible()) KEY_ShowKeyboard(TRUE);
}

void CMagCardDlg::OnBatch()
{
    const BOOL bBatch = IsDlgButtonChecked(IDC_BATCH) == BST_CHECKED;
    EnableControls({IDC_BATCH_LENGTH}, bBatch);
    EnableControls({IDC_WRITE_TEXT}, !bBatch);
}

void CMagCardDlg::OnDestroy()
{
    KillTimer(TIMER_POLL);
    if (m_hReader != -1) {
        m_calls.CardClose(m_hReader);
        m_hReader = -1;
    }
    KEY_CloseKeyboard();
    m_fontKeyboard.DeleteObject();
    CColorBkDialog::OnDestroy();
}
