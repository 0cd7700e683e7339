#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/SharedState.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;

namespace {
// Runs body in a child process of the same terminal root; returns its exit code.
template <typename F>
pid_t StartChild(F&& body)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int WaitChild(pid_t pid)
{
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

class SyncTest : public TerminalTest
{
protected:
    bool UsesVirtualClock() const override { return false; }
};
class SyncVirtualTest : public TerminalTest
{
};
}

TEST_F(SyncTest, SecondCreateOfANameAnswersTheSameObject)
{
    SetLastError(0xDEADBEEF);
    HANDLE hFirst = CreateEvent(nullptr, TRUE, FALSE, L"FingerOpenedSignEvent");
    ASSERT_NE(hFirst, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE hSecond = CreateEvent(nullptr, TRUE, FALSE, L"FingerOpenedSignEvent");
    ASSERT_NE(hSecond, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetEvent(hSecond);
    EXPECT_EQ(WaitForSingleObject(hFirst, 0), WAIT_OBJECT_0);
    // A mutex may not take an event's name.
    EXPECT_EQ(CreateMutex(nullptr, FALSE, L"FingerOpenedSignEvent"), nullptr);
    CloseHandle(hFirst);
    CloseHandle(hSecond);
}

TEST_F(SyncTest, OpenOfAnAbsentNameFailsWithFileNotFound)
{
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"NoSuchEvent"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, L"NoSuchMutex"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(SyncTest, ObjectLivesWhileAnyProcessHoldsAHandle)
{
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // The child creates the single-instance mutex and holds it until told to go.
    const pid_t child = StartChild([&] {
        HANDLE h = CreateMutex(nullptr, FALSE, L"SNT_HWPROBE");
        char c = 0;
        (void)!write(toParent[1], "r", 1);
        (void)!read(toChild[0], &c, 1);
        CloseHandle(h);
        return 0;
    });
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    HANDLE hOpened = OpenMutex(MUTEX_ALL_ACCESS, FALSE, L"SNT_HWPROBE");
    EXPECT_NE(hOpened, nullptr);
    HANDLE hCreated = CreateMutex(nullptr, FALSE, L"SNT_HWPROBE");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(hOpened);
    CloseHandle(hCreated);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    EXPECT_EQ(WaitChild(child), 0);
    // Nobody holds it any more: it is gone.
    EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, L"SNT_HWPROBE"), nullptr);
    // A process that ends without closing its handles releases them too.
    EXPECT_EQ(WaitChild(StartChild([] { return CreateEvent(nullptr, TRUE, FALSE, L"Leaked") ? 0 : 1; })), 0);
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"Leaked"), nullptr);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

TEST_F(SyncTest, WaitIsReleasedByAnotherProcess)
{
    HANDLE hEvent = CreateEvent(nullptr, FALSE, FALSE, L"ShutdownNotifyEvent");
    const pid_t child = StartChild([] {
        HANDLE h = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"ShutdownNotifyEvent");
        if (!h) return 1;
        Sleep(100);
        return SetEvent(h) ? 0 : 2;
    });
    EXPECT_EQ(WaitForSingleObject(hEvent, 30000), WAIT_OBJECT_0);
    // Auto-reset: the wait consumed it.
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(WaitChild(child), 0);
    CloseHandle(hEvent);
}

