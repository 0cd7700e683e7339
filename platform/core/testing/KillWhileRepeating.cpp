/*
 * Forks a child that calls step forever. The parent waits on a pipe for the first step to finish,
 * then sleeps the delay, kills the child and reaps it.
 */
#include "core/testing/KillWhileRepeating.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

void KillWhileRepeating(const std::function<void(int)>& step, unsigned nDelayUs)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        for (int i = 0;; ++i) {
            step(i);
            if (i == 0) (void)!write(fds[1], "s", 1);
        }
    }
    close(fds[1]);
    char c = 0;
    (void)!read(fds[0], &c, 1);
    close(fds[0]);
    usleep(nDelayUs);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}
