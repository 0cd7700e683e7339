// The frame every monitor of the service shares: a thread event that wakes
// its worker at once, and a quit event the worker signals once it has left
// its loop, so that stopping the service can wait for every worker.
#pragma once

#include "core/Sync.h"
#include "core/WinTypes.h"

class CMonitor
{
public:
    CMonitor() = default;
    CMonitor(const CMonitor&) = delete;
    CMonitor& operator=(const CMonitor&) = delete;
    ~CMonitor();

    // Creates both named events (auto-reset, unsignalled); on failure nothing
    // is left open and the monitor does not run.
    bool CreateEvents(const WCHAR* pszThreadEvent, const WCHAR* pszQuitEvent);
    // Starts the worker; false (and the events closed) when it cannot start.
    bool StartThread(LPTHREAD_START_ROUTINE pStart, void* pParameter);

    HANDLE ThreadEvent() const { return m_hThreadEvent; }
    bool IsStarted() const { return m_hQuitEvent != nullptr; }

    // Called by the worker as its last act.
    void SignalQuit() const;
    // Wakes the worker so that it sees the quit flag.
    void Stop() const;
    // Waits without limit for the worker to end, then closes both events. A
    // monitor that never started is skipped. The thread event stays open
    // until here: a worker that was busy when it was signalled still waits
    // on a live handle at its next turn. The worker's thread is waited for
    // as well, so the library may be unloaded right after the service stops
    // without a worker still returning through its code.
    void WaitExit();
    // Gives up a monitor whose other objects could not be made.
    void Discard() { CloseEvents(); }

private:
    void CloseEvents();

    HANDLE m_hThreadEvent = nullptr;
    HANDLE m_hQuitEvent = nullptr;
    HANDLE m_hThread = nullptr;
};

// The common quit flag: set before any monitor is stopped, tested by every
// worker after each wake-up.
bool IsServiceQuitting();
void SetServiceQuitting(bool bQuitting);
