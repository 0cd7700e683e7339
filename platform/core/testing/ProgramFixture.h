// Test support: a program of build/bin run as the terminal runs it, a
// separate process on the test's terminal root. It runs headless: DISPLAY is
// left out of its environment.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/testing/TerminalFixture.h"

class ProgramTest : public TerminalTest
{
protected:
    // Stops the programs the test has left running.
    void TearDown() override;

    // Starts build/bin/<pszName> with the words on its command line; 0 (and a
    // test failure) when it cannot start.
    pid_t StartProgram(const char* pszName, const std::vector<std::string>& words = {});
    // Whether the program has ended; it is then reaped, and its exit code is
    // in *pnCode (-1 when a signal ended it).
    bool HasEnded(pid_t pid, int* pnCode = nullptr);
    // Whether it ends by itself within about nRealMs milliseconds.
    bool EndsWithin(pid_t pid, int nRealMs, int* pnCode = nullptr);
    // Asks the program to end and waits for it (killed if it does not end
    // within a few seconds).
    virtual void Stop(pid_t pid);

    // Waits in real time, at most nTimeoutMs, until the condition holds.
    static bool WaitFor(const std::function<bool()>& condition, int nTimeoutMs = 30000);

private:
    std::vector<pid_t> m_running;
};