TEST_F(SyncTest, AWaiterKilledMidWaitLeavesOthersWorking)
{
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, L"KilledWaiter");
    int inWait[2];
    ASSERT_EQ(pipe(inWait), 0);
    const pid_t child = fork();
    if (child == 0) {
        HANDLE h = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"KilledWaiter");
        std::thread([h] { WaitForSingleObject(h, INFINITE); }).detach();
        const char cWaiting = WaitUntilThreadsWait(h, 1) ? 1 : 0;
        if (write(inWait[1], &cWaiting, 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    close(inWait[1]);
    char cWaiting = 0;
    EXPECT_EQ(read(inWait[0], &cWaiting, 1), 1);
    EXPECT_EQ(cWaiting, 1) << "the child never began its wait";
    close(inWait[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Setting, waking and waiting still work for everyone left.
    std::atomic<DWORD> dwResult{0xFFFF};
    std::thread waiter([&] { dwResult = WaitForSingleObject(hEvent, 60000); });
    EXPECT_TRUE(WaitUntilThreadsWait(hEvent, 1));
    EXPECT_TRUE(SetEvent(hEvent));
    waiter.join();
    EXPECT_EQ(dwResult.load(), WAIT_OBJECT_0);
    CloseHandle(hEvent);
}

TEST_F(SyncTest, MutexOfADeadProcessIsAbandonedToTheNextWaiter)
{
    HANDLE hMutex = CreateMutex(nullptr, FALSE, L"POWER_COM_MUTEX");
    const pid_t child = StartChild([] {
        HANDLE h = OpenMutex(MUTEX_ALL_ACCESS, FALSE, L"POWER_COM_MUTEX");
        return h && WaitForSingleObject(h, 1000) == WAIT_OBJECT_0 ? 0 : 1;  // exits holding it
    });
    ASSERT_EQ(WaitChild(child), 0);
    EXPECT_EQ(WaitForSingleObject(hMutex, 30000), WAIT_ABANDONED);
    // The abandoned mutex now belongs to this thread, and is released normally.
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(hMutex));
    CloseHandle(hMutex);
}

TEST_F(SyncTest, MutexOfAnUnreapedDeadProcessIsAbandoned)
{
    // The parent waits on the mutex before it reaps the child, so the child
    // is a zombie, not yet gone from the process table, while it is waited on.
    HANDLE hMutex = CreateMutex(nullptr, FALSE, L"ZombieOwner");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = StartChild([&] {
        HANDLE h = OpenMutex(MUTEX_ALL_ACCESS, FALSE, L"ZombieOwner");
        const char cTaken = h && WaitForSingleObject(h, 1000) == WAIT_OBJECT_0 ? 1 : 0;
        return write(fds[1], &cTaken, 1) == 1 ? 0 : 1;  // exits holding it
    });
    close(fds[1]);
    char cTaken = 0;
    ASSERT_EQ(read(fds[0], &cTaken, 1), 1);
    close(fds[0]);
    ASSERT_EQ(cTaken, 1);
    EXPECT_EQ(WaitForSingleObject(hMutex, 30000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_EQ(WaitChild(child), 0);
    CloseHandle(hMutex);
}

TEST_F(SyncTest, ManyProcessesHoldOneNamedObject)
{
    // More processes than a Windows CE 5 terminal could run at once (32).
    constexpr int PROCESSES = 40;
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, L"CrowdedEvent");
    int results[2], release[2];
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < PROCESSES; ++i) {
        children.push_back(StartChild([&] {
            close(release[1]);
            HANDLE h = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"CrowdedEvent");
            const char cOpened = h ? 1 : 0;
            if (write(results[1], &cOpened, 1) != 1) return 1;
            char c;
            (void)!read(release[0], &c, 1);  // holds the handle until the parent lets go
            return 0;
        }));
    }
    close(results[1]);
    close(release[0]);
    int nOpened = 0;
    for (int i = 0; i < PROCESSES; ++i) {
        char c = 0;
        ASSERT_EQ(read(results[0], &c, 1), 1);
        nOpened += c;
    }
    EXPECT_EQ(nOpened, PROCESSES);
    close(release[1]);
    close(results[0]);
    for (pid_t child : children) EXPECT_EQ(WaitChild(child), 0);
    CloseHandle(hEvent);
}

TEST_F(SyncTest, MutexOfAnEndedThreadIsAbandoned)
{
    HANDLE hMutex = CreateMutex(nullptr, FALSE, nullptr);
    std::thread([&] { WaitForSingleObject(hMutex, INFINITE); }).join();
    EXPECT_EQ(WaitForSingleObject(hMutex, 30000), WAIT_ABANDONED);
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}

TEST_F(SyncTest, MutexRecursionAndOwnership)
{
    HANDLE hMutex = CreateMutex(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);  // recursion 2
    std::atomic<DWORD> dwOther{0};
    std::thread([&] {
        SetLastError(0);
        dwOther = ReleaseMutex(hMutex) ? 0 : GetLastError();
    }).join();
    EXPECT_EQ(dwOther.load(), DWORD(ERROR_NOT_OWNER));
    EXPECT_TRUE(ReleaseMutex(hMutex));
    std::thread([&] { dwOther = WaitForSingleObject(hMutex, 0); }).join();
    EXPECT_EQ(dwOther.load(), DWORD(WAIT_TIMEOUT));  // still held once
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_FALSE(ReleaseMutex(hMutex));
    CloseHandle(hMutex);
}

TEST_F(SyncTest, WaitForMultipleAnyAllAndThreads)
{
    HANDLE hEvents[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, TRUE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(2, hEvents, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, hEvents, TRUE, 0), DWORD(WAIT_TIMEOUT));
    SetEvent(hEvents[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, hEvents, TRUE, 0), WAIT_OBJECT_0);

    DWORD dwId = 0;
    HANDLE hThread = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE) + 42; },
        hEvents[0], CREATE_SUSPENDED, &dwId);
    ASSERT_NE(hThread, nullptr);
    EXPECT_NE(dwId, 0u);
    DWORD dwCode = 0;
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwCode));
    EXPECT_EQ(dwCode, DWORD(STILL_ACTIVE));
    ResumeThread(hThread);
    EXPECT_EQ(WaitForSingleObject(hThread, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwCode));
    EXPECT_EQ(dwCode, 42u);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    for (HANDLE h : {hEvents[0], hEvents[1], hThread}) CloseHandle(h);
}

