// The card reader demonstration.
#include "MagCardDlg.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <cwchar>
#include <string>

#include "DemosSkin.h"
#include "Resources.h"
#include "SoftKeys.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
// OnTimer polls only for this id and passes every other id to the base class.
constexpr UINT_PTR TIMER_POLL = 99;
constexpr UINT POLL_MS = 500;
// A reader that has not opened after this long, or after this many tries of
// the timer, is reported as an error; the timer keeps trying all the same,
// and the error stays up rather than flickering back to "Open ...".
constexpr DWORD OPEN_GRACE_MS = 5999;
// Each failed tick counts as one try. At 500 ms this count is reached after about 3 s, before the
// 5999 ms grace runs out; the port's 7 take about 3.5 s.
constexpr int MAGNETIC_FAILED_OPENS = 6;
// The count handed to the reader; the swipe buffer is one character longer.
constexpr int SWIPE_CHARS = 1024;
constexpr int CARD_MAGNETIC_STRIPE = 1;
constexpr int PORT_FAILED_OPENS = 7;
// Upper bound for the read length field, and the size of the per-tick buffer.
constexpr int PORT_READ_BYTES = 10240;
constexpr int BAUD_RATE = 9600;
// A batch beyond this is refused as the allocation failure it would be on
// the terminal.
constexpr int MAX_BATCH_BYTES = 1 << 20;

// A field's digits as a number; nothing or garbage is 0, and a huge number
// stays within int.
int NumberOf(const WCHAR* pszText)
{
    // wcstoll gives 0 when there are no digits. The clamp sends every negative to -1, which
    // callers reject, and caps huge values: "99999999999" becomes 1000000000.
    const long long nValue = std::wcstoll(pszText, nullptr, 10);
    return int(std::clamp<long long>(nValue, -1, 1'000'000'000));
}
}

BEGIN_MESSAGE_MAP(CMagCardDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_KEYBOARD, &CMagCardDlg::OnKeyboard)
    ON_BN_CLICKED(IDC_BATCH, &CMagCardDlg::OnBatch)
    ON_BN_CLICKED(IDC_WRITE, &CMagCardDlg::OnWrite)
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
    // The grace period is measured from the moment the dialog opens, not from each try.
    m_dwOpenedAt = GetTickCount();

    static const wchar_t* const TITLES[] = {L"Mag Swipe", L"RF Card", L"IC Card"};
    // TITLES is indexed by the Mode value, 0 to 2.
    SetDlgItemText(IDC_TITLE, TranslateText(TITLES[m_mode]));
    if (m_mode == MODE_MAGNETIC) {
        EnableControls({IDC_KEYBOARD, IDC_WRITE, IDC_WRITE_TEXT}, FALSE);
        // Closes any reader this object already holds before opening a new one.
        if (m_hReader != -1) m_calls.CardClose(m_hReader);
        m_hReader = m_calls.CardOpen(CARD_MAGNETIC_STRIPE);
        // An empty status means the reader opened at once. Otherwise the timer keeps retrying.
        SetDlgItemText(IDC_STATUS, m_hReader == -1 ? TranslateText(L"Open ...") : CString());
        SetDlgItemText(IDC_BATCH_LENGTH, L"128");
        // The magnetic reader has no batch write, and its read length is fixed at 1024.
        if (CWnd* pBatch = GetDlgItem(IDC_BATCH)) pBatch->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_READ_DATA, L"");
        SetDlgItemText(IDC_READ_LENGTH, L"1024");
        EnableControls({IDC_READ_LENGTH}, FALSE);
    } else {
        m_hReader = m_calls.ComOpen(PortName(), BAUD_RATE);
        SetDlgItemText(IDC_STATUS, m_hReader == -1 ? TranslateText(L"Open ...") : CString());
        SetDlgItemText(IDC_BATCH_LENGTH, L"1024");
        EnableControls({IDC_READ_LENGTH}, TRUE);
        // The contactless reader reads 2 bytes by default, the contact reader 1024.
        SetDlgItemText(IDC_READ_LENGTH, m_mode == MODE_CONTACTLESS ? L"2" : L"1024");
        SetDlgItemText(IDC_READ_DATA, L"");
        if (CWnd* pBatch = GetDlgItem(IDC_BATCH)) {
            pBatch->ShowWindow(SW_SHOW);
            pBatch->EnableWindow(TRUE);
        }
    }

    LOGFONT lf{};
    if (CFont* pFont = GetFont(); pFont && pFont->m_hObject) pFont->GetLogFont(&lf);
    // The dialog font's height grows by 4 in magnitude, and its sign (character height or cell
    // height) is kept: -12 gives -16, 12 gives 16. With no dialog font, 0 gives 4.
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 4 : lf.lfHeight + 4;
    lf.lfWeight = FW_BOLD;
    m_fontKeyboard.CreateFontIndirect(&lf);
    KEY_SetTextFont(&m_fontKeyboard);
    // The keyboard covers the bottom 130 pixels across the full 240-pixel width.
    const RECT rcKeyboard{0, 190, 240, 320};
    KEY_CreateKeyboard(1, this, &rcKeyboard, TRUE, 0);
    KEY_SetReceiveWindow(this);
    KEY_SetKeyboardMode(2);
    // Polling starts last, once the reader state and the keyboard exist.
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
    else PollPort();
}

