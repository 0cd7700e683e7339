// Test support: the real-time wait for what another thread or process
// brings (a window painted, a file written, a process ended), where the
// test cannot move the terminal's clock to make it happen.
#pragma once

#include <chrono>
#include <thread>

// Asks the condition every two milliseconds until it holds (true) or the
// bound has passed (false, after one last ask). The default bound is for a
// loaded two-core host running the sanitizers, where what takes
// milliseconds on an idle one can take seconds; a wait ends as soon as its
// state holds, so a generous bound costs nothing when the test passes.
template <typename F>
bool WaitUntil(F&& condition, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
