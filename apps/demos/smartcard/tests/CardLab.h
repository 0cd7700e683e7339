// A private pcscd with the virtual reader driver and a card on it (the chip
// reader's lab program, which keeps both in a network namespace of its
// own), started once per test process: the PC/SC client reads the daemon's
// socket name only once. And PC/SC as the program has it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "smartcard/PcscCalls.h"
#include "smartcard/SmartCardDemo.h"

extern char** environ;

inline constexpr auto CARD_LAB_READY_TIMEOUT = std::chrono::seconds(20);

// The lab program, started once per test process: the PC/SC client reads
// the daemon's socket name only once.
class CCardLab
{
public:
    ~CCardLab()
    {
        if (m_nHelper > 0) {
            kill(m_nHelper, SIGTERM);
            waitpid(m_nHelper, nullptr, 0);
        }
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

    // Empty when a card sits on a reader, else why not.
    const std::string& Start()
    {
        if (m_bStarted) return m_strProblem;
        m_bStarted = true;
        // A private daemon in a namespace of its own needs root.
        if (geteuid() != 0) return m_strProblem = "not root";
        const std::string strProgram = std::string(TVR_BIN_DIR) + "/ChipReadPassportLab";
        if (access(strProgram.c_str(), X_OK) != 0) return m_strProblem = "no " + strProgram;
        char szDir[] = "/tmp/demos-card-lab-XXXXXX";
        if (mkdtemp(szDir) == nullptr) return m_strProblem = "no temporary folder";
        m_dir = szDir;
        // The card's own files are of no interest here, only its presence.
        std::ofstream(m_dir / "face.jpg", std::ios::binary) << "face";
        std::vector<std::string> args = {strProgram, "--dir", m_dir.string(), "--face", (m_dir / "face.jpg").string()};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return m_strProblem = "no pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const int nSpawned = posix_spawn(&m_nHelper, strProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (nSpawned != 0) {
            close(fds[0]);
            m_nHelper = -1;
            return m_strProblem = "cannot start the lab";
        }
        std::string strLine;
        pollfd waiting{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + CARD_LAB_READY_TIMEOUT;
        while (strLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (poll(&waiting, 1, 200) <= 0) continue;
            char szChunk[256];
            const ssize_t n = read(fds[0], szChunk, sizeof szChunk);
            if (n <= 0) break;
            strLine.append(szChunk, size_t(n));
        }
        close(fds[0]);
        strLine = strLine.substr(0, strLine.find('\n'));
        if (strLine != "ready") return m_strProblem = strLine.empty() ? "the lab said nothing" : strLine;
        setenv("PCSCLITE_CSOCK_NAME", (m_dir / "run" / "pcscd.comm").c_str(), 1);
        if (!WaitForCard()) m_strProblem = "the private pcscd shows no card";
        return m_strProblem;
    }
    const std::string& Reader() const { return m_strReader; }

private:
    bool WaitForCard()
    {
        const auto deadline = std::chrono::steady_clock::now() + CARD_LAB_READY_TIMEOUT;
        while (std::chrono::steady_clock::now() < deadline) {
            uint64_t hContext = 0;
            if (pcsc::EstablishContext(&hContext) == 0) {
                std::vector<std::string> readers;
                uint32_t rvFree = 0;
                pcsc::ListReaders(hContext, readers, rvFree);
                for (const std::string& reader : readers) {
                    std::vector<unsigned char> atr;
                    if (pcsc::GetStatusAtr(hContext, reader, 0, atr) == 0 && !atr.empty()) m_strReader = reader;
                }
                pcsc::ReleaseContext(hContext);
                if (!m_strReader.empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool m_bStarted = false;
    std::string m_strProblem;
    std::filesystem::path m_dir;
    pid_t m_nHelper = -1;
    std::string m_strReader;
};

inline CCardLab& CardLab()
{
    static CCardLab s_lab;
    return s_lab;
}

// PC/SC as the program has it; the reader's power is taken as switched.
class CLivePcsc : public TPcscCardCalls<CSmartCardDemoCalls>
{
public:
    int OpenBarcode(SYB_DATA_CALLBACK, int) override { return 0; }
    int CloseBarcode() override { return 0; }
};