// Every mode except contactless uses "ICC1:".
const WCHAR* CMagCardDlg::PortName() const { return m_mode == MODE_CONTACTLESS ? L"RFC1:" : L"ICC1:"; }

CString CMagCardDlg::OpenErrorText() const
{
    return m_mode == MODE_CONTACTLESS ? CString(L"Open Error") : CString(L"NO IC Card");
}

void CMagCardDlg::PollPort()
{
    // These controls stay disabled for as long as the port is closed.
    static constexpr std::initializer_list<int> PORT_CONTROLS = {IDC_KEYBOARD, IDC_WRITE, IDC_BATCH, IDC_WRITE_TEXT,
                                                                IDC_READ_LENGTH};
    if (m_hReader == -1) {
        m_hReader = m_calls.ComOpen(PortName(), BAUD_RATE);
        if (m_hReader == -1) {
            ++m_nFailedOpens;
            // The DWORD subtraction stays correct when the tick count wraps around.
            const bool bGaveUp = GetTickCount() - m_dwOpenedAt > OPEN_GRACE_MS || m_nFailedOpens >= PORT_FAILED_OPENS;
            SetDlgItemText(IDC_STATUS, TranslateText(bGaveUp ? OpenErrorText() : CString(L"Open ...")));
            EnableControls(PORT_CONTROLS, FALSE);
            return;
        }
        SetDlgItemText(IDC_STATUS, TranslateText(L"Open OK"));
        EnableControls(PORT_CONTROLS, TRUE);
    }
    WCHAR szLength[10] = {};
    GetDlgItemText(IDC_READ_LENGTH, szLength, 10);
    // A blank or invalid field reads 0 bytes; anything above 10240 is cut to 10240.
    const int nLength = std::clamp(NumberOf(szLength), 0, PORT_READ_BYTES);
    // A fresh zeroed buffer each tick, so no bytes from an earlier read remain past the new data.
    std::vector<BYTE> buffer(PORT_READ_BYTES + 1, 0);   // a terminator past the longest read
    const int nRead = m_calls.ComRead(m_hReader, buffer.data(), nLength);
    // Only -1 means no data. A 0 is reported as a read of length 0.
    if (nRead == -1) {
        SetDlgItemText(IDC_STATUS, TranslateText(L"No Data"));
        // The contact reader's port only sees a newly inserted card when it
        // is opened again.
        if (m_mode == MODE_CONTACT) {
            // The count restarts after each deliberate reopen. If the reopen fails, the next tick
            // takes the open path above.
            m_nFailedOpens = 0;
            m_calls.ComClose(m_hReader);
            m_hReader = m_calls.ComOpen(PortName(), BAUD_RATE);
        }
        return;
    }
    CString status;
    status.Format(L"Read Length = %d", nRead);
    SetDlgItemText(IDC_STATUS, status);
    // The text stops at the first zero byte or at nLength, whichever comes first. CString converts
    // the narrow text using the ANSI code page.
    const size_t cbText = std::min<size_t>(std::strlen(reinterpret_cast<const char*>(buffer.data())), size_t(nLength));
    SetDlgItemText(IDC_READ_DATA, CString(std::string(buffer.begin(), buffer.begin() + cbText).c_str()));
}

