// A print job on a worker thread: one at a time per process (the print
// state), told back to its dialog by a posted message, and stoppable from
// the dialog: a stopped job skips its remaining writes and pauses.
#pragma once

#include <functional>
#include <memory>

#include "PrinterPort.h"

class CPrintWorker
{
public:
    using Job = std::function<void(CPrinterPort& port)>;

    CPrintWorker() = default;
    ~CPrintWorker();
    CPrintWorker(const CPrintWorker&) = delete;
    CPrintWorker& operator=(const CPrintWorker&) = delete;

    // Starts the job on a thread of priority 3 when the print state is idle
    // (false otherwise). The job writes to pTarget, which the thread owns;
    // when it ends, nDoneMessage is posted to hNotify with the job's serial
    // number in wParam.
    bool Start(Job job, std::unique_ptr<CPrinterPort> pTarget, HWND hNotify, UINT nDoneMessage);
    // The worker makes the pauses itself, on the terminal clock, so a stop
    // cuts them short; the target port only takes the writes.
    // Ends the running job at once (the write in progress, if any, is
    // finished), waits dwSettleMs on the clock, makes the print state idle
    // and forgets the thread.
    void Stop(DWORD dwSettleMs);
    // Whether a started job has not been stopped or forgotten yet.
    bool HasJob() const { return m_pContext != nullptr; }
    // The serial number of the running job (0 when none).
    WPARAM Serial() const;
    // Forgets a job that told its end.
    void Forget();

private:
    struct CContext;
    std::shared_ptr<CContext> m_pContext;
    HANDLE m_hThread = nullptr;
};
