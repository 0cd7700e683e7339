// Test support: work done in a child process of the root, under limits the
// test process itself must not be put under, or with a deadline.
#pragma once

#include <functional>

enum class ChildLimit {
    NONE,
    // Permissions bind as for an ordinary user, even when the tests run as
    // root (its capabilities are dropped), so a file of mode 000 cannot be
    // opened.
    NO_FILE_PRIVILEGE,
    // No descriptor can be opened (EMFILE), as in a process short of them.
    NO_DESCRIPTORS,
};

// What RunInChild gives when the child did not end by itself before the
// deadline (it is killed), and when the limit could not be set.
constexpr int CHILD_TIMED_OUT = -1;
constexpr int CHILD_LIMIT_UNAVAILABLE = 77;

// Runs body in a child process under limit and returns what body returned.
int RunInChild(const std::function<int()>& body, ChildLimit limit = ChildLimit::NONE, unsigned nDeadlineS = 10);
