// The barcode engine and MRZ reader tests.
#include "ReaderDlgs.h"

#include <utility>

#include "DeviceResources.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
// Posted by both reader callbacks to wake their dialog. Each dialog maps it to its own OnReceived.
constexpr UINT WM_READER_DATA = WM_APP + 1;
constexpr int BARCODE_BAUD = 9600;
// Matched against a message's wParam in PreTranslateMessage. Its key-down turns the trigger read
// on and its key-up turns it off.
constexpr WPARAM TRIGGER_KEY = 0x26;
constexpr DWORD TRIGGER_SETTLE_MS = 300;
// A block of at least this many bytes whose third byte is zero is treated as the engine's own
// message and only logged.
constexpr size_t ENGINE_FRAME_MIN = 6;
// Blocks of this length or longer are listed by their size only, not as text.
constexpr size_t LONG_BLOCK = 256;
constexpr int LAST_NUMBER = 999;
constexpr BYTE CR = 0x0D;
// Written over each zero byte of an MRZ block before its lines are cut out.
constexpr BYTE ZERO_STAND_IN = 0x14;

// The open dialog of each reader: its callback comes on DevCtl's reader
// thread, which the dialog stops before it forgets itself here.
std::mutex s_dialogLock;
// Set in OnInitDialog before the reader is opened and cleared in OnDestroy, both under
// s_dialogLock. The static callbacks take no context argument, so this is how they reach the
// dialog.
CSymbolBarcodeDlg* s_pBarcodeDlg = nullptr;
CCrxMrzDlg* s_pMrzDlg = nullptr;

// Bytes as the terminal's narrow text, one character each.
CString Widened(std::span<const BYTE> bytes)
{
    // Each byte becomes the WCHAR of the same value, with no code page conversion: 0x41 shows as
    // 'A' and 0xE9 as U+00E9. The length is passed explicitly, so zero bytes in the span are kept.
    std::wstring text(bytes.size(), L'\0');
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = WCHAR(bytes[i]);
    return CString(text.c_str(), int(text.size()));
}

// Adds a text to a list edit's text and selects it there.
void ShowAppended(HWND hEdit, const CString& list, int nStart, int nLength)
{
    ::SetWindowTextW(hEdit, list);
    ::SendMessageW(hEdit, EM_SETSEL, WPARAM(nStart), LPARAM(nStart + nLength));
    ::SendMessageW(hEdit, EM_SCROLLCARET, 0, 0);
}
}

void CReceivedBlocks::Add(std::span<const BYTE> bytes)
{
    std::lock_guard lock(m_lock);
    // The bytes are copied, so the callback's buffer need not outlive the call.
    m_blocks.emplace_back(bytes.begin(), bytes.end());
}

std::vector<std::vector<BYTE>> CReceivedBlocks::TakeAll()
{
    std::lock_guard lock(m_lock);
    // Swaps the list for an empty one under the lock, so the dialog thread handles the blocks
    // without holding it. Blocks added in the meantime wait for their own posted message.
    return std::exchange(m_blocks, {});
}

// ---- Barcode engine ----

BEGIN_MESSAGE_MAP(CSymbolBarcodeDlg, CDialog)
    ON_BN_CLICKED(IDC_BARCODE_SET_TRIGGER, &CSymbolBarcodeDlg::OnSetTriggerMode)
    ON_BN_CLICKED(IDC_BARCODE_CANCEL_TRIGGER, &CSymbolBarcodeDlg::OnCancelTriggerMode)
    ON_BN_CLICKED(IDC_LIST_CLEAR, &CSymbolBarcodeDlg::OnClear)
    ON_BN_CLICKED(IDC_BARCODE_TEST, &CSymbolBarcodeDlg::OnNothing)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_READER_DATA, &CSymbolBarcodeDlg::OnReceived)
END_MESSAGE_MAP()

CSymbolBarcodeDlg::CSymbolBarcodeDlg(CDeviceProbeCalls& calls, CWnd* pParent)
    : CDialog(IDD_SYMBOL_BARCODE, pParent), m_calls(calls)
{
}

