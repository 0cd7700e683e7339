// Test support: a thread of this process as the host's scheduler sees it,
// for calls that block outside the terminal's waits (a condition variable,
// a poll on a socket), where WaitUntilThreadsWait cannot look.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// The calling thread's host id, for HostThreadSleeps from another thread.
inline pid_t HostThreadId() { return pid_t(syscall(SYS_gettid)); }

// Whether the thread is asleep in the kernel (state S or D: blocked in a
// call, not running nor ready to run).
inline bool HostThreadSleeps(pid_t nThread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(nThread) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t nClose = line.rfind(')');
    if (nClose == std::string::npos || nClose + 2 >= line.size()) return false;
    return line[nClose + 2] == 'S' || line[nClose + 2] == 'D';
}

// Waits in real time, at most nTimeoutMs, until the thread (its id set by
// the thread itself, 0 before) sleeps or stopWaiting() holds (say, the
// call it was to block in has returned). A thread that sleeps may not yet
// be in the call the test has in mind, so a check after it must hold
// either way; the wait only makes a fast host's order of events the likely
// one on a slow host too.
template <typename F>
bool WaitUntilHostThreadSleeps(const std::atomic<pid_t>& nThread, F&& stopWaiting, unsigned nTimeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!stopWaiting()) {
        if (const pid_t n = nThread.load(); n != 0 && HostThreadSleeps(n)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The threads of this process that carry the name (pthread_setname_np).
inline int HostThreadsNamed(const std::string& name)
{
    int nNamed = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string taskName;
        std::getline(std::ifstream(task.path() / "comm"), taskName);
        nNamed += taskName == name;
    }
    return nNamed;
}
