// Events, mutexes, semaphores, threads and waits with the Win32 contract.
// Named objects are shared by every process of the terminal root: a second
// Create of a name answers the same object with ERROR_ALREADY_EXISTS, Open of
// an absent name fails with ERROR_FILE_NOT_FOUND, and an object lives while
// any process holds a handle to it. A mutex whose owner thread or process
// ended is handed to the next waiter with WAIT_ABANDONED.
#pragma once

#include <atomic>
#include <memory>

#include "core/Handles.h"
#include "core/WinTypes.h"

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

HANDLE CreateEvent(SECURITY_ATTRIBUTES* pAttributes, BOOL bManualReset, BOOL bInitialState, const WCHAR* pszName);
HANDLE OpenEvent(DWORD dwAccess, BOOL bInherit, const WCHAR* pszName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
BOOL PulseEvent(HANDLE hEvent);

HANDLE CreateMutex(SECURITY_ATTRIBUTES* pAttributes, BOOL bInitialOwner, const WCHAR* pszName);
HANDLE OpenMutex(DWORD dwAccess, BOOL bInherit, const WCHAR* pszName);
BOOL ReleaseMutex(HANDLE hMutex);

HANDLE CreateSemaphore(SECURITY_ATTRIBUTES* pAttributes, LONG nInitialCount, LONG nMaximumCount, const WCHAR* pszName);
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG nReleaseCount, LONG* pnPreviousCount);

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds);
// bWaitAll is honoured; with nCount 0 it is a plain sleep on the terminal clock.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD dwMilliseconds);

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID pParameter);
HANDLE CreateThread(SECURITY_ATTRIBUTES* pAttributes, SIZE_T cbStack, LPTHREAD_START_ROUTINE pStart, LPVOID pParameter,
                    DWORD dwFlags, DWORD* pdwThreadId);
DWORD ResumeThread(HANDLE hThread);
BOOL GetExitCodeThread(HANDLE hThread, DWORD* pdwExitCode);
// Priorities are remembered and reported; the host scheduler is not changed.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Whether a thread of this process (by GetCurrentThreadId) is blocked in a
// wait or Sleep, and nothing in the root has changed since it last looked:
// it goes on only when the clock reaches the wait's end or someone signals,
// releases or creates an object. Tests move the virtual clock only while the
// workers they drive are blocked so, and their sleeps then end on time
// however late the host runs them.
bool IsThreadBlockedInWait(DWORD dwThreadId);

// In-process locks.
struct CRITICAL_SECTION {
    void* pImpl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(CRITICAL_SECTION* pSection);
void DeleteCriticalSection(CRITICAL_SECTION* pSection);
void EnterCriticalSection(CRITICAL_SECTION* pSection);
void LeaveCriticalSection(CRITICAL_SECTION* pSection);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection);

LONG InterlockedIncrement(LONG volatile* pValue);
LONG InterlockedDecrement(LONG volatile* pValue);
LONG InterlockedExchange(LONG volatile* pTarget, LONG nValue);
LONG InterlockedCompareExchange(LONG volatile* pDestination, LONG nExchange, LONG nComparand);

// Waitable objects of other modules (processes, ports): a wait asks them
// under the shared lock whether they are signalled, and they broadcast a
// change through NotifyWaiters().
class CWaitableObject : public CKernelObject
{
public:
    bool IsWaitable() const override { return true; }
    // Called with the shared lock held: true when the wait is satisfied (and
    // consumes the signal where the object's kind says so).
    virtual bool TryAcquireLocked() = 0;

    // Threads of this process inside a wait on this object (WaitUntilThreadsWait).
    std::atomic<unsigned> m_nThreadsWaiting{0};
};
void NotifyWaiters();

// Test support: waits in real time, at most nTimeoutMs, until at least
// nThreads threads of this process are inside a wait on hObject (through
// any handle to the object), or with hObject null inside any wait or Sleep. A thread counts
// once its wait has read the clock and the object's state, so a pulse, a
// set or a move of the virtual clock made afterwards reaches it. False on
// timeout or for a handle that cannot be waited on.
bool WaitUntilThreadsWait(HANDLE hObject, unsigned nThreads, unsigned nTimeoutMs = 30000);
// How many threads of this process are inside such a wait now.
unsigned CountThreadsWaiting(HANDLE hObject);
