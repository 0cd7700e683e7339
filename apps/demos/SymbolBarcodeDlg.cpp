// The barcode engine demonstration.
#include "SymbolBarcodeDlg.h"

#include <string>

#include "DemosSkin.h"
#include "Resources.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "core/Sync.h"
#include "devices/Serial.h"

namespace {
// Posted by the reader thread after it queues a read; OnBarcodeRead drains the queue on the
// dialog's thread.
constexpr UINT WM_BARCODE_READ = WM_APP + 1;
// Codes that Trigger sends to the power device: the pull on scan-key down and the release on
// scan-key up.
constexpr DWORD TRIGGER_PULL = 0x502;
constexpr DWORD TRIGGER_RELEASE = 0x501;
// Also the pause in OnDestroy between the reader's end and the closing of the power handle.
constexpr DWORD TRIGGER_SETTLE_MS = 300;
constexpr BYTE SCAN_KEY = 38;
// The most bytes one ComRead takes; the buffer has one byte more, which stays zero.
constexpr int READ_BYTES = 4095;
constexpr int LAST_NUMBER = 999;
// A read of this many bytes or more goes into the log as its length, not as text.
constexpr int LONG_READ = 200;
// Extra bits in the port's event mask; ReadPort only logs an event that lacks EV_RXCHAR.
constexpr DWORD EV_RING_EVENT = 0x0100;
constexpr DWORD EV_EVENT1 = 0x0800;
}

std::array<BYTE, 9> TriggerModeFrame(BOOL bSet)
{
    // Length, parameter send, from the host, status, beep-less send, the
    // trigger-mode parameter and its value, then the checksum.
    std::array<BYTE, 9> frame{0x07, 0xC6, 0x04, 0x00, 0x18, 0x8A, BYTE(bSet ? 0x08 : 0x07), 0, 0};
    // The checksum is the two's complement of the 16-bit sum of the first seven bytes, stored high
    // byte first. For set: 0x07+0xC6+0x04+0x00+0x18+0x8A+0x08 = 0x17B, and 0x10000-0x17B = 0xFE85,
    // so the frame ends FE 85. For cancel it ends FE 86.
    uint16_t nSum = 0;
    for (size_t i = 0; i < 7; ++i) nSum = uint16_t(nSum + frame[i]);
    const uint16_t nCheck = uint16_t(0x10000u - nSum);
    frame[7] = BYTE(nCheck >> 8);
    frame[8] = BYTE(nCheck & 0xFF);
    return frame;
}

bool IsBarcodeRead(std::span<const BYTE> bytes)
{
    // An empty read is never a barcode. A read of one to five bytes always is, so a short code is
    // not taken for a packet. A read of six or more bytes whose third byte is 0 is a packet.
    return !bytes.empty() && (bytes.size() < 6 || bytes[2] != 0);
}

CString CBarcodeLog::Add(std::span<const BYTE> bytes)
{
    // The count goes up before the line is formatted, so the first line is 001.
    ++m_nCount;
    CString line;
    if (bytes.size() < LONG_READ) {
        // As text up to a zero byte, one character a byte: a code with bytes
        // beyond ASCII is shown too, not formatted into an empty line.
        std::wstring text;
        // WCHAR(byte) maps each byte to the code point of the same value.
        for (size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) text += WCHAR(bytes[i]);
        line.Format(L"%03d: %s", m_nCount, text.c_str());
    } else {
        line.Format(L"%03d: Read length:%d", m_nCount, int(bytes.size()));
    }
    // The 999th line stands alone, and the next is numbered 002.
    if (m_nCount >= LAST_NUMBER) {
        m_nCount = 1;
        m_strText.Empty();
    }
    m_strText += line;
    m_strText += L"\r\n";
    // The line has no CR LF; ShowBarcode uses its length to select it in the box.
    return line;
}

BEGIN_MESSAGE_MAP(CSymbolBarcodeDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_SET_TRIGGER, &CSymbolBarcodeDlg::OnSetTriggerMode)
    ON_BN_CLICKED(IDC_CANCEL_TRIGGER, &CSymbolBarcodeDlg::OnCancelTriggerMode)
    ON_BN_CLICKED(IDC_CLEAR, &CSymbolBarcodeDlg::OnClear)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_BARCODE_READ, &CSymbolBarcodeDlg::OnBarcodeRead)
