// The card reader tests.
#include "CardDlgs.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "DeviceResources.h"
#include "SmartCardDlg.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Strings.h"

namespace {
// The one timer id each card dialog uses; OnTimer ignores any other id.
constexpr UINT_PTR TIMER_CARD = 100;
constexpr UINT SWIPE_PERIOD_MS = 1000;
constexpr UINT CONTACTLESS_PERIOD_MS = 1000;
constexpr UINT CONTACT_PERIOD_MS = 2000;
constexpr DWORD PRESENCE_SETTLE_MS = 100;
constexpr int CARD_MAGNETIC = 1, CARD_CONTACT = 2, CARD_CONTACTLESS = 3;
constexpr int SWIPE_CHARS = 1024;
// Swipe text is cut to 127 characters before conversion into a 129-byte array; chip text likewise
// to 255 characters into 256 bytes.
constexpr int SWIPE_WRITE_CHARS = 127, SWIPE_WRITE_BYTES = 129;
constexpr int CHIP_WRITE_CHARS = 255, CHIP_WRITE_BYTES = 256;
// Upper bound for a chip read; m_buffer holds one byte more, so even a full read is followed by a
// zero.
constexpr int MAX_READ_LENGTH = 10240;
// LengthOf reads at most nine digits, so the largest value, 999999999, still fits an int.
constexpr int LENGTH_DIGITS = 9;
const WCHAR* const SAMPLE_TEXT = L"1234567890ABCDEFGHIJKL!@#$%^&*";
const WCHAR* const SWIPE_FILE_FORMAT = L"%s/swapcard.txt";
const WCHAR* const CHECK_FOLDER = L"/Storage Card/SentravoData/Check";
const RECT KEYBOARD_RECT = {1, 190, 240, 320};
constexpr int KEYBOARD_QWERTY = 1, KEYBOARD_DIGITS = 2;

void Box(HWND hOwner, const WCHAR* pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }

CString TextOf(const CWnd& dlg, UINT nId)
{
    CString text;
    dlg.GetDlgItemText(int(nId), text);
    return text;
}

// Narrow bytes as the terminal shows them, up to the first zero.
CString NarrowText(const BYTE* pBytes, size_t cbBytes)
{
    // strnlen stops at the first zero or at cbBytes, whichever comes first; the bytes kept are
    // then read as UTF-8.
    const std::string text(reinterpret_cast<const char*>(pBytes), strnlen(reinterpret_cast<const char*>(pBytes), cbBytes));
    return CString(WideFromUtf8(text).c_str());
}
}

// Throws std::bad_alloc when the string can't be allocated, which OnWrite catches. Examples: 4
// gives "S00E", 2 gives "SE", 0 or less gives "".
std::string BatchText(int nLength)
{
    if (nLength < 1) return {};
    if (nLength == 1) return "E";
    return "S" + std::string(size_t(nLength - 2), '0') + "E";
}

int LengthOf(const CString& text)
{
    // Text after the ninth character is ignored and wcstol stops at the first non-digit: "1024abc"
    // gives 1024, "abc" gives 0, and "12345678901" is read as 123456789.
    const std::wstring digits(static_cast<LPCTSTR>(text.Left(LENGTH_DIGITS)));
    return int(std::wcstol(digits.c_str(), nullptr, 10));
}

// ---- Card test menu ----

BEGIN_MESSAGE_MAP(CMagcardMainDlg, CDialog)
    ON_BN_CLICKED(IDC_CARD_SWIPE, &CMagcardMainDlg::OnSwipeCard)
    ON_BN_CLICKED(IDC_CARD_CONTACTLESS, &CMagcardMainDlg::OnContactlessCard)
    ON_BN_CLICKED(IDC_CARD_IC, &CMagcardMainDlg::OnIcCard)
    ON_BN_CLICKED(IDC_CARD_SMART, &CMagcardMainDlg::OnSmartCard)
    ON_BN_CLICKED(IDC_CARD_FREQ_UP, &CMagcardMainDlg::OnFreqUp)
    ON_BN_CLICKED(IDC_CARD_FREQ_DOWN, &CMagcardMainDlg::OnFreqDown)
END_MESSAGE_MAP()

CMagcardMainDlg::CMagcardMainDlg(CDeviceProbeCalls& calls, CWnd* pParent)
    : CDialog(IDD_MAGCARD_MAIN, pParent), m_calls(calls)
{
}

