// The wireless manager as the launcher's Wireless icon starts it: a program
// of its own (build/bin/Wireless), seen by the single-instance name it holds
// on this terminal, and ended by the test that made it start.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/LastError.h"
#include "core/Sync.h"

// Whether the manager holds its name within half a minute (a program
// started on a loaded host takes seconds to get there). The name is only
// opened: made by the test before the manager got there, it would have the
// manager take itself for a second copy and end.
inline bool WirelessManagerRuns()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (HANDLE hName = OpenMutex(SYNCHRONIZE, FALSE, L"SV2_Wireless")) {
            CloseHandle(hName);
            return true;
        }
    }
    return false;
}

// Ends the managers this test process started (its children), no other.
inline void EndOurWirelessManagers()
{
    const std::filesystem::path wireless = std::filesystem::path(TVR_BIN_DIR) / "Wireless";
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != wireless) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        long nParent = 0;
        stat >> pid >> name >> state >> nParent;
        if (nParent == getpid()) kill(std::stoi(pid), SIGTERM);
    }
}
