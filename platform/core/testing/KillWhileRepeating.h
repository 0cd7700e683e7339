// Test support: a process of the root killed in the middle of its work.
#pragma once

#include <functional>

// Runs step(0), step(1), ... in a child process of the root, and kills it
// (SIGKILL, as a power loss would end it) nDelayUs after its first step
// has finished: somewhere in a later step, a different place each delay.
void KillWhileRepeating(const std::function<void(int)>& step, unsigned nDelayUs);