END_MESSAGE_MAP()

CSymbolBarcodeDlg::CSymbolBarcodeDlg(CDemosCalls& calls, CWnd* pParent)
    : CColorBkDialog(IDD_BARCODE_DIALOG, pParent), m_calls(calls)
{
}

BOOL CSymbolBarcodeDlg::OnInitDialog()
{
    // The base runs first so the controls exist before the skin and the fonts are applied to them.
    CColorBkDialog::OnInitDialog();
    ApplyDemosSkin(*this);
    CreateSmallFont(1, FALSE);
    UseBigFont(*this, {IDCANCEL, IDC_CLEAR, IDC_SET_TRIGGER, IDC_CANCEL_TRIGGER});
    if (CWnd* pText = GetDlgItem(IDC_BARCODE_TEXT)) pText->SetFont(&m_fontSmall);
    SetDlgItemText(IDC_BARCODE_TEXT, L"");

    // The port opens at 9600 baud, and -1 means failure. The dialog then stays open with no
    // reader, and its trigger-mode buttons do nothing.
    m_hPort = m_calls.ComOpen(L"COM1:", 9600);
    if (m_hPort == -1) {
        ::MessageBoxW(m_hWnd, TranslateText(L"Open data port failed!"), L"Demos", MB_OK);
        return TRUE;
    }
    m_hPower = CreateFile(L"SYB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing power device is reported, but the reader still starts; Trigger then sends nothing.
    if (m_hPower == INVALID_HANDLE_VALUE)
        ::MessageBoxW(m_hWnd, TranslateText(L"Can not open Symbol barcode power!"), L"Demos", MB_OK);
    // The thread starts only after m_hPort is set, because ReadPort copies it once when it begins.
    m_hReader = CreateThread(nullptr, 0, ReaderProc, this, 0, nullptr);
    if (m_hReader) SetThreadPriority(m_hReader, 3);
    return TRUE;
}

DWORD WINAPI CSymbolBarcodeDlg::ReaderProc(LPVOID pParameter)
{
    // CreateThread needs a plain function, so this static thunk gets the dialog through the
    // parameter.
    static_cast<CSymbolBarcodeDlg*>(pParameter)->ReadPort();
    return 0;
}

void CSymbolBarcodeDlg::ReadPort()
{
    // The dialog's thread clears m_hPort when it closes the port: the
    // reader keeps its own copy rather than read the member meanwhile.
    const int hComPort = m_hPort;
    HANDLE hPort = reinterpret_cast<HANDLE>(intptr_t(hComPort));
    SetCommMask(hPort, EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_ERR | EV_RING_EVENT | EV_EVENT1);
    for (;;) {
        DWORD dwEvent = 0;
        if (!WaitCommEvent(hPort, &dwEvent, nullptr)) break;   // the port was closed
        // Events other than received characters are logged, and the loop waits again.
        if ((dwEvent & EV_RXCHAR) == 0) {
            RetailMsg(L"CSymbolBarcodeDlg: port event 0x%X\r\n", dwEvent);
            continue;
        }
        BYTE buffer[READ_BYTES + 1] = {};
        const int nRead = m_calls.ComRead(hComPort, buffer, READ_BYTES);
        // Empty or failed reads are dropped and post no message.
        if (nRead <= 0) continue;
        // Only handed over: the dialog's thread owns the text, and the
        // dialog waits for this thread before it goes.
        {
            std::lock_guard lock(m_readsLock);
            m_reads.emplace_back(buffer, buffer + nRead);
        }
        // Each read posts one message, but OnBarcodeRead takes every queued read, so a later
        // message may find the queue empty.
        PostMessage(WM_BARCODE_READ);
    }
}

LRESULT CSymbolBarcodeDlg::OnBarcodeRead(WPARAM, LPARAM)
{
    std::vector<std::vector<BYTE>> reads;
    {
        std::lock_guard lock(m_readsLock);
        // The queue is swapped out under the lock, so ShowBarcode and the window updates run
        // without holding it and do not stall the reader.
        reads.swap(m_reads);
    }
    for (const std::vector<BYTE>& bytes : reads) ShowBarcode(bytes);
    return 0;
}

void CSymbolBarcodeDlg::ShowBarcode(const std::vector<BYTE>& bytes)
{
    // Engine packets go to the debug output in hex, such as "02 00 00 ", and leave the log and the
    // text box unchanged.
    if (!IsBarcodeRead(bytes)) {
        CString hex;
        for (BYTE b : bytes) hex.AppendFormat(L"%02X ", b);
        RetailMsg(L"CSymbolBarcodeDlg: engine packet %s\r\n", static_cast<LPCTSTR>(hex));
        return;
    }
    const CString line = m_log.Add(bytes);
    SetDlgItemText(IDC_BARCODE_TEXT, m_log.Text());
    if (CWnd* pText = GetDlgItem(IDC_BARCODE_TEXT)) {
        const int nEnd = m_log.Text().GetLength();
        // Selects the newest line without its CR LF and scrolls to it. With the text "001: AB\r\n"
        // (9 characters) and the line "001: AB" (7), the selection runs from 0 to 7.
        pText->SendMessage(EM_SETSEL, WPARAM(nEnd - line.GetLength() - 2), LPARAM(nEnd - 2));
        pText->SendMessage(EM_SCROLLCARET);
    }
}

void CSymbolBarcodeDlg::Trigger(DWORD dwCode)
{
    // Without the power device no trigger code is sent; the IOCTL's result is not checked.
    if (m_hPower == INVALID_HANDLE_VALUE) return;
    DWORD cbReturned = 0;
    DeviceIoControl(m_hPower, dwCode, nullptr, 0, nullptr, 0, &cbReturned, nullptr);
}

BOOL CSymbolBarcodeDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP || pMsg->message == WM_CHAR) {
        const WPARAM nKey = pMsg->wParam;
        if (nKey == SCAN_KEY && pMsg->message == WM_KEYDOWN) {
            Trigger(TRIGGER_PULL);
            // The sleep runs on the dialog's thread, so the dialog handles nothing else for that
            // time after each pull.
            Sleep(TRIGGER_SETTLE_MS);
        } else if (nKey == SCAN_KEY && pMsg->message == WM_KEYUP) {
            Trigger(TRIGGER_RELEASE);
        }
        // The scan key, Escape, code 3 and space never reach the dialog.
        if (nKey == SCAN_KEY || nKey == 27 || nKey == 3 || nKey == 32) return TRUE;
    }
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CSymbolBarcodeDlg::OnSetTriggerMode()
{
    // After a failed open or after OnDestroy, m_hPort is -1 and nothing is written.
    if (m_hPort == -1) return;
    const auto frame = TriggerModeFrame(TRUE);
    m_calls.ComWrite(m_hPort, frame.data(), int(frame.size()));
}

void CSymbolBarcodeDlg::OnCancelTriggerMode()
{
    if (m_hPort == -1) return;
    const auto frame = TriggerModeFrame(FALSE);
    m_calls.ComWrite(m_hPort, frame.data(), int(frame.size()));
}

void CSymbolBarcodeDlg::OnClear()
{
    // Clear empties the text but keeps the count, so the numbering goes on after a clear.
    m_log.Clear();
    SetDlgItemText(IDC_BARCODE_TEXT, L"");
}

void CSymbolBarcodeDlg::OnDestroy()
{
    if (m_hPort != -1) {
        m_calls.ComClose(m_hPort);   // ends the reader's wait
        m_hPort = -1;
    }
    if (m_hReader) {
        // The dialog waits for the reader to leave before it goes, because the reader posts to
        // this window and uses m_calls and m_reads.
        WaitForSingleObject(m_hReader, INFINITE);
        CloseHandle(m_hReader);
        m_hReader = nullptr;
    }
    Sleep(TRIGGER_SETTLE_MS);
    // The power handle is closed last, after the reader has ended.
    if (m_hPower != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hPower);
        m_hPower = INVALID_HANDLE_VALUE;
    }
    CColorBkDialog::OnDestroy();
}
