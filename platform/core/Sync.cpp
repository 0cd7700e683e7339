// Every wait, in every process, sleeps on the one condition variable of the
// root's shared table and re-checks its objects when it is broadcast. Changes
// broadcast it at once; the bounded sleep only lets a waiter notice an owner
// that died without a word (abandonment) and real time passing.
#include "core/Sync.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/SharedState.h"
#include "core/Strings.h"

namespace {
// Longest single sleep of a wait: without any change each wait still re-checks its objects this
// often, which is how a dead owner and real time passing are noticed.
constexpr int64_t POLL_MS = 50;

// The threads of this process blocked in a wait, each with the root's change
// count it saw before it slept: a change since may have freed it. Never
// destroyed, since detached threads may still wait while the process exits.
struct BlockedThreads {
    std::mutex lock;
    // Keyed by the id from GetCurrentThreadId; the value is nChanges as it was when the thread
    // last went to sleep.
    std::unordered_map<DWORD, uint32_t> changesSeen;
};
BlockedThreads& Blocked()
{
    static auto* s_pBlocked = new BlockedThreads;
    return *s_pBlocked;
}

// Marks the calling thread blocked for one wait; unmarked on every return.
class CBlockedMark
{
public:
    CBlockedMark() = default;
    ~CBlockedMark()
    {
        if (!m_bSet) return;
        std::lock_guard lock(Blocked().lock);
        // Erased only if Set ran, so a wait satisfied before it ever slept leaves the map alone.
        Blocked().changesSeen.erase(GetCurrentThreadId());
    }
    CBlockedMark(const CBlockedMark&) = delete;
    CBlockedMark& operator=(const CBlockedMark&) = delete;
    // Called under the shared lock, just before the thread sleeps on it.
    void Set(uint32_t nChangesSeen)
    {
        std::lock_guard lock(Blocked().lock);
        // Overwritten at each sleep of the same wait, so the entry holds the count from the latest
        // sleep.
        Blocked().changesSeen[GetCurrentThreadId()] = nChangesSeen;
        m_bSet = true;
    }

private:
    bool m_bSet = false;
};

bool SameProcess(const ProcessIdentity& a, const ProcessIdentity& b)
{
    // Both must match: an equal pid with another start time is a different process.
    return a.nPid == b.nPid && a.nStartTime == b.nStartTime;
}

// Drops the references of processes that ended; frees the slot when none remain.
void PruneDeadReferences(SharedObject& object)
{
    uint32_t nLive = 0;
    for (auto& ref : object.refs) {
        if (ref.nCount == 0) continue;
        // A dead process's entry is cleared whatever its count.
        if (!IsProcessAlive(ref.process)) {
            ref = SharedProcessRef{};
            continue;
        }
        ++nLive;
    }
    // With no live holder the slot is wiped to OBJ_FREE and its serial advanced, so a handle that
    // kept the old serial gets null from ObjectLocked.
    if (nLive == 0) {
        const uint32_t nSerial = object.nSerial;
        object = SharedObject{};
        object.nSerial = nSerial + 1;
    }
}

// One entry per process counts all of that process's handles, so opening the object again in the
// same process bumps nCount instead of taking an entry. Fails only when, after pruning, every
// entry still belongs to a live process.
bool AddReference(SharedObject& object)
{
    const ProcessIdentity& me = ThisProcess();
    SharedProcessRef* pFree = nullptr;
    for (auto& ref : object.refs) {
        if (ref.nCount != 0 && SameProcess(ref.process, me)) {
            ++ref.nCount;
            return true;
        }
        if (ref.nCount == 0 && pFree == nullptr) pFree = &ref;
    }
    // Pruning runs only when no entry is free, so IsProcessAlive is not asked at every open.
    if (pFree == nullptr) {
        PruneDeadReferences(object);
        for (auto& ref : object.refs)
            if (ref.nCount == 0) { pFree = &ref; break; }
    }
    if (pFree == nullptr) return false;
    pFree->process = me;
    pFree->nCount = 1;
    return true;
}

void DropReference(SharedObject& object)
{
    const ProcessIdentity& me = ThisProcess();
    for (auto& ref : object.refs) {
        if (ref.nCount != 0 && SameProcess(ref.process, me)) {
            // An entry reaching zero is cleared whole, so any process can take it.
            if (--ref.nCount == 0) ref = SharedProcessRef{};
            break;
        }
    }
    bool bAny = false;
    for (auto& ref : object.refs) bAny = bAny || ref.nCount != 0;
    // After the last reference of any process, the slot is freed and its serial bumped; the name
    // can then be created again as any kind.
    if (!bAny) {
        const uint32_t nSerial = object.nSerial;
        object = SharedObject{};
        object.nSerial = nSerial + 1;
    }
}

// A handle to one slot of the shared table.
class CSharedSyncObject final : public CWaitableObject
{
public:
    // The serial seen at creation is what every later access compares against the slot's current
    // serial.
    CSharedSyncObject(SharedHeader& shared, uint32_t nSlot, uint32_t nSerial)
        : m_shared(shared), m_nSlot(nSlot), m_nSerial(nSerial)
    {
    }
    ~CSharedSyncObject() override
    {
        CSharedLock lock(m_shared);
        SharedObject& object = m_shared.objects[m_nSlot];
        // Drops this process's reference only while the slot is still the object this handle
        // opened.
        if (object.nSerial == m_nSerial && object.kind != OBJ_FREE) DropReference(object);
        lock.NotifyAll();
    }

