/*
 * Starts programs from the build's bin folder as child processes on the test's root. Each pid is
 * kept in m_running until it is reaped, so TearDown can stop the ones still running. HasEnded is
 * the one non-blocking reap, EndsWithin polls it, and Stop escalates from SIGTERM to SIGKILL.
 */
#include "core/testing/ProgramFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/testing/WaitUntil.h"

extern char** environ;

void ProgramTest::TearDown()
{
    // Stop() forgets the program, so walk a copy.
    const std::vector<pid_t> running = m_running;
    for (pid_t pid : running) Stop(pid);
    TerminalTest::TearDown();
}

pid_t ProgramTest::StartProgram(const char* pszName, const std::vector<std::string>& words)
{
    // argv[0] is the full path because posix_spawn does not search PATH.
    std::vector<std::string> args{std::string(TVR_BIN_DIR) + "/" + pszName};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // argv points into args' strings, so args must outlive the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Any inherited TERMINAL_ROOT is replaced so the child uses this test's root, and DISPLAY is
    // dropped.
    std::vector<std::string> env{"TERMINAL_ROOT=" + Root().string()};
    for (char** p = environ; *p; ++p)
        if (std::string(*p).rfind("TERMINAL_ROOT=", 0) != 0 && std::string(*p).rfind("DISPLAY=", 0) != 0)
            env.push_back(*p);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return 0;
    }
    m_running.push_back(pid);
    return pid;
}

bool ProgramTest::HasEnded(pid_t pid, int* pnCode)
{
    // waitpid would take 0 as "any child of the group".
    if (pid <= 0) return false;
    int nStatus = 0;
    // With WNOHANG this returns 0 while the program runs, and -1 for a pid already reaped; both
    // report "not ended".
    if (waitpid(pid, &nStatus, WNOHANG) != pid) return false;
    std::erase(m_running, pid);
    if (pnCode) *pnCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return true;
}

bool ProgramTest::EndsWithin(pid_t pid, int nRealMs, int* pnCode)
{
    return WaitFor([&] { return HasEnded(pid, pnCode); }, nRealMs);
}

void ProgramTest::Stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // A successful EndsWithin has already reaped the pid and removed it from m_running, so only
    // the kill path erases it here.
    if (!EndsWithin(pid, 5000)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::erase(m_running, pid);
    }
}

bool ProgramTest::WaitFor(const std::function<bool()>& condition, int nTimeoutMs)
{
    return WaitUntil(condition, std::chrono::milliseconds(nTimeoutMs));
}