// Returns true, after telling the user, when the current model is not in the list; a false return
// lets the caller open its test.
bool CMagcardMainDlg::Refuse(std::initializer_list<int> models)
{
    const int nModel = m_calls.GetModel();
    if (std::find(models.begin(), models.end(), nModel) != models.end()) return false;
    Box(m_hWnd, L"Device does not support");
    return true;
}

void CMagcardMainDlg::OnSwipeCard()
{
    if (Refuse({1, 2, 5})) return;
    CSwipeCardDlg dlg(m_calls, this);
    dlg.DoModal();
}

void CMagcardMainDlg::OnContactlessCard()
{
    if (Refuse({5, 20})) return;
    // A failed power-on is only reported; the contactless test opens anyway.
    if (m_calls.SetPowerStateOn() != 0) Box(m_hWnd, L"PowerState failed");
    CContactlessCardDlg dlg(m_calls, this);
    dlg.DoModal();
}

void CMagcardMainDlg::OnIcCard()
{
    if (Refuse({5})) return;
    CICCardDlg dlg(m_calls, this);
    dlg.DoModal();
}

void CMagcardMainDlg::OnSmartCard()
{
    if (Refuse({5})) return;
    CSmartCardDlg dlg(m_calls, this);
    // The smart card context must exist before the dialog runs; without it the test is not shown.
    if (!dlg.InitContext()) {
        Box(m_hWnd, L"SmartCard context initialize failed");
        return;
    }
    dlg.DoModal();
}

void CMagcardMainDlg::OnFreqUp()
{
    // A second Up press while the driver is open does nothing; Down must close it first.
    if (m_hFrequency != INVALID_HANDLE_VALUE) return;
    m_hFrequency = m_calls.OpenFrequencyDriver();
    if (m_hFrequency == INVALID_HANDLE_VALUE) Box(m_hWnd, L"Adjuest Frequency failed");
}

void CMagcardMainDlg::OnFreqDown()
{
    if (m_hFrequency == INVALID_HANDLE_VALUE) return;
    m_calls.CloseFrequencyDriver(m_hFrequency);
    m_hFrequency = INVALID_HANDLE_VALUE;
}

// ---- Magnetic stripe ----

BEGIN_MESSAGE_MAP(CSwipeCardDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_CARD_WRITE, &CSwipeCardDlg::OnWrite)
    ON_BN_CLICKED(IDC_CARD_CLEAR, &CSwipeCardDlg::OnClear)
    ON_BN_CLICKED(IDC_CARD_SAVE, &CSwipeCardDlg::OnSave)
    ON_BN_CLICKED(IDC_CARD_OK, &CSwipeCardDlg::OnEnd)
    ON_BN_CLICKED(IDC_CARD_EXIT, &CSwipeCardDlg::OnEnd)
END_MESSAGE_MAP()

CSwipeCardDlg::CSwipeCardDlg(CDeviceProbeCalls& calls, CWnd* pParent) : CDialog(IDD_SWIPECARD, pParent), m_calls(calls)
{
}

BOOL CSwipeCardDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A failed open disables OK but keeps Exit, and the timer still starts; OnTimer then returns
    // at once on the -1 handle.
    m_hReader = m_calls.CardOpen(CARD_MAGNETIC);
    if (m_hReader == -1) {
        Box(m_hWnd, L"Open Error.");
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_OK), FALSE);
    }
    SetTimer(TIMER_CARD, SWIPE_PERIOD_MS, nullptr);
    return TRUE;
}

void CSwipeCardDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CARD || m_hReader == -1) return;
    // One more than the reader may fill: the text always ends.
    std::vector<WCHAR> text(SWIPE_CHARS + 1, 0);
    const int nCount = m_calls.CardReadSwapString(m_hReader, text.data(), SWIPE_CHARS);
    if (nCount <= 0) return;
    // The CString takes at most SWIPE_CHARS characters even if the reported count is larger.
    const CString swipe(text.data(), std::min(nCount, SWIPE_CHARS));
    // The saved log keeps every swipe, each followed by CRLF, while the field shows only the
    // latest one.
    m_strRead += swipe;
    SetDlgItemText(IDC_CARD_READ_TEXT, swipe);
    m_strRead += L"\r\n";
}

void CSwipeCardDlg::OnWrite()
{
    if (m_hReader == -1) return;
    const CString text = TextOf(*this, IDC_CARD_WRITE_TEXT).Left(SWIPE_WRITE_CHARS);
    char bytes[SWIPE_WRITE_BYTES] = {};
    const int cbBytes = WStrToMStr(text, text.GetLength(), bytes, SWIPE_WRITE_BYTES);
    m_calls.CardWrite(m_hReader, reinterpret_cast<const BYTE*>(bytes), cbBytes);
}

