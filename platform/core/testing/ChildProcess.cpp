/*
 * Runs a test body in a forked child. The child arms an alarm for the deadline, applies the limit,
 * runs the body, flushes stdio and exits with the body's value. The parent reaps it and maps any
 * end other than a normal exit to CHILD_TIMED_OUT.
 */
#include "core/testing/ChildProcess.h"

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
bool DropCapabilities()
{
    // Zeroed effective, permitted and inheritable sets drop every capability of the calling
    // thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

bool ApplyLimit(ChildLimit limit)
{
    switch (limit) {
    case ChildLimit::NONE: return true;
    // A process that is not root has no permission override to drop.
    case ChildLimit::NO_FILE_PRIVILEGE: return geteuid() != 0 || DropCapabilities();
    case ChildLimit::NO_DESCRIPTORS: {
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
        // Only the soft limit is set to 0 and the hard limit is kept, so every later open fails
        // with EMFILE.
        files.rlim_cur = 0;
        return setrlimit(RLIMIT_NOFILE, &files) == 0;
    }
    }
    return false;
}
}

int RunInChild(const std::function<int()>& body, ChildLimit limit, unsigned nDeadlineS)
{
    const pid_t child = fork();
    if (child < 0) return CHILD_LIMIT_UNAVAILABLE;
    if (child == 0) {
        // If the deadline passes, SIGALRM's default action ends the child by a signal, and the
        // parent reports CHILD_TIMED_OUT.
        alarm(nDeadlineS);
        if (!ApplyLimit(limit)) _exit(CHILD_LIMIT_UNAVAILABLE);
        const int nResult = body();
        // What the child's checks printed is not lost with its buffers.
        std::fflush(nullptr);
        // Only the low 8 bits of nResult survive, so a body returning 256 reads as 0.
        _exit(nResult);
    }
    int nStatus = 0;
    while (waitpid(child, &nStatus, 0) < 0)
        if (errno != EINTR) return CHILD_TIMED_OUT;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : CHILD_TIMED_OUT;
}