BOOL CSymbolBarcodeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strList.Empty();
    m_nNumber = 0;
    {
        std::lock_guard lock(s_dialogLock);
        s_pBarcodeDlg = this;
    }
    // The pointer is set before this call, so a callback that arrives during open already finds
    // the dialog. A failed open only shows a box, and the dialog stays up.
    if (m_calls.SybOpenBarcode(&CSymbolBarcodeDlg::OnData, BARCODE_BAUD) != 0)
        ::MessageBoxW(m_hWnd, L"SYB_OpenBarcode Failed", L"HwProbe", MB_OK);
    return TRUE;
}

void CSymbolBarcodeDlg::OnData(const BYTE* pData, int cbData)
{
    // Runs on the reader thread. It only copies and posts, leaving all window work to the dialog
    // thread.
    if (pData == nullptr || cbData < 0) return;
    std::lock_guard lock(s_dialogLock);
    // Null once the dialog has gone, so late data is dropped.
    if (!s_pBarcodeDlg) return;
    s_pBarcodeDlg->m_received.Add({pData, size_t(cbData)});
    s_pBarcodeDlg->PostMessage(WM_READER_DATA);
}

LRESULT CSymbolBarcodeDlg::OnReceived(WPARAM, LPARAM)
{
    // One message may find several blocks, and a later one may find none.
    for (const std::vector<BYTE>& block : m_received.TakeAll()) OnRecvData(block);
    return 0;
}

void CSymbolBarcodeDlg::OnRecvData(std::span<const BYTE> bytes)
{
    // Example: 6 bytes with bytes[2] == 0 are written to the log as hex and are neither numbered
    // nor listed.
    if (bytes.size() >= ENGINE_FRAME_MIN && bytes[2] == 0) {
        // The engine talking about itself: only logged, every byte of it.
        CString line;
        line.Format(L"CSymbolBarcodeDlg::OnRecvData(len=%d):", int(bytes.size()));
        for (BYTE b : bytes) line.AppendFormat(L" %02x", b);
        RetailMsg(L"%s", static_cast<LPCTSTR>(line));
        return;
    }
    ++m_nNumber;
    CString line;
    if (bytes.size() < LONG_BLOCK) {
        // Read as text: it ends at a zero byte.
        size_t nLength = 0;
        while (nLength < bytes.size() && bytes[nLength] != 0) ++nLength;
        // Example: the bytes "ABC\0xy" at number 5 give "005: ABC"; bytes after the first zero are
        // not shown.
        line.Format(L"%03d: %s", m_nNumber, static_cast<LPCTSTR>(Widened(bytes.first(nLength))));
    } else {
        line.Format(L"%03d: Block Data %d bytes", m_nNumber, int(bytes.size()));
    }
    // The 999th line stands alone; the next one is numbered 2.
    if (m_nNumber >= LAST_NUMBER) {
        m_nNumber = 1;
        m_strList.Empty();
    }
    // Taken before appending, so the selection covers just the new line and not its CRLF.
    const int nStart = m_strList.GetLength();
    m_strList += line;
    m_strList += L"\r\n";
    ShowAppended(::GetDlgItem(m_hWnd, IDC_LIST_TEXT), m_strList, nStart, line.GetLength());
}

BOOL CSymbolBarcodeDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->wParam == TRIGGER_KEY) {
        if (pMsg->message == WM_KEYDOWN) {
            m_calls.SybBarcodeTriggerRead(1);
            // Holds the dialog thread for 300 ms after the trigger read is turned on.
            m_calls.Wait(TRIGGER_SETTLE_MS);
        } else if (pMsg->message == WM_KEYUP) {
            m_calls.SybBarcodeTriggerRead(0);
        }
        // Trigger-key messages are consumed here and never reach the dialog.
        return TRUE;
    }
    // Enter is left alone: it reaches "OK".
    if (pMsg->wParam == 27 || pMsg->wParam == 3 || pMsg->wParam == 32) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Sets trigger mode to 1, or back to 0 on cancel; the second argument is 0 in both cases.
void CSymbolBarcodeDlg::OnSetTriggerMode() { m_calls.SybSetBarcodeTriggerMode(1, 0); }
void CSymbolBarcodeDlg::OnCancelTriggerMode() { m_calls.SybSetBarcodeTriggerMode(0, 0); }

void CSymbolBarcodeDlg::OnClear()
{
    // m_nNumber is not reset, so numbering continues after a clear.
    m_strList.Empty();
    SetDlgItemText(IDC_LIST_TEXT, L"");
}