void CSwipeCardDlg::OnClear()
{
    SetDlgItemText(IDC_CARD_READ_TEXT, L"");
    m_strRead.Empty();
}

void CSwipeCardDlg::OnSave()
{
    // With no swipe since the last clear there is nothing to save, and no message is shown.
    if (m_strRead.IsEmpty()) return;
    CString path;
    path.Format(SWIPE_FILE_FORMAT, CHECK_FOLDER);
    // CREATE_ALWAYS replaces an earlier file; if the Check folder doesn't exist the open fails and
    // "File Error" is shown.
    HANDLE hFile = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        Box(m_hWnd, L"File Error");
        return;
    }
    const std::vector<BYTE> bytes = Utf16LeFromWide(static_cast<LPCTSTR>(m_strRead));
    DWORD cbWritten = 0;
    const BOOL bWritten = ::WriteFile(hFile, bytes.data(), DWORD(bytes.size()), &cbWritten, nullptr);
    CloseHandle(hFile);
    // Success needs every byte of the UTF-16LE text written, not just a true return.
    Box(m_hWnd, bWritten && cbWritten == bytes.size() ? L"Save OK" : L"File Error");
}

void CSwipeCardDlg::OnDestroy()
{
    // The timer is killed before the reader is closed, so no tick can run on a closed handle.
    KillTimer(TIMER_CARD);
    if (m_hReader != -1) m_calls.CardClose(m_hReader);
    m_hReader = -1;
    CDialog::OnDestroy();
}

void CSwipeCardDlg::OnEnd() { EndDialog(IDOK); }

// ---- Contactless and contact chip cards ----

BEGIN_MESSAGE_MAP(CChipCardDlg, CDialog)
    ON_EN_SETFOCUS(IDC_CARD_WRITE_TEXT, &CChipCardDlg::OnShowKeyboard)
    ON_EN_SETFOCUS(IDC_CARD_BATCH_LENGTH, &CChipCardDlg::OnShowKeyboard)
    ON_EN_SETFOCUS(IDC_CARD_READ_LENGTH, &CChipCardDlg::OnShowKeyboard)
    ON_BN_CLICKED(IDC_CARD_KEYBOARD, &CChipCardDlg::OnShowKeyboard)
    ON_EN_KILLFOCUS(IDC_CARD_READ_LENGTH, &CChipCardDlg::OnReadLengthLeft)
    ON_BN_CLICKED(IDC_CARD_BATCH, &CChipCardDlg::OnBatch)
    ON_BN_CLICKED(IDC_CARD_WRITE, &CChipCardDlg::OnWrite)
    ON_BN_CLICKED(IDC_CARD_READ, &CChipCardDlg::OnRead)
    ON_BN_CLICKED(IDC_CARD_AUTO_READ, &CChipCardDlg::OnAutoRead)
    ON_BN_CLICKED(IDC_CARD_CLEAR, &CChipCardDlg::OnClear)
    ON_BN_CLICKED(IDC_CARD_OK, &CChipCardDlg::OnEnd)
    ON_BN_CLICKED(IDC_CARD_EXIT, &CChipCardDlg::OnEnd)
    ON_BN_CLICKED(IDC_CARD_FREQUENCY, &CChipCardDlg::OnNothing)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CChipCardDlg::CChipCardDlg(UINT nIdTemplate, bool bContact, CDeviceProbeCalls& calls, CWnd* pParent)
    : CDialog(nIdTemplate, pParent), m_bContact(bContact), m_calls(calls), m_buffer(MAX_READ_LENGTH + 1, 0)
{
}

CContactlessCardDlg::CContactlessCardDlg(CDeviceProbeCalls& calls, CWnd* pParent)
    : CChipCardDlg(IDD_CONTACTLESS, false, calls, pParent)
{
}

CICCardDlg::CICCardDlg(CDeviceProbeCalls& calls, CWnd* pParent) : CChipCardDlg(IDD_ICCARD, true, calls, pParent) {}

// Also called by ContactTick to reopen the reader after a card was lost; the status shows whether
// the open succeeded.
void CChipCardDlg::OpenContactReader()
{
    m_hReader = m_calls.CardOpen(CARD_CONTACT);
    SetDlgItemText(IDC_CARD_STATUS, m_hReader != -1 ? L"Ready" : L"NO IC Card");
}