    SharedHeader& Shared() { return m_shared; }
    uint32_t Slot() const { return m_nSlot; }
    // Null if the slot was reused (cannot happen while this handle holds a reference).
    SharedObject* ObjectLocked()
    {
        SharedObject& object = m_shared.objects[m_nSlot];
        return object.nSerial == m_nSerial ? &object : nullptr;
    }

    bool TryAcquireLocked() override { return TryAcquireLocked(nullptr, nullptr); }

    // pbAbandoned tells a mutex taken over from a dead owner. pnPulsesSeen is
    // the wait's own count of the event's pulses (StartWaitLocked): it is the
    // wait's and not the handle's, so that threads waiting on one handle each
    // see a pulse, and a wait that begins does not hide one from a wait that
    // has yet to wake.
    bool TryAcquireLocked(bool* pbAbandoned, const uint64_t* pnPulsesSeen)
    {
        SharedObject* pObject = ObjectLocked();
        if (!pObject) return false;
        switch (pObject->kind) {
        case OBJ_EVENT:
            // A pulse since the wait began satisfies it without touching bSignaled: a wait started
            // at 4 pulses returns true once nPulses is 5, while a wait started at 5 does not.
            if (pnPulsesSeen && *pnPulsesSeen < pObject->nPulses) return true;
            if (!pObject->bSignaled) return false;
            // An auto-reset event is consumed by the one wait that takes it; a manual-reset event
            // stays signalled for every waiter.
            if (!pObject->bManualReset) pObject->bSignaled = 0;
            return true;
        case OBJ_SEMAPHORE:
            if (pObject->nCount <= 0) return false;
            --pObject->nCount;
            return true;
        case OBJ_MUTEX: {
            const ProcessIdentity& me = ThisProcess();
            const int64_t nThread = CurrentThreadNumber();
            // The owning thread of the owning process takes the mutex again by deepening the
            // count, and must release it as many times.
            if (pObject->nRecursion > 0 && SameProcess(pObject->owner, me) && pObject->nOwnerThread == nThread) {
                ++pObject->nRecursion;
                return true;
            }
            // An owner thread that no longer exists abandons the mutex: the count is cleared and
            // bAbandoned kept until the next taker reads it.
            if (pObject->nRecursion > 0 && !IsThreadAlive(pObject->owner, pObject->nOwnerThread)) {
                pObject->nRecursion = 0;
                pObject->bAbandoned = 1;
            }
            if (pObject->nRecursion > 0) return false;
            pObject->owner = me;
            pObject->nOwnerThread = nThread;
            pObject->nRecursion = 1;
            // Only the first taker after an abandonment is told; the flag is cleared for the next.
            if (pbAbandoned) *pbAbandoned = pObject->bAbandoned != 0;
            pObject->bAbandoned = 0;
            return true;
        }
        default: return false;
        }
    }

