#include "core/SharedState.h"

#include <fcntl.h>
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
#include <fstream>
#include <mutex>
#include <new>
#include <string>

#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t SHARED_MAGIC = 0x54524D4C;  // "TRML"
constexpr uint32_t SHARED_VERSION = 5;

uint64_t ReadStartTime(int32_t nPid)
{
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/stat", nPid);
    std::ifstream in(szPath);
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    const size_t nClose = line.rfind(')');
    if (nClose == std::string::npos) return 0;
    const char* p = line.c_str() + nClose + 2;
    for (int nField = 3; nField < 22 && *p; ++nField) {
        p = std::strchr(p, ' ');
        if (!p) return 0;
        ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

int64_t ReadTimeOffset(const fs::path& file)
{
    std::ifstream in(file);
    long long nOffset = 0;
    if (in >> nOffset) return nOffset;
    return 0;
}

void InitialiseHeader(SharedHeader* pHeader, int64_t nTimeOffsetMs)
{
    new (pHeader) SharedHeader{};
    pthread_mutexattr_t mutexAttr;
    pthread_mutexattr_init(&mutexAttr);
    pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&mutexAttr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&pHeader->lock, &mutexAttr);
    pthread_mutexattr_destroy(&mutexAttr);
    pHeader->nChanges = 0;
    pHeader->nTimeOffsetMs = nTimeOffsetMs;
    pHeader->nVersion = SHARED_VERSION;
    pHeader->nMagic = SHARED_MAGIC;
}

SharedHeader* MapSharedState(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path file = folder / "objects.shm";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // The first process of the root lays out the table; flock keeps a second
    // one from seeing it half-made.
    flock(fd, LOCK_EX);
    struct stat st {};
    fstat(fd, &st);
    bool bFresh = size_t(st.st_size) != sizeof(SharedHeader);
    if (bFresh && ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(SharedHeader)) != 0) {
        flock(fd, LOCK_UN);
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(SharedHeader), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        flock(fd, LOCK_UN);
        close(fd);
        return nullptr;
    }
    auto* pHeader = static_cast<SharedHeader*>(p);
    if (bFresh || pHeader->nMagic != SHARED_MAGIC || pHeader->nVersion != SHARED_VERSION)
        InitialiseHeader(pHeader, ReadTimeOffset(folder / "time-offset"));
    flock(fd, LOCK_UN);
    close(fd);
    return pHeader;
}

std::mutex s_mapLock;
SharedHeader* s_pShared = nullptr;
unsigned s_nMappedGeneration = 0;
}

SharedHeader& Shared()
{
    std::lock_guard lock(s_mapLock);
    const unsigned nGeneration = TerminalRootGeneration();
    if (s_pShared == nullptr || s_nMappedGeneration != nGeneration) {
        // A previous root's mapping stays mapped: handles opened there still use it.
        SharedHeader* pHeader = MapSharedState(HostStateFolder());
        if (pHeader == nullptr) {
            std::fprintf(stderr, "terminal: cannot map the shared object table in %s\n",
                         HostStateFolder().c_str());
            std::abort();
        }
        s_pShared = pHeader;
        s_nMappedGeneration = nGeneration;
    }
    return *s_pShared;
}

const ProcessIdentity& ThisProcess()
{
    // Recomputed after fork: the child is another process.
    static thread_local ProcessIdentity s_identity;
    const int32_t nPid = getpid();
    if (s_identity.nPid != nPid) s_identity = ProcessIdentity{nPid, ReadStartTime(nPid)};
    return s_identity;
}

bool IsProcessAlive(const ProcessIdentity& process)
{
    if (process.nPid <= 0) return false;
    if (process.nPid == getpid()) return true;
    return ReadStartTime(process.nPid) == process.nStartTime;
}

bool IsThreadAlive(const ProcessIdentity& process, int64_t nThread)
{
    if (!IsProcessAlive(process)) return false;
    char szPath[96];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/task/%lld", process.nPid, static_cast<long long>(nThread));
    struct stat st {};
    return stat(szPath, &st) == 0;
}

int64_t CurrentThreadNumber() { return static_cast<int64_t>(syscall(SYS_gettid)); }

CSharedLock::CSharedLock(SharedHeader& shared) : m_shared(shared)
{
    if (pthread_mutex_lock(&m_shared.lock) == EOWNERDEAD) pthread_mutex_consistent(&m_shared.lock);
}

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
    if (pthread_mutex_lock(&m_shared.lock) == EOWNERDEAD) pthread_mutex_consistent(&m_shared.lock);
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
