// The monitor frame and the service's common quit flag.
#include "Monitor.h"

#include <atomic>

namespace {
// Kept as 0 or 1 and read by every worker thread without a lock.
std::atomic<int> s_nQuit{0};
}

bool IsServiceQuitting() { return s_nQuit.load() != 0; }
void SetServiceQuitting(bool bQuitting) { s_nQuit.store(bQuitting ? 1 : 0); }

CMonitor::~CMonitor() { CloseEvents(); }

bool CMonitor::CreateEvents(const WCHAR* pszThreadEvent, const WCHAR* pszQuitEvent)
{
    // Closing first lets a monitor's events be made again without the earlier handles staying
    // open.
    CloseEvents();
    m_hThreadEvent = CreateEvent(nullptr, FALSE, FALSE, pszThreadEvent);
    m_hQuitEvent = CreateEvent(nullptr, FALSE, FALSE, pszQuitEvent);
    if (m_hThreadEvent == nullptr || m_hQuitEvent == nullptr) {
        CloseEvents();
        return false;
    }
    return true;
}

bool CMonitor::StartThread(LPTHREAD_START_ROUTINE pStart, void* pParameter)
{
    // IsStarted only means the events exist, so a monitor whose CreateEvents failed never gets a
    // thread.
    if (!IsStarted()) return false;
    m_hThread = CreateThread(nullptr, 0, pStart, pParameter, 0, nullptr);
    if (m_hThread == nullptr) {
        // With the events closed, IsStarted turns false and a later WaitExit returns at once
        // instead of waiting on a quit event nobody signals.
        CloseEvents();
        return false;
    }
    return true;
}

void CMonitor::SignalQuit() const
{
    if (m_hQuitEvent) SetEvent(m_hQuitEvent);
}

void CMonitor::Stop() const
{
    if (m_hThreadEvent) SetEvent(m_hThreadEvent);
}

void CMonitor::WaitExit()
{
    if (!IsStarted()) return;
    WaitForSingleObject(m_hQuitEvent, INFINITE);
    if (m_hThread) WaitForSingleObject(m_hThread, INFINITE);
    CloseEvents();
}

void CMonitor::CloseEvents()
{
    if (m_hThreadEvent) CloseHandle(m_hThreadEvent);
    if (m_hQuitEvent) CloseHandle(m_hQuitEvent);
    if (m_hThread) CloseHandle(m_hThread);
    // Nulling the handles makes a second call, such as the destructor's after WaitExit, do
    // nothing.
    m_hThreadEvent = nullptr;
    m_hQuitEvent = nullptr;
    m_hThread = nullptr;
}
