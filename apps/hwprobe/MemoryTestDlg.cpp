// The memory test.
#include "MemoryTestDlg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Resources.h"

namespace {
constexpr UINT_PTR TIMER_STEP = 100;
constexpr UINT STEP_MS = 100;
// Two megabytes of the reported free memory are never claimed, and each tick writes and checks one
// half-megabyte chunk.
constexpr size_t RESERVE = 0x200000;   // left to the system
constexpr size_t CHUNK = 0x80000;
constexpr BYTE PATTERN = 0xAA;
}

BEGIN_MESSAGE_MAP(CMemoryTestDlg, CDialog)
    ON_BN_CLICKED(IDC_MEMORY_START, &CMemoryTestDlg::OnStart)
    ON_BN_CLICKED(IDC_MEMORY_QUIT, &CMemoryTestDlg::OnQuit)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CMemoryTestDlg::CMemoryTestDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_MEMORY, pParent), m_calls(calls) {}

// Key messages for Enter (13), Escape (27) and code 3 are swallowed before the dialog's own
// handling, which would otherwise end the dialog while the timer still works on the block.
BOOL CMemoryTestDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Resets the state of the last run. The block is allocated on the first tick, and both buttons
// stay disabled until Stop enables them again.
void CMemoryTestDlg::OnStart()
{
    SetDlgItemText(IDC_MEMORY_RESULT, L"Calculate memory...");
    m_block = {};
    m_bStarted = false;
    m_cbVerified = 0;
    SetTimer(TIMER_STEP, STEP_MS, nullptr);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MEMORY_START), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MEMORY_QUIT), FALSE);
}

bool CMemoryTestDlg::AllocateBlock()
{
    size_t cbSize = m_calls.GetAvailablePhysicalMemory();
    cbSize = cbSize > RESERVE ? cbSize - RESERVE : 0;
    // Half a megabyte less each time until the system grants the block.
    while (cbSize > CHUNK) {
        cbSize -= CHUNK;
        try {
            m_block.assign(cbSize, 0);
            return true;
        } catch (const std::bad_alloc&) {
        }
    }
    return false;
}

// Frees the block together with the timer, so a finished or failed run holds no memory.
void CMemoryTestDlg::Stop(const CString& result)
{
    SetDlgItemText(IDC_MEMORY_RESULT, result);
    KillTimer(TIMER_STEP);
    m_block = {};
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MEMORY_START), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MEMORY_QUIT), TRUE);
}

void CMemoryTestDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_STEP || m_bBusy) return;
    m_bBusy = true;
    CString text;
    if (!m_bStarted) {
        m_bStarted = true;
        // Too little free memory for a block: a failure at its start, never
        // an "OK" over nothing.
        if (!AllocateBlock()) {
            text.Format(L"Err at %d", 0);
            Stop(text);
            m_bBusy = false;
            return;
        }
    }
    if (m_cbVerified >= m_block.size()) {
        text.Format(L"%d OK", int(m_block.size()));
        Stop(text);
        m_bBusy = false;
        return;
    }
    // The last chunk is shorter when the block is not a whole number of chunks. A 7.5 MiB block
    // takes 15 full ticks, and the sixteenth tick reports OK.
    const size_t cbChunk = std::min(CHUNK, m_block.size() - m_cbVerified);
    BYTE* pChunk = m_block.data() + m_cbVerified;
    std::memset(pChunk, PATTERN, cbChunk);
    for (size_t i = 0; i < cbChunk; ++i) {
        // Read through a volatile pointer so the check is not optimised away.
        if (static_cast<volatile const BYTE*>(pChunk)[i] != PATTERN) {
            text.Format(L"Err at %d", int(m_cbVerified + i));
            Stop(text);
            m_bBusy = false;
            return;
        }
    }
    m_cbVerified += cbChunk;
    text.Format(L"%d", int(m_cbVerified));
    SetDlgItemText(IDC_MEMORY_RESULT, text);
    m_bBusy = false;
}

void CMemoryTestDlg::OnQuit() { EndDialog(IDOK); }
