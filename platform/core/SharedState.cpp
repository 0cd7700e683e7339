#include "core/SharedState.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <new>
#include <string>

#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t SHARED_MAGIC = 0x54524D4C;  // "TRML"
constexpr uint32_t SHARED_VERSION = 6;

struct TaskStat {
    char cState = 0;
    uint64_t nStartTime = 0;
};

// The state and start time of a process (or of one of its threads, by path).
TaskStat ReadTaskStat(const char* pszStatPath)
{
    std::ifstream in(pszStatPath);
    std::string line;
    if (!std::getline(in, line)) return {};
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const size_t nClose = line.rfind(')');
    if (nClose == std::string::npos || nClose + 2 >= line.size()) return {};
    const char* p = line.c_str() + nClose + 2;
    TaskStat stat;
    stat.cState = *p;
    for (int nField = 3; nField < 22 && *p; ++nField) {
        p = std::strchr(p, ' ');
        if (!p) return {};
        ++p;
    }
    stat.nStartTime = std::strtoull(p, nullptr, 10);
    return stat;
}

TaskStat ReadProcessStat(int32_t nPid)
{
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/stat", nPid);
    return ReadTaskStat(szPath);
}

bool IsEnded(char cState) { return cState == 'Z' || cState == 'X'; }

// A process that has ended but is not yet reaped by its parent keeps its
// pid, start time and /proc entry; it is dead all the same. Its main thread
// shows as a zombie too when only that thread ended, so the process counts
// as ended only when no other thread is left.
bool HasOnlyEndedThreads(int32_t nPid)
{
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/task", nPid);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(szPath, ec)) {
        const std::string task = entry.path().filename().string();
        if (task == std::to_string(nPid)) continue;
        const std::string stat = entry.path().string() + "/stat";
        const TaskStat taskStat = ReadTaskStat(stat.c_str());
        if (taskStat.cState != 0 && !IsEnded(taskStat.cState)) return false;
    }
    return true;
}

int64_t ReadTimeOffset(const fs::path& file)
{
    std::ifstream in(file);
    long long nOffset = 0;
    if (in >> nOffset) return nOffset;
    return 0;
}

void InitialiseTableLock(pthread_mutex_t& lock)
{
    pthread_mutexattr_t mutexAttr;
    pthread_mutexattr_init(&mutexAttr);
    pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&mutexAttr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&lock, &mutexAttr);
    pthread_mutexattr_destroy(&mutexAttr);
}

// A table just cut to size is all zeros, which is every object free; only a
// table laid out again is cleared (the table is megabytes, mostly untouched).
void InitialiseHeader(SharedHeader* pHeader, bool bZeroed, int64_t nTimeOffsetMs)
{
    if (!bZeroed) new (pHeader) SharedHeader{};
    InitialiseTableLock(pHeader->lock);
    pHeader->nChanges = 0;
    pHeader->nTimeOffsetMs = nTimeOffsetMs;
    pHeader->nVersion = SHARED_VERSION;
    pHeader->nMagic = SHARED_MAGIC;
}

// The table outlives every process of the root (it is a file), so what the
// last ones left in it (a lock word naming a thread of a process that died
// with the host, signalled events, a virtual clock) would greet the next
// boot. Every process that maps the table holds a shared flock on the file
// for its life; a process that can take it exclusively is the only one that
// uses the table, and lays it out afresh, as a new boot of the terminal
// would. flock locks end with their holders, a crash of the host included.
struct MappedTable {
    SharedHeader* pHeader = nullptr;
    int fd = -1;  // holds the share
};

MappedTable MapSharedState(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path file = folder / "objects.shm";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    const bool bAlone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Not alone: wait while another newcomer lays the table out (it holds
    // the exclusive lock until it is done), then share it.
    if (!bAlone && flock(fd, LOCK_SH) != 0) {
        close(fd);
        return {};
    }
    struct stat st {};
    fstat(fd, &st);
    const bool bWrongSize = size_t(st.st_size) != sizeof(SharedHeader);
    // A table of another size that others have open is another build's:
    // cutting it to this one's would pull the pages from under them.
    if (bWrongSize && !bAlone) {
        std::fprintf(stderr, "terminal: the programs of another build use the shared object table in %s; end them "
                             "first\n", folder.c_str());
        close(fd);
        return {};
    }
    if (bWrongSize && (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(SharedHeader)) != 0)) {
        close(fd);
        return {};
    }
    void* p = mmap(nullptr, sizeof(SharedHeader), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return {};
    }
    auto* pHeader = static_cast<SharedHeader*>(p);
    if (bAlone || bWrongSize || pHeader->nMagic != SHARED_MAGIC || pHeader->nVersion != SHARED_VERSION)
        InitialiseHeader(pHeader, bWrongSize, ReadTimeOffset(folder / "time-offset"));
    // Going from exclusive to shared lets the others in; nobody can lay the
    // table out again while this process holds its share.
    if (bAlone) flock(fd, LOCK_SH);
    return {pHeader, fd};
}

std::mutex s_mapLock;
SharedHeader* s_pShared = nullptr;
unsigned s_nMappedGeneration = 0;

// Whether a thread of this host still exists (its process may be another user's).
bool ThreadExists(pid_t nThread) { return kill(nThread, 0) == 0 || errno == EPERM; }