BOOL CChipCardDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_bContact) {
        OpenContactReader();
    } else {
        // The contactless reader is opened once; unlike the contact one it isn't reopened after a
        // failure.
        m_hReader = m_calls.CardOpen(CARD_CONTACTLESS);
        if (m_hReader == -1) SetDlgItemText(IDC_CARD_STATUS, L"Open Error");
    }
    SetDlgItemText(IDC_CARD_BATCH_LENGTH, L"1024");
    // Matches m_nReadLength's initial 30; the field is read back only when it loses focus.
    SetDlgItemText(IDC_CARD_READ_LENGTH, L"30");
    SetDlgItemText(IDC_CARD_WRITE_TEXT, SAMPLE_TEXT);

    LOGFONT lf{};
    if (CFont* pFont = GetFont()) pFont->GetLogFont(&lf);
    // A negative height is a character height, so growing means going more negative: -11 becomes
    // -15, 16 becomes 20. With no dialog font the zeroed LOGFONT gives 4.
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 4 : lf.lfHeight + 4;
    lf.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&lf);
    m_calls.KeySetTextFont(&m_fontBold);
    // The keyboard is created in QWERTY layout, sends its keys to this dialog, and then starts in
    // digit mode.
    m_calls.KeyCreateKeyboard(KEYBOARD_QWERTY, this, &KEYBOARD_RECT, TRUE);
    m_calls.KeySetReceiveWindow(this);
    m_calls.KeySetKeyboardMode(KEYBOARD_DIGITS);
    // Only the contact test polls from the start, to track card presence; the contactless timer
    // runs only while auto read is checked.
    if (m_bContact) SetTimer(TIMER_CARD, CONTACT_PERIOD_MS, nullptr);
    return TRUE;
}

void CChipCardDlg::OnShowKeyboard()
{
    if (!m_calls.KeyIsKeyboardVisible()) m_calls.KeyShowKeyboard(TRUE);
}

void CChipCardDlg::OnReadLengthLeft()
{
    // A negative length reads nothing rather than handing the reader a
    // negative count.
    m_nReadLength = std::clamp(LengthOf(TextOf(*this, IDC_CARD_READ_LENGTH)), 0, MAX_READ_LENGTH);
}

void CChipCardDlg::OnBatch()
{
    // Batch mode and typed text exclude each other: only the input for the chosen mode is enabled.
    const BOOL bBatch = IsDlgButtonChecked(IDC_CARD_BATCH) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_WRITE_TEXT), !bBatch);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_BATCH_LENGTH), bBatch);
}

void CChipCardDlg::OnWrite()
{
    if (m_hReader == -1) return;
    std::string bytes;
    if (IsDlgButtonChecked(IDC_CARD_BATCH) == BST_CHECKED) {
        const int nLength = LengthOf(TextOf(*this, IDC_CARD_BATCH_LENGTH));
        if (nLength < 1) {
            Box(m_hWnd, L"Input length of batch data(>10)");
            return;
        }
        try {
            // Lengths up to 999999999 are accepted, so the allocation can fail; that case is
            // reported instead of thrown on.
            bytes = BatchText(nLength);
        } catch (const std::bad_alloc&) {
            Box(m_hWnd, L"Out of memeory");
            return;
        }
    } else {
        const CString text = TextOf(*this, IDC_CARD_WRITE_TEXT);
        if (text.IsEmpty()) {
            Box(m_hWnd, L"Input the text for write");
            return;
        }
        const CString part = text.Left(CHIP_WRITE_CHARS);
        char narrow[CHIP_WRITE_BYTES] = {};
        // The byte count WStrToMStr returns sets the string length, so nothing past the converted
        // text is sent.
        bytes.assign(narrow, size_t(WStrToMStr(part, part.GetLength(), narrow, CHIP_WRITE_BYTES)));
    }
    const DWORD dwStart = GetTickCount();
    const int nWritten = m_calls.ComWrite(m_hReader, reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    CString text;
    if (m_bContact) {
        // The elapsed time is shown only for the contact reader; the written count is boxed for
        // both.
        text.Format(L"WriteTime=%dms", int(GetTickCount() - dwStart));
        SetDlgItemText(IDC_CARD_STATUS, text);
    }
    text.Format(L"WriteLen=%d", nWritten);
    Box(m_hWnd, text);
}

int CChipCardDlg::ReadIntoBuffer()
{
    // Zeroing first means the text always ends where this read's data ends, not where a longer
    // earlier read did.
    std::fill(m_buffer.begin(), m_buffer.end(), BYTE(0));
    return m_calls.ComRead(m_hReader, m_buffer.data(), m_nReadLength);
}

CString CChipCardDlg::BufferText(bool bCut) const
{
    // The buffer holds one byte beyond the longest read: a zero.
    return NarrowText(m_buffer.data(), bCut ? size_t(m_nReadLength) : m_buffer.size());
}

void CChipCardDlg::OnRead()
{
    if (m_hReader == -1) return;
    const DWORD dwStart = GetTickCount();
    const int nRead = ReadIntoBuffer();
    CString text;
    // The contactless path shows the requested and returned lengths and the text whatever the read
    // returned, with no card-loss handling.
    if (!m_bContact) {
        text.Format(L"ReadLen=%d, %d", m_nReadLength, nRead);
        Box(m_hWnd, text);
        SetDlgItemText(IDC_CARD_READ_TEXT, BufferText(true));
        return;
    }
    // For the contact reader -1 means the card is gone: the reader is closed and the next timer
    // tick tries to reopen it.
    if (nRead == -1) {
        m_calls.CardClose(m_hReader);
        m_hReader = -1;
        SetDlgItemText(IDC_CARD_STATUS, L"NO IC Card");
        return;
    }
    text.Format(L"ReadTime=%dms", int(GetTickCount() - dwStart));
    SetDlgItemText(IDC_CARD_STATUS, text);
    text.Format(L"ReadLen=%d", nRead);
    Box(m_hWnd, text);
    SetDlgItemText(IDC_CARD_READ_TEXT, BufferText(false));
}

void CChipCardDlg::OnAutoRead()
{
    const bool bAuto = IsDlgButtonChecked(IDC_CARD_AUTO_READ) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_READ), !bAuto);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_READ_LENGTH), !bAuto);
    m_bAutoRead = bAuto;
    // While auto read is off m_bBusy stays true, so no tick can start a read; turning it on clears
    // it. The accumulated log is cleared on every toggle.
    m_bBusy = !bAuto;
    if (!m_bContact) {
        if (bAuto)
            SetTimer(TIMER_CARD, CONTACTLESS_PERIOD_MS, nullptr);
        else
            KillTimer(TIMER_CARD);
    }
    m_strRead.Empty();
    SetDlgItemText(IDC_CARD_READ_TEXT, L"");
}

