#include "PrintWorker.h"

#include <atomic>

#include "PrintJobs.h"
#include "core/Clock.h"
#include "core/Handles.h"
#include "core/Sync.h"
#include "ui/WinUser.h"

namespace {
constexpr int WORKER_PRIORITY = 3;
std::atomic<WPARAM> s_nextSerial{1};

// Passes the job's writes and pauses on until the job is stopped; then
// writes nothing and pauses no more, so the job runs out at once.
class CStoppablePort final : public CPrinterPort
{
public:
    CStoppablePort(std::unique_ptr<CPrinterPort> pTarget, HANDLE hStop) : m_pTarget(std::move(pTarget)), m_hStop(hStop) {}
    int Write(const BYTE* pData, int cbData) override
    {
        if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) return 0;
        return m_pTarget->Write(pData, cbData);
    }
    void Wait(DWORD dwMilliseconds) override { WaitForSingleObject(m_hStop, dwMilliseconds); }

private:
    std::unique_ptr<CPrinterPort> m_pTarget;
    HANDLE m_hStop;
};
}

struct CPrintWorker::CContext {
    CPrintWorker::Job job;
    std::unique_ptr<CPrinterPort> pTarget;
    HANDLE hStop = nullptr;
    HWND hNotify = nullptr;
    UINT nDoneMessage = 0;
    WPARAM nSerial = 0;
    std::atomic<bool> bStopped{false};

    ~CContext()
    {
        if (hStop) CloseHandle(hStop);
    }

    static DWORD WINAPI Run(LPVOID pParameter)
    {
        // The thread holds its own reference: a dialog that forgot the job
        // may be gone before the job ends.
        std::shared_ptr<CContext> self(*static_cast<std::shared_ptr<CContext>*>(pParameter));
        delete static_cast<std::shared_ptr<CContext>*>(pParameter);
        {
            CStoppablePort port(std::move(self->pTarget), self->hStop);
            self->job(port);
        }
        // A stopped job's state was made idle by whoever stopped it, and a
        // new job may own it by now.
        if (!self->bStopped) PrintState() = PRINT_STATE_IDLE;
        PostMessageW(self->hNotify, self->nDoneMessage, self->nSerial, 0);
        return 0;
    }
};

CPrintWorker::~CPrintWorker()
{
    if (m_pContext) Stop(0);
}

bool CPrintWorker::Start(Job job, std::unique_ptr<CPrinterPort> pTarget, HWND hNotify, UINT nDoneMessage)
{
    BYTE expected = PRINT_STATE_IDLE;
    if (!PrintState().compare_exchange_strong(expected, PRINT_STATE_BUSY)) return false;
    auto pContext = std::make_shared<CContext>();
    pContext->job = std::move(job);
    pContext->pTarget = std::move(pTarget);
    pContext->hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    pContext->hNotify = hNotify;
    pContext->nDoneMessage = nDoneMessage;
    pContext->nSerial = s_nextSerial++;
    auto* pHandOver = new std::shared_ptr<CContext>(pContext);
    HANDLE hThread = pContext->hStop ? CreateThread(nullptr, 0, CContext::Run, pHandOver, 0, nullptr) : nullptr;
    if (hThread == nullptr) {
        delete pHandOver;
        PrintState() = PRINT_STATE_IDLE;
        return false;
    }
    SetThreadPriority(hThread, WORKER_PRIORITY);
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = hThread;
    m_pContext = std::move(pContext);
    return true;
}

void CPrintWorker::Stop(DWORD dwSettleMs)
{
    if (m_pContext) {
        m_pContext->bStopped = true;
        SetEvent(m_pContext->hStop);
    }
    if (dwSettleMs > 0) Sleep(dwSettleMs);
    if (m_pContext) PrintState() = PRINT_STATE_IDLE;
    Forget();
}

WPARAM CPrintWorker::Serial() const { return m_pContext ? m_pContext->nSerial : 0; }

void CPrintWorker::Forget()
{
    m_pContext.reset();
    if (m_hThread) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
}