    // A wait that starts now must not be satisfied by pulses from before it:
    // the pulses so far, for the wait to keep.
    uint64_t StartWaitLocked()
    {
        SharedObject* pObject = ObjectLocked();
        return pObject ? pObject->nPulses : 0;
    }

private:
    SharedHeader& m_shared;
    uint32_t m_nSlot;
    uint32_t m_nSerial;
};

// Creates or opens a shared object. bCreate: make it when absent.
HANDLE CreateOrOpen(SharedObjectKind kind, const WCHAR* pszName, bool bCreate,
                    void (*initialise)(SharedObject&, const void*), const void* pInit)
{
    std::string name;
    if (pszName != nullptr) {
        name = Utf8FromWide(pszName);
        // The UTF-8 name and its terminator must fit szName, so 511 bytes is the longest name
        // accepted.
        if (name.size() >= SHARED_NAME_BYTES) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
    }
    // An unnamed object can only be created, never opened.
    if (!bCreate && name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SharedHeader& shared = Shared();
    uint32_t nSlot = SHARED_OBJECT_COUNT;
    bool bExisted = false;
    {
        CSharedLock lock(shared);
        // An empty name is never looked up, so each unnamed create takes a fresh slot.
        if (!name.empty()) {
            for (uint32_t i = 0; i < SHARED_OBJECT_COUNT; ++i) {
                SharedObject& object = shared.objects[i];
                if (object.kind == OBJ_FREE || std::strcmp(object.szName, name.c_str()) != 0) continue;
                // Pruning before the kind check lets a name held only by dead processes be reused,
                // even for another kind of object.
                PruneDeadReferences(object);
                if (object.kind == OBJ_FREE) continue;
                if (object.kind != kind) {
                    SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
                    return nullptr;
                }
                nSlot = i;
                bExisted = true;
                break;
            }
        }
        if (!bExisted) {
            if (!bCreate) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            // The first pass takes any free slot without asking whether processes live; only when
            // none is free does the second pass prune used slots one by one until one frees.
            for (int nPass = 0; nPass < 2 && nSlot == SHARED_OBJECT_COUNT; ++nPass) {
                for (uint32_t i = 0; i < SHARED_OBJECT_COUNT; ++i) {
                    if (nPass == 1 && shared.objects[i].kind != OBJ_FREE) PruneDeadReferences(shared.objects[i]);
                    if (shared.objects[i].kind == OBJ_FREE) {
                        nSlot = i;
                        break;
                    }
                }
            }
            if (nSlot == SHARED_OBJECT_COUNT) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            SharedObject& object = shared.objects[nSlot];
            object.kind = kind;
            // size() + 1 copies the terminator; the length was checked against SHARED_NAME_BYTES
            // above.
            std::memcpy(object.szName, name.c_str(), name.size() + 1);
            initialise(object, pInit);
        }
        // Fails when all SHARED_REFS_PER_OBJECT entries belong to other live processes.
        if (!AddReference(shared.objects[nSlot])) {
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return nullptr;
        }
        lock.NotifyAll();
    }
    HANDLE h = AddHandle(std::make_shared<CSharedSyncObject>(shared, nSlot, shared.objects[nSlot].nSerial));
    // On success the last error is ERROR_ALREADY_EXISTS when the name was found, ERROR_SUCCESS
    // otherwise; CSingleInstance::Claim reads it to tell that another copy holds the name.
    SetLastError(bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

struct EventInit {
    BOOL bManualReset;
    BOOL bInitialState;
};
struct MutexInit {
    BOOL bInitialOwner;
};
struct SemaphoreInit {
    LONG nInitial;
    LONG nMaximum;
};

// Runs action on the handle's slot under the shared lock and wakes every waiter afterwards,
// whether or not the action succeeded; a handle of another kind fails with ERROR_INVALID_HANDLE.
template <typename F>
BOOL WithSharedObject(HANDLE h, SharedObjectKind kind, F&& action)
{
    auto object = LookupHandleAs<CSharedSyncObject>(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    CSharedLock lock(object->Shared());
    SharedObject* pObject = object->ObjectLocked();
    if (!pObject || pObject->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const BOOL bResult = action(*pObject);
    lock.NotifyAll();
    return bResult;
}

// Threads: the handle is signalled when the thread function returns.
class CThreadObject final : public CWaitableObject
{
public:
    // Waits read this under the shared lock, and the thread sets it under that lock, so a wait
    // cannot check it and then sleep past the change.
    bool TryAcquireLocked() override { return m_bExited.load(); }

    std::atomic<bool> m_bExited{false};
    std::atomic<DWORD> m_dwExitCode{STILL_ACTIVE};
    std::atomic<int> m_nPriority{THREAD_PRIORITY_NORMAL};
    DWORD m_dwThreadId = 0;
    std::mutex m_startLock;
    std::condition_variable m_startSignal;
    // Guarded by m_startLock; the new thread sleeps on m_startSignal until this is false.
    bool m_bSuspended = false;
};

// One counter, starting at 1, serves both CreateThread and GetCurrentThreadId, so every thread of
// this process gets a distinct id.
std::atomic<DWORD> s_nNextThreadId{1};
thread_local DWORD t_dwThreadId = 0;

// The threads of this process inside a wait (a Sleep too), and those
// waiting on each slot of the shared table through any handle, for tests
// that must not release or time a wait before it has begun.
std::atomic<unsigned> s_nThreadsWaiting{0};
// Indexed by slot, so waits through different handles to one named object are counted together.
std::atomic<unsigned> s_nThreadsWaitingOnSlot[SHARED_OBJECT_COUNT];

std::atomic<unsigned>& WaitingCount(CWaitableObject& object)
{
    // Shared objects are counted by slot; any other waitable counts on the object itself.
    if (auto* pShared = dynamic_cast<CSharedSyncObject*>(&object)) return s_nThreadsWaitingOnSlot[pShared->Slot()];
    return object.m_nThreadsWaiting;
}

class CWaitCount
{
public:
    explicit CWaitCount(const std::vector<std::shared_ptr<CWaitableObject>>& objects) : m_objects(objects)
    {
        for (auto& object : m_objects) ++WaitingCount(*object);
        ++s_nThreadsWaiting;
    }
    ~CWaitCount()
    {
        for (auto& object : m_objects) --WaitingCount(*object);
        --s_nThreadsWaiting;
    }
    CWaitCount(const CWaitCount&) = delete;
    CWaitCount& operator=(const CWaitCount&) = delete;

private:
    const std::vector<std::shared_ptr<CWaitableObject>>& m_objects;
};
}

unsigned CountThreadsWaiting(HANDLE hObject)
{
    // A null handle asks for every wait of this process.
    if (hObject == nullptr) return s_nThreadsWaiting.load();
    auto object = std::dynamic_pointer_cast<CWaitableObject>(LookupHandle(hObject));
    return object ? WaitingCount(*object).load() : 0;
}

bool WaitUntilThreadsWait(HANDLE hObject, unsigned nThreads, unsigned nTimeoutMs)
{
    std::shared_ptr<CWaitableObject> object;
    if (hObject != nullptr) {
        object = std::dynamic_pointer_cast<CWaitableObject>(LookupHandle(hObject));
        if (!object) return false;
    }
    const std::atomic<unsigned>& nWaiting = object ? WaitingCount(*object) : s_nThreadsWaiting;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    // Polled every millisecond of real time until at least nThreads wait or nTimeoutMs pass,
    // whatever the virtual clock shows.
    while (nWaiting.load() < nThreads) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void NotifyWaiters()
{
    SharedHeader& shared = Shared();
    // Taken only to wake every waiter, as ShellExecuteEx's reaper thread does after a program
    // ends.
    CSharedLock lock(shared);
    lock.NotifyAll();
}

HANDLE CreateEvent(SECURITY_ATTRIBUTES*, BOOL bManualReset, BOOL bInitialState, const WCHAR* pszName)
{
    const EventInit init{bManualReset, bInitialState};
    return CreateOrOpen(
        OBJ_EVENT, pszName, true,
        [](SharedObject& object, const void* p) {
            const auto& init = *static_cast<const EventInit*>(p);
            object.bManualReset = init.bManualReset ? 1 : 0;
            object.bSignaled = init.bInitialState ? 1 : 0;
        },
        &init);
}

HANDLE OpenEvent(DWORD, BOOL, const WCHAR* pszName)
{
    // No initialiser is passed: when bCreate is false CreateOrOpen returns before creating
    // anything.
    return CreateOrOpen(OBJ_EVENT, pszName, false, nullptr, nullptr);
}

BOOL SetEvent(HANDLE hEvent)
{
    return WithSharedObject(hEvent, OBJ_EVENT, [](SharedObject& object) {
        object.bSignaled = 1;
        return TRUE;
    });
}

BOOL ResetEvent(HANDLE hEvent)
{
    return WithSharedObject(hEvent, OBJ_EVENT, [](SharedObject& object) {
        object.bSignaled = 0;
        return TRUE;
    });
}

BOOL PulseEvent(HANDLE hEvent)
{
    // Releases the threads waiting now and leaves the event reset.
    return WithSharedObject(hEvent, OBJ_EVENT, [](SharedObject& object) {
        // The counter, not bSignaled, releases current waits: each compares it with the count
        // taken when it began. An event left signalled is reset too.
        ++object.nPulses;
        object.bSignaled = 0;
        return TRUE;
    });
}

HANDLE CreateMutex(SECURITY_ATTRIBUTES*, BOOL bInitialOwner, const WCHAR* pszName)
{
    const MutexInit init{bInitialOwner};
    HANDLE h = CreateOrOpen(
        OBJ_MUTEX, pszName, true,
        [](SharedObject& object, const void* p) {
            // Runs only for a newly made mutex, so only then is the caller made its owner.
            if (static_cast<const MutexInit*>(p)->bInitialOwner) {
                object.owner = ThisProcess();
                object.nOwnerThread = CurrentThreadNumber();
                object.nRecursion = 1;
            }
        },
        &init);
    // An existing mutex is not taken by bInitialOwner, as on Windows CE.
    return h;
}

HANDLE OpenMutex(DWORD, BOOL, const WCHAR* pszName)
{
    return CreateOrOpen(OBJ_MUTEX, pszName, false, nullptr, nullptr);
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    return WithSharedObject(hMutex, OBJ_MUTEX, [](SharedObject& object) -> BOOL {
        // Only the owning thread of the owning process may release; anyone else gets
        // ERROR_NOT_OWNER and nothing changes.
        if (object.nRecursion == 0 || !SameProcess(object.owner, ThisProcess()) ||
            object.nOwnerThread != CurrentThreadNumber()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // The owner is cleared only when the count reaches 0: three acquires need three releases.
        if (--object.nRecursion == 0) {
            object.owner = ProcessIdentity{};
            object.nOwnerThread = 0;
        }
        return TRUE;
    });
}

HANDLE CreateSemaphore(SECURITY_ATTRIBUTES*, LONG nInitialCount, LONG nMaximumCount, const WCHAR* pszName)
{
    // The maximum must be positive and 0 <= initial <= maximum: (2, 5) is accepted, (6, 5)
    // refused. For an existing semaphore these values are checked but not applied.
    if (nMaximumCount <= 0 || nInitialCount < 0 || nInitialCount > nMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SemaphoreInit init{nInitialCount, nMaximumCount};
    return CreateOrOpen(
        OBJ_SEMAPHORE, pszName, true,
        [](SharedObject& object, const void* p) {
            object.nCount = static_cast<const SemaphoreInit*>(p)->nInitial;
            object.nMaxCount = static_cast<const SemaphoreInit*>(p)->nMaximum;
        },
        &init);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG nReleaseCount, LONG* pnPreviousCount)
{
    return WithSharedObject(hSemaphore, OBJ_SEMAPHORE, [&](SharedObject& object) -> BOOL {
        // The room left is taken as nMaxCount - nCount so that no sum can overflow: a count of 3
        // of 5 accepts a release of 1 or 2 and refuses 3.
        if (nReleaseCount <= 0 || nReleaseCount > object.nMaxCount - object.nCount) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (pnPreviousCount) *pnPreviousCount = object.nCount;
        object.nCount += nReleaseCount;
        return TRUE;
    });
}

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hObject, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    // A count of 0 is accepted and then only the timeout can end the wait.
    if (nCount > MAXIMUM_WAIT_OBJECTS || (nCount > 0 && pHandles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<CWaitableObject>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = std::dynamic_pointer_cast<CWaitableObject>(LookupHandle(pHandles[i]));
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }

    SharedHeader& shared = Shared();
    const int64_t nStart = TerminalClock::NowMs();
    CBlockedMark mark;
    // Objects are checked, and the wait goes to sleep, with this lock held, so no change can fall
    // between a check and the sleep.
    CSharedLock lock(shared);
    std::vector<uint64_t> pulsesSeen(nCount, 0);
    // Each shared object's pulse count is taken now, before the first check, so only pulses after
    // this point release the wait.
    for (DWORD i = 0; i < nCount; ++i)
        if (auto* pShared = dynamic_cast<CSharedSyncObject*>(objects[i].get())) pulsesSeen[i] = pShared->StartWaitLocked();
    // From here on a pulse, a set or a move of the clock reaches this wait.
    CWaitCount counted(objects);

    for (;;) {
        // Any-wait: the first object in handle order that can be taken wins, so lower indices are
        // preferred when several are ready; the result is WAIT_OBJECT_0 + i, or WAIT_ABANDONED_0 +
        // i for an abandoned mutex.
        if (!bWaitAll) {
            for (DWORD i = 0; i < nCount; ++i) {
                bool bAbandoned = false;
                auto* pShared = dynamic_cast<CSharedSyncObject*>(objects[i].get());
                // Only shared objects take the pulse count and the abandonment flag; other
                // waitables answer through their own TryAcquireLocked.
                const bool bGot =
                    pShared ? pShared->TryAcquireLocked(&bAbandoned, &pulsesSeen[i]) : objects[i]->TryAcquireLocked();
                if (bGot) {
                    lock.NotifyAll();
                    return (bAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
            }
        } else if (nCount > 0) {
            // All at once or none: probe each, and only when every one is ready take them.
            bool bAllReady = true;
            // Shared objects are only inspected in this loop, so when one is not ready nothing has
            // been taken from any of them.
            for (DWORD i = 0; i < nCount && bAllReady; ++i) {
                auto* pShared = dynamic_cast<CSharedSyncObject*>(objects[i].get());
                SharedObject* pObject = pShared ? pShared->ObjectLocked() : nullptr;
                // A mutex is ready when free, already held by this thread, or held by a thread
                // that no longer exists.
                if (pObject && pObject->kind == OBJ_EVENT) bAllReady = pObject->bSignaled != 0;
                else if (pObject && pObject->kind == OBJ_SEMAPHORE) bAllReady = pObject->nCount > 0;
                else if (pObject && pObject->kind == OBJ_MUTEX)
                    bAllReady = pObject->nRecursion == 0 ||
                                (SameProcess(pObject->owner, ThisProcess()) &&
                                 pObject->nOwnerThread == CurrentThreadNumber()) ||
                                !IsThreadAlive(pObject->owner, pObject->nOwnerThread);
                else if (!pShared) bAllReady = objects[i]->TryAcquireLocked();
            }
            // The probe and the takes happen within one hold of the lock, so what the probe found
            // ready is still ready to take.
            if (bAllReady) {
                bool bAnyAbandoned = false;
                for (auto& object : objects) {
                    bool bAbandoned = false;
                    if (auto* pShared = dynamic_cast<CSharedSyncObject*>(object.get()))
                        pShared->TryAcquireLocked(&bAbandoned, nullptr);
                    bAnyAbandoned = bAnyAbandoned || bAbandoned;
                }
                lock.NotifyAll();
                // An all-wait returns WAIT_OBJECT_0 or WAIT_ABANDONED_0 with no index.
                return bAnyAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            }
        }

        int64_t nWaitMs = POLL_MS;
        // With the real clock a 120 ms wait that has run 100 ms sleeps the last 20 ms and times
        // out on the next pass; with the virtual clock every sleep is a full POLL_MS, and only the
        // virtual tick moving ends the wait by time.
        if (dwMilliseconds != INFINITE) {
            const int64_t nNow = shared.bVirtualClock ? shared.nVirtualNowMs : TerminalClock::NowMs();
            const int64_t nElapsed = nNow - nStart;
            if (nElapsed >= int64_t(dwMilliseconds)) return WAIT_TIMEOUT;
            if (!shared.bVirtualClock) nWaitMs = std::min<int64_t>(POLL_MS, int64_t(dwMilliseconds) - nElapsed);
        }
        // The change count is recorded just before sleeping, so IsThreadBlockedInWait can tell
        // this thread sleeps on the state it last checked.
        mark.Set(__atomic_load_n(&shared.nChanges, __ATOMIC_ACQUIRE));
        lock.WaitForChange(std::max<int64_t>(nWaitMs, 1));
    }
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T, LPTHREAD_START_ROUTINE pStart, LPVOID pParameter, DWORD dwFlags,
                    DWORD* pdwThreadId)
{
    if (pStart == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<CThreadObject>();
    thread->m_dwThreadId = s_nNextThreadId++;
    thread->m_bSuspended = (dwFlags & CREATE_SUSPENDED) != 0;
    try {
        // std::thread throws std::system_error when no thread can be started; that becomes
        // ERROR_NOT_ENOUGH_MEMORY.
        std::thread([thread, pStart, pParameter] {
            // The new thread takes the id CreateThread chose, so GetCurrentThreadId inside it
            // equals *pdwThreadId.
            t_dwThreadId = thread->m_dwThreadId;
            {
                std::unique_lock lock(thread->m_startLock);
                // With CREATE_SUSPENDED the thread stops here until ResumeThread clears the flag.
                thread->m_startSignal.wait(lock, [&] { return !thread->m_bSuspended; });
            }
            const DWORD dwExit = pStart(pParameter);
            thread->m_dwExitCode = dwExit;
            SharedHeader& shared = Shared();
            // The exit is marked under the shared lock and every waiter then woken, so a wait on
            // this handle cannot miss it.
            CSharedLock lock(shared);
            thread->m_bExited = true;
            lock.NotifyAll();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (pdwThreadId) *pdwThreadId = thread->m_dwThreadId;
    return AddHandle(thread);
}

DWORD ResumeThread(HANDLE hThread)
{
    auto thread = LookupHandleAs<CThreadObject>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard lock(thread->m_startLock);
    // Returns 1 when the thread was held by CREATE_SUSPENDED, else 0; a second resume returns 0.
    const DWORD dwPrevious = thread->m_bSuspended ? 1 : 0;
    thread->m_bSuspended = false;
    thread->m_startSignal.notify_all();
    return dwPrevious;
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* pdwExitCode)
{
    auto thread = LookupHandleAs<CThreadObject>(hThread);
    if (!thread || !pdwExitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *pdwExitCode = thread->m_bExited ? thread->m_dwExitCode.load() : STILL_ACTIVE;
    return TRUE;
}

namespace {
thread_local int t_nCurrentPriority = THREAD_PRIORITY_NORMAL;
// The value GetCurrentThread returns; it is recognised by value and never looked up among handles.
const HANDLE CURRENT_THREAD_PSEUDO = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    if (hThread == CURRENT_THREAD_PSEUDO) {
        // The calling thread's priority is kept per thread, apart from any CThreadObject's
        // m_nPriority.
        t_nCurrentPriority = nPriority;
        return TRUE;
    }
    auto thread = LookupHandleAs<CThreadObject>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    thread->m_nPriority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread)
{
    if (hThread == CURRENT_THREAD_PSEUDO) return t_nCurrentPriority;
    auto thread = LookupHandleAs<CThreadObject>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return thread->m_nPriority;
}

HANDLE GetCurrentThread() { return CURRENT_THREAD_PSEUDO; }

DWORD GetCurrentThreadId()
{
    // A thread not started by CreateThread gets its id on first ask, from the same counter.
    if (t_dwThreadId == 0) t_dwThreadId = s_nNextThreadId++;
    return t_dwThreadId;
}

DWORD GetCurrentProcessId() { return DWORD(ThisProcess().nPid); }

bool IsThreadBlockedInWait(DWORD dwThreadId)
{
    BlockedThreads& blocked = Blocked();
    std::lock_guard lock(blocked.lock);
    const auto found = blocked.changesSeen.find(dwThreadId);
    // Blocked only when asleep and nothing has changed since it went to sleep; any later change
    // may already be waking it.
    return found != blocked.changesSeen.end() &&
           found->second == __atomic_load_n(&Shared().nChanges, __ATOMIC_ACQUIRE);
}

void InitializeCriticalSection(CRITICAL_SECTION* pSection)
{
    // A recursive mutex, so the same thread may enter again; it lives until DeleteCriticalSection,
    // and the enter and leave calls need it initialised.
    if (pSection) pSection->pImpl = new std::recursive_mutex();
}

void DeleteCriticalSection(CRITICAL_SECTION* pSection)
{
    if (!pSection) return;
    delete static_cast<std::recursive_mutex*>(pSection->pImpl);
    pSection->pImpl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* pSection) { static_cast<std::recursive_mutex*>(pSection->pImpl)->lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* pSection) { static_cast<std::recursive_mutex*>(pSection->pImpl)->unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection)
{
    return static_cast<std::recursive_mutex*>(pSection->pImpl)->try_lock() ? TRUE : FALSE;
}

LONG InterlockedIncrement(LONG volatile* pValue) { return __atomic_add_fetch(pValue, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* pValue) { return __atomic_sub_fetch(pValue, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* pTarget, LONG nValue)
{
    return __atomic_exchange_n(pTarget, nValue, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* pDestination, LONG nExchange, LONG nComparand)
{
    // On a mismatch the builtin writes the current value into nComparand; on a match nComparand
    // already equals it, so the old value is returned either way.
    __atomic_compare_exchange_n(pDestination, &nComparand, nExchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return nComparand;
}