void CChipCardDlg::OnClear()
{
    m_strRead.Empty();
    SetDlgItemText(IDC_CARD_READ_TEXT, L"");
}

void CChipCardDlg::ContactlessTick()
{
    // A tick reads only if auto read is on, no read is under way, the reader is open and at least
    // one byte is asked for.
    if (!m_bAutoRead || m_bBusy || m_hReader == -1 || m_nReadLength < 1) return;
    m_bBusy = true;
    if (ReadIntoBuffer() >= 1) {
        const CString text = BufferText(true);
        // A read whose data starts with a zero yields empty text and adds no line.
        if (!text.IsEmpty()) {
            m_strRead += text;
            m_strRead += L"\r\n";
            SetDlgItemText(IDC_CARD_READ_TEXT, m_strRead);
        }
    }
    m_bBusy = false;
}

void CChipCardDlg::ContactTick()
{
    if (m_hReader == -1) {
        OpenContactReader();
        return;
    }
    // One byte tells whether the card is still there.
    BYTE presence[2] = {};
    // A one-byte read serves as the presence check on every tick, auto read or not; the second
    // byte keeps a zero after it.
    if (m_calls.ComRead(m_hReader, presence, 1) == -1) {
        m_calls.CardClose(m_hReader);
        m_hReader = -1;
        SetDlgItemText(IDC_CARD_STATUS, L"NO IC Card");
        return;
    }
    // Waits 100 ms after a successful check before any data read.
    m_calls.Wait(PRESENCE_SETTLE_MS);
    if (m_bBusy || !m_bAutoRead || m_nReadLength < 1) return;
    m_bBusy = true;
    // Unlike the contactless tick, the whole buffer up to its first zero is shown, not just
    // m_nReadLength bytes.
    if (ReadIntoBuffer() > 0) {
        m_strRead += BufferText(false);
        m_strRead += L"\r\n";
        SetDlgItemText(IDC_CARD_READ_TEXT, m_strRead);
    }
    m_bBusy = false;
}

void CChipCardDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CARD) return;
    if (m_bContact)
        ContactTick();
    else
        ContactlessTick();
}

void CChipCardDlg::OnDestroy()
{
    KillTimer(TIMER_CARD);
    if (m_hReader != -1) m_calls.CardClose(m_hReader);
    m_hReader = -1;
    m_calls.KeyCloseKeyboard();
    CDialog::OnDestroy();
}

void CChipCardDlg::OnEnd() { EndDialog(IDOK); }

// Bound to the frequency button so clicks there do nothing in these tests.
void CChipCardDlg::OnNothing() {}
