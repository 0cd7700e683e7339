// A step whose allocations may fail: memory running out is that step's own
// failure, so the caller can say which step is missing instead of one answer
// for every shortage.
#pragma once

#include <new>

template <typename Step>
[[nodiscard]] bool SucceedsUnlessOutOfMemory(Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