// The lock word of the table's robust mutex names its holder's thread. When
// that thread ended without the kernel releasing the lock for it (its
// process died with the host, or the word was left in the file some other
// way), nobody would ever wake the waiters. Marking the word as the kernel
// marks a dead holder's lets the next locker take it over, with EOWNERDEAD.
void ReleaseLockOfDeadHolder(pthread_mutex_t& lock)
{
    auto* pWord = reinterpret_cast<uint32_t*>(&lock.__data.__lock);
    uint32_t nWord = __atomic_load_n(pWord, __ATOMIC_ACQUIRE);
    const pid_t nHolder = pid_t(nWord & FUTEX_TID_MASK);
    if (nHolder == 0 || ThreadExists(nHolder)) return;
    const uint32_t nReleased = (nWord & FUTEX_WAITERS) | FUTEX_OWNER_DIED;
    if (__atomic_compare_exchange_n(pWord, &nWord, nReleased, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        syscall(SYS_futex, pWord, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

// Every change under the lock is a few stores, so a lock taken over from a
// dead holder leaves the table usable.
void LockTable(pthread_mutex_t& lock)
{
    for (;;) {
        // The lock is held for microseconds; a second without it is long
        // enough to look whether its holder still lives.
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 1;
        const int nResult = pthread_mutex_timedlock(&lock, &deadline);
        if (nResult == 0) return;
        if (nResult == EOWNERDEAD) {
            pthread_mutex_consistent(&lock);
            return;
        }
        if (nResult == ENOTRECOVERABLE) {
            // A holder died between taking it over and marking it consistent,
            // and nobody owns the mutex now: it is made anew.
            InitialiseTableLock(lock);
            continue;
        }
        ReleaseLockOfDeadHolder(lock);
    }
}
}

SharedHeader& Shared()
{
    std::lock_guard lock(s_mapLock);
    const unsigned nGeneration = TerminalRootGeneration();
    if (s_pShared == nullptr || s_nMappedGeneration != nGeneration) {
        // A previous root's mapping stays mapped, and its share held (the
        // descriptor stays open for the process's life): handles opened
        // there still use that table, and a return to that root finds it
        // as it was.
        const MappedTable table = MapSharedState(HostStateFolder());
        if (table.pHeader == nullptr) {
            std::fprintf(stderr, "terminal: cannot map the shared object table in %s\n",
                         HostStateFolder().c_str());
            std::abort();
        }
        s_pShared = table.pHeader;
        s_nMappedGeneration = nGeneration;
    }
    return *s_pShared;
}

const ProcessIdentity& ThisProcess()
{
    // Recomputed after fork: the child is another process.
    static thread_local ProcessIdentity s_identity;
    const int32_t nPid = getpid();
    if (s_identity.nPid != nPid) s_identity = ProcessIdentity{nPid, ReadProcessStat(nPid).nStartTime};
    return s_identity;
}

bool IsProcessAlive(const ProcessIdentity& process)
{
    if (process.nPid <= 0) return false;
    if (process.nPid == getpid()) return true;
    const TaskStat stat = ReadProcessStat(process.nPid);
    if (stat.nStartTime != process.nStartTime || stat.cState == 0) return false;
    return !IsEnded(stat.cState) || !HasOnlyEndedThreads(process.nPid);
}

bool IsThreadAlive(const ProcessIdentity& process, int64_t nThread)
{
    if (!IsProcessAlive(process)) return false;
    char szPath[96];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/task/%lld/stat", process.nPid, static_cast<long long>(nThread));
    // A main thread that ended while others run stays listed, as a zombie.
    const TaskStat stat = ReadTaskStat(szPath);
    return stat.cState != 0 && !IsEnded(stat.cState);
}

int64_t CurrentThreadNumber() { return static_cast<int64_t>(syscall(SYS_gettid)); }

CSharedLock::CSharedLock(SharedHeader& shared) : m_shared(shared) { LockTable(m_shared.lock); }

CSharedLock::~CSharedLock() { pthread_mutex_unlock(&m_shared.lock); }

void CSharedLock::WaitForChange(int64_t nRealMs)
{
    // The counter is read under the lock and the lock let go before
    // sleeping: a change made in between alters the counter, and the futex
    // then returns at once, so no wake-up is lost.
    const uint32_t nSeen = __atomic_load_n(&m_shared.nChanges, __ATOMIC_ACQUIRE);
    pthread_mutex_unlock(&m_shared.lock);
    timespec timeout{};
    timeout.tv_sec = time_t(nRealMs / 1000);
    timeout.tv_nsec = long(nRealMs % 1000) * 1000000L;
    syscall(SYS_futex, &m_shared.nChanges, FUTEX_WAIT, nSeen, &timeout, nullptr, 0);
    LockTable(m_shared.lock);
}

void CSharedLock::NotifyAll()
{
    __atomic_add_fetch(&m_shared.nChanges, 1, __ATOMIC_RELEASE);
    syscall(SYS_futex, &m_shared.nChanges, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

void SaveTimeOffset(int64_t nOffsetMs)
{
    const fs::path folder = HostStateFolder();
    const fs::path temp = folder / "time-offset.tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << static_cast<long long>(nOffsetMs) << '\n';
    }
    std::error_code ec;
    fs::rename(temp, folder / "time-offset", ec);
}