void CSymbolBarcodeDlg::OnNothing() {}

void CSymbolBarcodeDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // The reader is closed after the base OnDestroy. The pointer is then cleared only if it still
    // names this dialog, so a newer dialog's registration is not wiped.
    m_calls.SybCloseBarcode();
    std::lock_guard lock(s_dialogLock);
    if (s_pBarcodeDlg == this) s_pBarcodeDlg = nullptr;
}

// ---- MRZ reader ----

CString MrzBlockText(std::span<const BYTE> bytes)
{
    // Copied so the zero replacement does not touch the caller's bytes. Zeros after the third CR
    // are left as they are, because the scan stops there.
    std::vector<BYTE> block(bytes.begin(), bytes.end());
    size_t crs[3] = {};
    size_t nFound = 0;
    for (size_t i = 0; i < block.size() && nFound < 3; ++i) {
        if (block[i] == 0) block[i] = ZERO_STAND_IN;
        if (block[i] == CR) crs[nFound++] = i;
    }
    if (nFound < 3) return Widened(block);   // walked to its end: no zero left
    const std::span<const BYTE> all(block);
    // Example: "\rAB\rCD\r" has CRs at 0, 3 and 6, giving "AB" and "CD" joined by CRLF. Bytes
    // before the first CR and after the third are dropped.
    CString text = Widened(all.subspan(crs[0] + 1, crs[1] - crs[0] - 1));
    text += L"\r\n";
    text += Widened(all.subspan(crs[1] + 1, crs[2] - crs[1] - 1));
    return text;
}

BEGIN_MESSAGE_MAP(CCrxMrzDlg, CDialog)
    ON_BN_CLICKED(IDC_LIST_CLEAR, &CCrxMrzDlg::OnClear)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_READER_DATA, &CCrxMrzDlg::OnReceived)
END_MESSAGE_MAP()

CCrxMrzDlg::CCrxMrzDlg(CDeviceProbeCalls& calls, CWnd* pParent) : CDialog(IDD_CRX_MRZ, pParent), m_calls(calls) {}

void CCrxMrzDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Binds m_edit to the list edit, which AppendBlock and OnClear write through.
    // CDialog::OnInitDialog runs this before any block can be shown.
    DDX_Control(pDX, IDC_LIST_TEXT, m_edit);
}

BOOL CCrxMrzDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_strText.Empty();
    {
        std::lock_guard lock(s_dialogLock);
        s_pMrzDlg = this;
    }
    // Same order as the barcode dialog: register first, then open. A failure only shows a box.
    if (m_calls.CrxOpen(&CCrxMrzDlg::OnData) != 0) ::MessageBoxW(m_hWnd, L"CRX_Open Failed", L"HwProbe", MB_OK);
    return TRUE;
}

void CCrxMrzDlg::OnData(const BYTE* pData, int cbData)
{
    if (pData == nullptr || cbData < 0) return;
    std::lock_guard lock(s_dialogLock);
    if (!s_pMrzDlg) return;
    s_pMrzDlg->m_received.Add({pData, size_t(cbData)});
    // Posting hands display work to the dialog thread; the callback itself touches no window text.
    s_pMrzDlg->PostMessage(WM_READER_DATA);
}

LRESULT CCrxMrzDlg::OnReceived(WPARAM, LPARAM)
{
    for (const std::vector<BYTE>& block : m_received.TakeAll()) AppendBlock(block);
    return 0;
}

void CCrxMrzDlg::AppendBlock(std::span<const BYTE> bytes)
{
    const CString shown = MrzBlockText(bytes);
    const int nStart = m_strText.GetLength();
    // Each block is followed by a blank line, and the selection covers only the block's own text.
    m_strText += shown;
    m_strText += L"\r\n\r\n";
    ShowAppended(m_edit.m_hWnd, m_strText, nStart, shown.GetLength());
}

void CCrxMrzDlg::OnClear()
{
    m_strText.Empty();
    m_edit.SetWindowText(L"");
}

void CCrxMrzDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_calls.CrxClose();
    // Forgotten here rather than left dangling: the reader is closed, and
    // the next dialog sets it again.
    std::lock_guard lock(s_dialogLock);
    if (s_pMrzDlg == this) s_pMrzDlg = nullptr;
}
