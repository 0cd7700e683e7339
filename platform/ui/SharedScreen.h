// The terminal's one screen, shared by every process of a root. A small
// table in the root's host folder ("screen.shm") holds one slot per process
// with windows: whether it presents the screen (composes every process's
// windows: the display window, a test), how the screen was last turned, the
// activation stamp of its
// foreground window (keys go to the most recent one), and a ring of input
// sent to it from the presenting process or from the terminal's control.
// Each process's windows and pixels are published beside it, in
// "screen/<pid>-<start>.layer", while some other process presents.
//
// Header-only so that the terminal's control command can send a key without
// the window system.
#pragma once

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <new>

#include "core/SharedState.h"

constexpr uint32_t SCREEN_TABLE_MAGIC = 0x4E524353;  // "SCRN"
constexpr uint32_t SCREEN_TABLE_VERSION = 3;
constexpr uint32_t SCREEN_SLOTS = 64;
constexpr uint32_t SCREEN_INPUT_RING = 64;

enum ScreenInputKind : uint32_t { SCREEN_INPUT_STYLUS = 1, SCREEN_INPUT_KEY = 2 };

// A stylus event (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP at screen
// coordinates x, y) or a key message (nMessage, nVk, nLParam).
struct ScreenInput {
    uint32_t nKind = 0;
    uint32_t nMessage = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t nVk = 0;
    uint32_t nLParam = 0;
};

struct ScreenSlot {
    ProcessIdentity process;  // nPid 0: a free slot
    uint32_t nPresenting;     // non-zero while the process composes the shared screen
    uint32_t nWake;           // bumped (and woken as a futex) when there is news for the process
    uint64_t nForeground;     // activation stamp of its visible foreground window, 0 when none
    uint32_t nPublishedFor;   // the presenter changes its last published layer answered
    uint32_t nInputHead;      // ring indices, under the table's lock
    uint32_t nInputTail;
    ScreenInput input[SCREEN_INPUT_RING];
};

struct ScreenTable {
    uint32_t nMagic;
    uint32_t nVersion;
    pthread_mutex_t lock;
    uint32_t nPresenterChanges;  // bumped whenever a process starts or stops presenting
    uint32_t nPublished;         // bumped at every layer published
    ProcessIdentity stylus;      // the process the stylus went down on, until it is lifted (nPid 0: none)
    // How a process of the root last turned the screen (nTurned 0: none did,
    // it is upright): the display orientation and whether it is then wide.
    uint32_t nTurned;
    uint32_t nOrientation;
    uint32_t nLandscape;
    ScreenSlot slots[SCREEN_SLOTS];
};

inline std::filesystem::path ScreenTablePath(const std::filesystem::path& hostFolder) { return hostFolder / "screen.shm"; }
inline std::filesystem::path ScreenLayerFolder(const std::filesystem::path& hostFolder) { return hostFolder / "screen"; }

