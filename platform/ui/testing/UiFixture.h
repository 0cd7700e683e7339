// Test support for windows and dialogs: a fresh terminal root, the virtual
// clock and an empty screen for every test, with helpers to run a modal
// dialog on a UI thread of its own while the test taps and waits.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/TerminalFixture.h"
#include "ui/UiTesting.h"

class UiTest : public TerminalTest
{
public:
    // Real-time bound of the waits for a state: a loaded two-core host
    // running the sanitizers takes seconds where an idle one takes
    // milliseconds, and a wait ends as soon as its state holds.
    static constexpr unsigned LOADED_HOST_MS = 30000;

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs body (typically a DoModal) on a UI thread; Finish waits for it.
    void RunOnUiThread(std::function<void()> body);
    bool Finish(unsigned nTimeoutMs = LOADED_HOST_MS);
    // The UI thread's id (GetCurrentThreadId on it), 0 before it runs.
    DWORD UiThreadId() const;
    // The foreground top-level window once the UI thread shows one.
    HWND WaitForWindow(const wchar_t* pszCaption = nullptr, unsigned nTimeoutMs = LOADED_HOST_MS);
    void Idle() { ASSERT_TRUE(UiWaitIdle(LOADED_HOST_MS)); }
    void Advance(unsigned nMilliseconds) { UiAdvance(nMilliseconds); }
    // Moves the clock on in steps of at most 10 ms, a real millisecond apart,
    // so that a worker thread's sleeps keep pace with the dialog's timers;
    // then waits until the screen is idle.
    static void AdvanceInSteps(unsigned nMilliseconds);
    // Waits in real time until condition holds, nTimeoutMs at most: for
    // what other threads and processes bring on their own.
    static bool WaitFor(const std::function<bool()>& condition, unsigned nTimeoutMs = LOADED_HOST_MS);
    // Moves the clock on in 100 ms steps, a few real milliseconds apart,
    // until nInProgress has read zero five steps in a row (at most 2000
    // steps): a worker sleeping on the virtual clock gets to finish.
    static void AdvanceUntilQuiet(const std::atomic<int>& nInProgress);
    // Moves the clock on in steps of at most 10 ms, each taken once ready()
    // holds, then waits until it holds again; false (and the clock left)
    // when it does not within LOADED_HOST_MS. With ready() true while the
    // dialog is idle and its workers are blocked in waits, a worker's
    // sleeps end on time however late the host runs it.
    static bool AdvanceWhen(unsigned nMilliseconds, const std::function<bool()>& ready);
    // Moves the clock on in 10 ms steps, each once the UI thread is idle or
    // blocked in a wait, until the windows are idle; false when they are
    // not by nMaxMs of terminal time. A handler that sleeps on the clock
    // so sleeps its time, however late the host runs it.
    bool AdvanceUntilIdle(unsigned nMaxMs);
    // The message boxes shown so far, each as "caption: text".
    static std::vector<std::wstring> BoxTexts();

private:
    std::unique_ptr<CUiThread> m_thread;
};
