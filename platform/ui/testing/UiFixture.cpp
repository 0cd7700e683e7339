/*
 * Implements the UI test fixture. SetUp turns the display off and resets the UI state.
 * RunOnUiThread starts one CUiThread whose body, typically a modal loop, runs while the test
 * thread taps and waits; Finish or TearDown then joins it. The clock helpers alternate steps of
 * the virtual TerminalClock with real waits, so threads that sleep on that clock keep pace with
 * the dialog's timers.
 */
#include "ui/testing/UiFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/Clock.h"
#include "core/Sync.h"
#include "core/testing/WaitUntil.h"

void UiTest::SetUp()
{
    TerminalTest::SetUp();
    setenv("TERMINAL_DISPLAY", "none", 1);
    UiResetForTest();
}

void UiTest::TearDown()
{
    if (m_thread) {
        // A dialog left open by a failed test is closed with its thread.
        for (int i = 0; i < 20 && !m_thread->IsDone(); ++i) {
            for (HWND h : UiTopLevelWindows()) PostMessageW(h, WM_CLOSE, 0, 0);
            UiWaitIdle(200);
        }
        m_thread->Join(2000);
        m_thread.reset();
    }
    UiResetForTest();
    TerminalTest::TearDown();
}

void UiTest::RunOnUiThread(std::function<void()> body) { m_thread = std::make_unique<CUiThread>(std::move(body)); }

bool UiTest::Finish(unsigned nTimeoutMs)
{
    if (!m_thread) return true;
    const bool bDone = m_thread->Join(nTimeoutMs);
    // On timeout the thread is kept, so a later Finish or TearDown can join it again.
    if (bDone) m_thread.reset();
    return bDone;
}

DWORD UiTest::UiThreadId() const { return m_thread ? m_thread->ThreadId() : 0; }

HWND UiTest::WaitForWindow(const wchar_t* pszCaption, unsigned nTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        UiWaitIdle(200);
        if (HWND h = UiFindTopLevel(pszCaption)) return h;
        std::this_thread::yield();
    }
    return nullptr;
}

void UiTest::AdvanceInSteps(unsigned nMilliseconds)
{
    while (nMilliseconds > 0) {
        // For example, 25 ms goes as steps of 10, 10 and 5.
        const unsigned nStep = std::min(nMilliseconds, 10u);
        TerminalClock::Advance(nStep);
        nMilliseconds -= nStep;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    UiWaitIdle(LOADED_HOST_MS);
}

bool UiTest::WaitFor(const std::function<bool()>& condition, unsigned nTimeoutMs)
{
    return WaitUntil(condition, std::chrono::milliseconds(nTimeoutMs));
}

void UiTest::AdvanceUntilQuiet(const std::atomic<int>& nInProgress)
{
    for (int nQuiet = 0, i = 0; nQuiet < 5 && i < 2000; ++i) {
        // Any nonzero read restarts the count of quiet steps.
        nQuiet = nInProgress == 0 ? nQuiet + 1 : 0;
        TerminalClock::Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool UiTest::AdvanceWhen(unsigned nMilliseconds, const std::function<bool()>& ready)
{
    const auto readySoon = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
        while (!ready()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    while (nMilliseconds > 0) {
        // ready() is awaited before every step and once more after the last one. With
        // nMilliseconds at 0, the call only waits for ready().
        if (!readySoon()) return false;
        const unsigned nStep = std::min(nMilliseconds, 10u);
        TerminalClock::Advance(nStep);
        nMilliseconds -= nStep;
    }
    return readySoon();
}

bool UiTest::AdvanceUntilIdle(unsigned nMaxMs)
{
    const DWORD dwUiThread = UiThreadId();
    bool bIdle = false;
    const auto readyOrIdle = [&] {
        bIdle = UiWaitIdle(0);
        return bIdle || IsThreadBlockedInWait(dwUiThread);
    };
    // AdvanceWhen(0, ...) just waits for readyOrIdle. When that times out, bIdle is false and the
    // loop returns false. For example, with nMaxMs 30, steps happen at 0, 10 and 20, and the check
    // at 30 gives up.
    for (unsigned nMs = 0; AdvanceWhen(0, readyOrIdle) && !bIdle; nMs += 10) {
        if (nMs >= nMaxMs) return false;
        TerminalClock::Advance(10);
    }
    return bIdle;
}

std::vector<std::wstring> UiTest::BoxTexts()
{
    std::vector<std::wstring> texts;
    for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.caption + L": " + box.text);
    return texts;
}
