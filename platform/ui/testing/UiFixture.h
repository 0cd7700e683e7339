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
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs body (typically a DoModal) on a UI thread; Finish waits for it.
    void RunOnUiThread(std::function<void()> body);
    bool Finish(unsigned nTimeoutMs = 10000);
    // The foreground top-level window once the UI thread shows one.
    HWND WaitForWindow(const wchar_t* pszCaption = nullptr, unsigned nTimeoutMs = 5000);
    void Idle() { ASSERT_TRUE(UiWaitIdle()); }
    void Advance(unsigned nMilliseconds) { UiAdvance(nMilliseconds); }
    // Moves the clock on in steps of at most 10 ms, a real millisecond apart,
    // so that a worker thread's sleeps keep pace with the dialog's timers;
    // then waits until the screen is idle.
    static void AdvanceInSteps(unsigned nMilliseconds);
    // Moves the clock on in 100 ms steps, a few real milliseconds apart,
    // until nInProgress has read zero five steps in a row (at most 2000
    // steps): a worker sleeping on the virtual clock gets to finish.
    static void AdvanceUntilQuiet(const std::atomic<int>& nInProgress);
    // The message boxes shown so far, each as "caption: text".
    static std::vector<std::wstring> BoxTexts();

private:
    std::unique_ptr<CUiThread> m_thread;
};