TEST_F(SyncVirtualTest, TwoHourWaitEndsWhenTheClockIsAdvancedTwoHours)
{
    HANDLE hNever = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> dwResult{0xFFFF};
    std::atomic<bool> bSlept{false};
    std::thread waiter([&] { dwResult = WaitForSingleObject(hNever, 2 * 3600 * 1000); });
    std::thread sleeper([&] {
        Sleep(2 * 3600 * 1000);
        bSlept = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // Both in their waits before the clock moves: a wait that began after
    // it would end two hours after the advance instead.
    EXPECT_TRUE(WaitUntilThreadsWait(hNever, 1));
    EXPECT_TRUE(WaitUntilThreadsWait(nullptr, 2));
    TerminalClock::Advance(2 * 3600 * 1000 - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dwResult.load(), 0xFFFFu);  // a millisecond short: still waiting
    EXPECT_FALSE(bSlept.load());
    TerminalClock::Advance(1);
    waiter.join();
    sleeper.join();
    EXPECT_EQ(dwResult.load(), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(bSlept.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    CloseHandle(hNever);
}

TEST_F(SyncVirtualTest, PulseReleasesOnlyThoseWaitingNow)
{
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> dwResult{0xFFFF};
    std::thread waiter([&] { dwResult = WaitForSingleObject(hEvent, INFINITE); });
    // A pulse before the wait begins releases nobody.
    EXPECT_TRUE(WaitUntilThreadsWait(hEvent, 1)) << "the waiter never began its wait";
    PulseEvent(hEvent);
    waiter.join();
    EXPECT_EQ(dwResult.load(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), DWORD(WAIT_TIMEOUT));
    CloseHandle(hEvent);
}

TEST_F(SyncVirtualTest, PulseReleasesEveryThreadWaitingOnOneHandle)
{
    // Two waits through the same handle, the second begun after the pulse:
    // the first is released, the second waits on (until its timeout).
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> dwFirst{0xFFFF}, dwSecond{0xFFFF}, dwLate{0xFFFF};
    std::thread first([&] { dwFirst = WaitForSingleObject(hEvent, INFINITE); });
    std::thread second([&] { dwSecond = WaitForSingleObject(hEvent, INFINITE); });
    EXPECT_TRUE(WaitUntilThreadsWait(hEvent, 2));
    PulseEvent(hEvent);
    std::thread late([&] { dwLate = WaitForSingleObject(hEvent, 1000); });
    first.join();
    second.join();
    EXPECT_EQ(dwFirst.load(), WAIT_OBJECT_0);
    EXPECT_EQ(dwSecond.load(), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitUntilThreadsWait(hEvent, 1));
    TerminalClock::Advance(1000);
    late.join();
    EXPECT_EQ(dwLate.load(), DWORD(WAIT_TIMEOUT));
    CloseHandle(hEvent);
}

namespace {
// A thread id that existed and is gone.
pid_t DeadThreadId()
{
    std::atomic<pid_t> nThread{0};
    std::thread([&] { nThread = pid_t(syscall(SYS_gettid)); }).join();
    return nThread;
}

uint32_t& LockWord(SharedHeader& shared) { return *reinterpret_cast<uint32_t*>(&shared.lock.__data.__lock); }
}

TEST_F(SyncTest, ALockWordLeftByADeadThreadIsTakenOver)
{
    // As a process that held the table's lock when the host lost power
    // leaves it: its thread named in the lock word, and nobody to clear it.
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, L"Survivor");
    __atomic_store_n(&LockWord(Shared()), uint32_t(DeadThreadId()), __ATOMIC_RELEASE);
    const pid_t child = StartChild([] {
        HANDLE h = CreateEvent(nullptr, TRUE, FALSE, L"Survivor");
        return h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS && SetEvent(h) ? 0 : 1;
    });
    int nCode = -2;
    for (int i = 0; i < 60000 && nCode == -2; ++i) {
        int nStatus = 0;
        if (waitpid(child, &nStatus, WNOHANG) == child) nCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        else usleep(1000);
    }
    if (nCode == -2) {
        // Hung on the lock: leave the table usable for the tests after this one.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        __atomic_store_n(&LockWord(Shared()), 0u, __ATOMIC_RELEASE);
    }
    EXPECT_EQ(nCode, 0) << "the child was stuck on the table's lock";
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_OBJECT_0);
    CloseHandle(hEvent);
}

TEST_F(SyncTest, ATableNoProcessHasOpenIsLaidOutAfresh)
{
    // A table left in the root by a terminal that went down with the host:
    // its lock held by a thread that is gone, a frozen virtual clock.
    const fs::path leftRoot = Root() / "left";
    const pid_t child = StartChild([&] {
        UseTerminalRoot(leftRoot);
        SharedHeader& left = Shared();
        left.bVirtualClock = 1;
        left.nVirtualNowMs = 123456789;
        __atomic_store_n(&LockWord(left), uint32_t(DeadThreadId()), __ATOMIC_RELEASE);
        return 0;
    });
    ASSERT_EQ(WaitChild(child), 0);
    // This process comes to that root as the first process of its next boot.
    UseTerminalRoot(leftRoot);
    SharedHeader& fresh = Shared();
    const uint32_t nWord = __atomic_load_n(&LockWord(fresh), __ATOMIC_ACQUIRE);
    EXPECT_EQ(nWord, 0u);
    EXPECT_EQ(fresh.bVirtualClock, 0u);
    if (nWord != 0) __atomic_store_n(&LockWord(fresh), 0u, __ATOMIC_RELEASE);
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, L"AfterBoot");
    EXPECT_NE(hEvent, nullptr);
    CloseHandle(hEvent);
    UseTerminalRoot(Root());
}

namespace {
// Asks in real time, as long as a loaded host may need, until done() holds.
bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 30000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
}

TEST_F(SyncVirtualTest, ABlockedThreadIsFreedByTheClockOrByAChange)
{
    HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> dwThread{0};
    std::atomic<int> nStep{0};
    std::thread sleeper([&] {
        dwThread = GetCurrentThreadId();
        Sleep(1000);
        nStep = 1;
        WaitForSingleObject(hEvent, INFINITE);
        nStep = 2;
        for (volatile int i = 0; nStep == 2;) i = i + 1;   // runs without waiting
    });
    ASSERT_TRUE(Eventually([&] { return dwThread != 0 && IsThreadBlockedInWait(dwThread); }));
    EXPECT_FALSE(IsThreadBlockedInWait(GetCurrentThreadId()));

    // Time short of the end leaves it asleep; the end frees it at once,
    // before it has run. (A thread that did run in between may already be
    // blocked on the event: its step tells, read after the look.)
    TerminalClock::Advance(999);
    ASSERT_TRUE(Eventually([&] { return IsThreadBlockedInWait(dwThread); }));
    EXPECT_EQ(nStep, 0);
    TerminalClock::Advance(1);
    const bool bStillBlocked = IsThreadBlockedInWait(dwThread);
    EXPECT_TRUE(!bStillBlocked || nStep == 1);

    // Blocked on the event; a set frees it before it wakes.
    ASSERT_TRUE(Eventually([&] { return nStep == 1 && IsThreadBlockedInWait(dwThread); }));
    SetEvent(hEvent);
    EXPECT_FALSE(IsThreadBlockedInWait(dwThread));
    ASSERT_TRUE(Eventually([&] { return nStep == 2; }));
    EXPECT_FALSE(IsThreadBlockedInWait(dwThread));
    nStep = 3;
    sleeper.join();
    CloseHandle(hEvent);
}