void CMagCardDlg::OnWrite()
{
    // Writing is not offered for the magnetic reader.
    if (m_mode == MODE_MAGNETIC) return;
    if (m_hReader == -1) {
        m_hReader = m_calls.ComOpen(PortName(), BAUD_RATE);
        SetDlgItemText(IDC_STATUS, TranslateText(m_hReader == -1 ? OpenErrorText() : CString(L"Open OK")));
    }
    std::vector<BYTE> bytes = WriteBytes();
    if (bytes.empty()) return;
    CString message;
    // The box shows whatever count ComWrite returns.
    message.Format(L"WriteLen=%d", m_calls.ComWrite(m_hReader, bytes.data(), int(bytes.size())));
    ::MessageBoxW(m_hWnd, message, L"Demos", MB_OK);
}

std::vector<BYTE> CMagCardDlg::WriteBytes()
{
    // The Batch check box picks the source: the generated batch, or the typed text.
    if (IsDlgButtonChecked(IDC_BATCH) == BST_CHECKED) {
        WCHAR szLength[10] = {};
        GetDlgItemText(IDC_BATCH_LENGTH, szLength, 10);
        const int nLength = NumberOf(szLength);
        if (nLength < 1) {
            ::MessageBoxW(m_hWnd, TranslateText(L"Input length of batch data(>10)"), L"Demos", MB_OK);
            return {};
        }
        if (nLength > MAX_BATCH_BYTES) {
            ::MessageBoxW(m_hWnd, TranslateText(L"Out of memory"), L"Demos", MB_OK);
            return {};
        }
        // For example, "128" gives 128 bytes: S, then 126 zeros, then E.
        return BatchBytes(nLength);
    }
    WCHAR szText[256] = {};
    // Up to 255 characters are read; TextBytes then keeps at most 127 of them.
    GetDlgItemText(IDC_WRITE_TEXT, szText, 256);
    if (szText[0] == L'\0') {
        ::MessageBoxW(m_hWnd, TranslateText(L"Input the text for write"), L"Demos", MB_OK);
        return {};
    }
    return TextBytes(szText);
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
    // A return of 0 means no card was swiped since the last tick.
    if (nRead == 0) {
        SetDlgItemText(IDC_STATUS, TranslateText(L"No Data"));
        return;
    }
    CString status;
    status.Format(L"Read Length =%d", nRead);
    SetDlgItemText(IDC_STATUS, status);
    SetDlgItemText(IDC_READ_DATA, szText);
}

// Lengths below 1 give nothing. 4 gives "S00E" and 2 gives "SE"; for 1 the E overwrites the S.
std::vector<BYTE> BatchBytes(int nLength)
{
    if (nLength < 1) return {};
    std::vector<BYTE> bytes(size_t(nLength), '0');
    bytes.front() = 'S';
    bytes.back() = 'E';   // a single byte is the end mark alone
    return bytes;
}

std::vector<BYTE> TextBytes(std::wstring_view text)
{
    // Longer texts are cut to 127 characters, as the reader's frame allows.
    if (text.size() > 127) text = text.substr(0, 127);
    char szAnsi[256] = {};
    const std::wstring source(text);
    // The length passed is the cut text's length. strlen below ends the bytes at the first zero of
    // the converted text.
    WStrToMStr(source.c_str(), int(source.size()), szAnsi, 255);   // the last byte stays a terminator
    return std::vector<BYTE>(szAnsi, szAnsi + std::strlen(szAnsi));
}

// The button toggles the keyboard; focusing a field only ever shows it.
void CMagCardDlg::OnKeyboard() { KEY_ShowKeyboard(!KEY_IsKeyboardVisible()); }

void CMagCardDlg::OnFieldFocus()
{
    if (!KEY_IsKeyboardVisible()) KEY_ShowKeyboard(TRUE);
}

void CMagCardDlg::OnBatch()
{
    // Exactly one of the batch length and the write text is editable. This matches the template,
    // where the batch length starts disabled.
    const BOOL bBatch = IsDlgButtonChecked(IDC_BATCH) == BST_CHECKED;
    EnableControls({IDC_BATCH_LENGTH}, bBatch);
    EnableControls({IDC_WRITE_TEXT}, !bBatch);
}

void CMagCardDlg::OnDestroy()
{
    // The timer goes first, so no poll runs against a reader that is being closed.
    KillTimer(TIMER_POLL);
    if (m_hReader != -1) {
        // The handle must be closed by the same family of call that opened it.
        if (m_mode == MODE_MAGNETIC) m_calls.CardClose(m_hReader);
        else m_calls.ComClose(m_hReader);
        m_hReader = -1;
    }
    KEY_CloseKeyboard();
    m_fontKeyboard.DeleteObject();
    CColorBkDialog::OnDestroy();
}
