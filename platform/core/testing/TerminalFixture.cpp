/*
 * Gives each test a fresh temporary root: SetUp creates it, switches the process to it and sets
 * the clock mode, and TearDown deletes it.
 */
#include "core/testing/TerminalFixture.h"

#include <unistd.h>

#include <atomic>
#include <string>

#include "core/Clock.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

fs::path MakeTemporaryRoot()
{
    // The pid plus a per-process counter keeps names distinct across tests and across test
    // processes.
    static std::atomic<int> s_nNext{0};
    const fs::path root = fs::temp_directory_path() /
                          ("terminal-test-" + std::to_string(getpid()) + "-" + std::to_string(s_nNext++));
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

void TerminalTest::SetUp()
{
    m_root = MakeTemporaryRoot();
    UseTerminalRoot(m_root);
    TerminalClock::SetVirtual(UsesVirtualClock());
}

void TerminalTest::TearDown()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing during teardown.
    fs::remove_all(m_root, ec);
}
