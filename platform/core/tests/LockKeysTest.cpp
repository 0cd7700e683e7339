// The lock keys' toggles, kept once for every process of a root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/LockKeys.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace {
using LockKeysTest = TerminalTest;
// Key codes used below: the three lock keys, and SHIFT as a key that is not a lock.
constexpr int CAPS = 0x14, NUM = 0x90, SCROLL = 0x91, SHIFT = 0x10;
}

TEST_F(LockKeysTest, EachPressFlipsOnlyItsOwnKey)
{
    for (int vk : {CAPS, NUM, SCROLL}) {
        EXPECT_TRUE(IsLockKey(vk));
        EXPECT_FALSE(IsLockKeyOn(vk)) << "a fresh terminal starts with every lock off";
    }
    // PressLockKey returns the new state: true when this press turns NUM on, false when the next
    // press turns it off.
    EXPECT_TRUE(PressLockKey(NUM));
    EXPECT_TRUE(IsLockKeyOn(NUM));
    EXPECT_FALSE(IsLockKeyOn(CAPS));
    EXPECT_FALSE(IsLockKeyOn(SCROLL));
    EXPECT_FALSE(PressLockKey(NUM));
    EXPECT_FALSE(IsLockKeyOn(NUM));

    // None of these is a lock key: 0x13 and 0x92 sit just below CAPS and just above SCROLL, and -1
    // and 256 fall outside a byte. All three calls refuse them.
    for (int vk : {SHIFT, 0, 0x13, 0x92, 255, -1, 256}) {
        EXPECT_FALSE(IsLockKey(vk)) << vk;
        EXPECT_FALSE(PressLockKey(vk)) << vk;
        EXPECT_FALSE(IsLockKeyOn(vk)) << vk;
    }
}

TEST_F(LockKeysTest, AnotherProcessOfTheRootSeesThePress)
{
    ASSERT_FALSE(IsLockKeyOn(CAPS));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The press happens only in the child, so the parent seeing CAPS on shows the state lives
    // outside process memory.
    if (pid == 0) _exit(PressLockKey(CAPS) ? 0 : 1);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_TRUE(IsLockKeyOn(CAPS));

    // A new root is a new terminal, its locks off.
    const auto other = MakeTemporaryRoot();
    // The current root is saved so it can be restored; each root keeps its own lock state.
    const auto mine = TerminalRoot();
    UseTerminalRoot(other);
    EXPECT_FALSE(IsLockKeyOn(CAPS));
    UseTerminalRoot(mine);
    EXPECT_TRUE(IsLockKeyOn(CAPS));
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
}