// Maps the table of a root's host folder; with bCreate the first process
// lays it out (under flock, so no second one sees it half-made). Null when
// absent and not created, or on failure. The mapping is never unmapped.
inline ScreenTable* OpenScreenTable(const std::filesystem::path& hostFolder, bool bCreate)
{
    const std::filesystem::path file = ScreenTablePath(hostFolder);
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC | (bCreate ? O_CREAT : 0), 0600);
    if (fd < 0) return nullptr;
    flock(fd, LOCK_EX);
    struct stat st {};
    fstat(fd, &st);
    const bool bFresh = size_t(st.st_size) != sizeof(ScreenTable);
    if (bFresh && (!bCreate || ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(ScreenTable)) != 0)) {
        flock(fd, LOCK_UN);
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(ScreenTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        flock(fd, LOCK_UN);
        close(fd);
        return nullptr;
    }
    auto* pTable = static_cast<ScreenTable*>(p);
    if (bFresh || pTable->nMagic != SCREEN_TABLE_MAGIC || pTable->nVersion != SCREEN_TABLE_VERSION) {
        if (!bCreate) {
            munmap(p, sizeof(ScreenTable));
            pTable = nullptr;
        } else {
            new (pTable) ScreenTable{};
            pthread_mutexattr_t attr;
            pthread_mutexattr_init(&attr);
            pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
            pthread_mutex_init(&pTable->lock, &attr);
            pthread_mutexattr_destroy(&attr);
            pTable->nVersion = SCREEN_TABLE_VERSION;
            pTable->nMagic = SCREEN_TABLE_MAGIC;
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    return pTable;
}

// Holds the table's lock; a lock whose holder died is taken over (every
// change under it is a few stores).
class CScreenTableLock
{
public:
    explicit CScreenTableLock(ScreenTable& table) : m_table(table)
    {
        if (pthread_mutex_lock(&m_table.lock) == EOWNERDEAD) pthread_mutex_consistent(&m_table.lock);
    }
    ~CScreenTableLock() { pthread_mutex_unlock(&m_table.lock); }
    CScreenTableLock(const CScreenTableLock&) = delete;
    CScreenTableLock& operator=(const CScreenTableLock&) = delete;

private:
    ScreenTable& m_table;
};

inline bool SameProcess(const ProcessIdentity& a, const ProcessIdentity& b)
{
    return a.nPid == b.nPid && a.nStartTime == b.nStartTime;
}

inline void WakeScreenSlot(ScreenSlot& slot)
{
    __atomic_add_fetch(&slot.nWake, 1, __ATOMIC_RELEASE);
    syscall(SYS_futex, &slot.nWake, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Waits at most nRealMs for the slot's wake counter to move from nSeen.
inline void WaitScreenSlot(ScreenSlot& slot, uint32_t nSeen, int nRealMs)
{
    timespec timeout{};
    timeout.tv_sec = time_t(nRealMs / 1000);
    timeout.tv_nsec = long(nRealMs % 1000) * 1000000L;
    syscall(SYS_futex, &slot.nWake, FUTEX_WAIT, nSeen, &timeout, nullptr, 0);
}

// Queues input for the process of a slot and wakes it; false when its ring
// is full or the slot is no longer that process's.
inline bool PostScreenInput(ScreenTable& table, const ProcessIdentity& process, const ScreenInput& input)
{
    {
        CScreenTableLock lock(table);
        for (ScreenSlot& slot : table.slots) {
            if (!SameProcess(slot.process, process)) continue;
            if (slot.nInputTail - slot.nInputHead >= SCREEN_INPUT_RING) return false;
            slot.input[slot.nInputTail % SCREEN_INPUT_RING] = input;
            ++slot.nInputTail;
            WakeScreenSlot(slot);
            return true;
        }
    }
    return false;
}

// The living process whose visible foreground window was activated last, and
// its stamp; nPid 0 when no process has one. pExclude's own slot is skipped.
inline ProcessIdentity ForegroundScreenProcess(ScreenTable& table, uint64_t* pnStamp,
                                               const ProcessIdentity* pExclude = nullptr)
{
    ProcessIdentity best;
    uint64_t nBest = 0;
    ProcessIdentity candidates[SCREEN_SLOTS];
    uint64_t stamps[SCREEN_SLOTS];
    uint32_t nCandidates = 0;
    {
        CScreenTableLock lock(table);
        for (const ScreenSlot& slot : table.slots) {
            const uint64_t nStamp = __atomic_load_n(&slot.nForeground, __ATOMIC_ACQUIRE);
            if (slot.process.nPid == 0 || nStamp == 0) continue;
            if (pExclude && SameProcess(slot.process, *pExclude)) continue;
            candidates[nCandidates] = slot.process;
            stamps[nCandidates++] = nStamp;
        }
    }
    // Liveness reads /proc: done without the table's lock.
    for (uint32_t i = 0; i < nCandidates; ++i)
        if (stamps[i] > nBest && IsProcessAlive(candidates[i])) {
            nBest = stamps[i];
            best = candidates[i];
        }
    if (pnStamp) *pnStamp = nBest;
    return best;
}

// The key message a key-down or key-up makes (WM_KEYDOWN 0x100, WM_KEYUP
// 0x101; VK_MENU and VK_F10 make the system ones), as keybd_event does.
inline ScreenInput ScreenKeyInput(uint8_t bVk, bool bDown, bool bWasDown, bool bAlt)
{
    const bool bSys = bAlt || bVk == 0x12 || bVk == 0x79;
    ScreenInput input;
    input.nKind = SCREEN_INPUT_KEY;
    input.nMessage = bDown ? (bSys ? 0x104u : 0x100u) : (bSys ? 0x105u : 0x101u);
    input.nVk = bVk;
    input.nLParam = 1u | ((bWasDown ? 1u : 0u) << 30) | ((bDown ? 0u : 1u) << 31);
    return input;
}
