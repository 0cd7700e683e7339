// State that every process of one terminal root shares: the named-object
// table and the clock. It lives in a file mapping in the root's host folder,
// guarded by one robust process-shared mutex. Every change bumps a change
// counter and wakes the futex on it, so that a wait in one process is
// released by a set or release in another. (A process-shared condition
// variable would not do: a waiter that dies inside it can leave the next
// broadcast blocked for ever, holding the lock.)
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

#include "core/WinTypes.h"

constexpr uint32_t SHARED_OBJECT_COUNT = 2048;
constexpr uint32_t SHARED_NAME_BYTES = 512;
// Processes that can hold one object at once: four times what a Windows CE 5
// terminal runs at most (32), so every program and service of the root can.
constexpr uint32_t SHARED_REFS_PER_OBJECT = 128;

enum SharedObjectKind : uint32_t { OBJ_FREE = 0, OBJ_EVENT = 1, OBJ_MUTEX = 2, OBJ_SEMAPHORE = 3 };

// A process as its pid and start time, so a reused pid is not taken for the
// process that held a reference or a mutex.
struct ProcessIdentity {
    int32_t nPid = 0;
    uint64_t nStartTime = 0;
};

struct SharedProcessRef {
    ProcessIdentity process;
    uint32_t nCount = 0;
};

struct SharedObject {
    uint32_t kind = OBJ_FREE;
    uint32_t nSerial = 0;  // changes each time the slot is reused
    char szName[SHARED_NAME_BYTES] = {};
    // events
    uint32_t bManualReset = 0;
    uint32_t bSignaled = 0;
    uint64_t nPulses = 0;
    // semaphores
    int32_t nCount = 0;
    int32_t nMaxCount = 0;
    // mutexes
    ProcessIdentity owner;
    int64_t nOwnerThread = 0;
    uint32_t nRecursion = 0;
    uint32_t bAbandoned = 0;
    SharedProcessRef refs[SHARED_REFS_PER_OBJECT];
};

struct SharedHeader {
    uint32_t nMagic;
    uint32_t nVersion;
    pthread_mutex_t lock;
    uint32_t nChanges;  // bumped under the lock at every change; waited on as a futex
    // the clock
    uint32_t bVirtualClock;
    int64_t nVirtualNowMs;      // the virtual tick, in ms
    int64_t nVirtualBaseUtcMs;  // terminal UTC at virtual tick 0
    int64_t nTimeOffsetMs;      // terminal time minus host time (real mode)
    // the lock keys' toggles, one bit a key (core/LockKeys.h), changed atomically
    uint32_t nLockKeyToggles;
    SharedObject objects[SHARED_OBJECT_COUNT];
};

// The shared state of the current root, mapped on first use.
SharedHeader& Shared();

const ProcessIdentity& ThisProcess();
bool IsProcessAlive(const ProcessIdentity& process);
bool IsThreadAlive(const ProcessIdentity& process, int64_t nThread);
int64_t CurrentThreadNumber();

// Holds the shared lock; a lock whose holder died is taken over as consistent
// (every change under it is a few stores, so the table stays usable).
class CSharedLock
{
public:
    explicit CSharedLock(SharedHeader& shared);
    ~CSharedLock();
    CSharedLock(const CSharedLock&) = delete;
    CSharedLock& operator=(const CSharedLock&) = delete;

    // Waits for a change, at most nRealMs of real time.
    void WaitForChange(int64_t nRealMs);
    void NotifyAll();

private:
    SharedHeader& m_shared;
};

// Persisted terminal time offset (the host clock is never changed).
void SaveTimeOffset(int64_t nOffsetMs);
