// The virtual passport on a PC/SC reader for the chip-reading tests: a
// private pcscd in a network namespace when the test runs as root, else the
// system's pcscd and its virtual reader; Problem() says why neither could
// be had, and the test skips then.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../LinkedPcsc.h"

extern char** environ;

inline constexpr int SYSTEM_VIRTUAL_READER_PORT = 0x8C7B;
inline constexpr auto PASSPORT_READY_TIMEOUT = std::chrono::seconds(20);
// The specimen passport the lab program puts on the reader.
inline const std::string SPECIMEN_LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
inline const std::string SPECIMEN_LINE2 = "L898902C<3UTO6908061F9406236ZE184226B<<<<<14";

// A reader of the given prefix with a card on it, or "".
inline std::string FindCard(const std::string& prefix, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        intptr_t hContext = 0;
        if (PcscEstablishContext(&hContext) == 0) {
            std::vector<std::string> names;
            std::string found;
            PcscListReaders(hContext, &names);
            for (const std::string& name : names) {
                std::vector<uint8_t> atr;
                if (name.rfind(prefix, 0) == 0 && PcscReaderAtr(hContext, name, 0, &atr) == 0 && !atr.empty()) {
                    found = name;
                    break;
                }
            }
            PcscReleaseContext(hContext);
            if (!found.empty()) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// The passport on a virtual reader: a private pcscd in a network namespace
// when the test runs as root, else the system's pcscd and its virtual
// reader, one test process at a time.
class CPassportOnReader
{
public:
    // A face of "" leaves the lab program's own generated face on the chip;
    // passport holds further options of the program (--mrz LINE1 LINE2).
    explicit CPassportOnReader(const std::string& face, std::vector<std::string> passport = {})
        : m_passport(std::move(passport))
    {
        char szDir[] = "/tmp/hwprobe-passport-XXXXXX";
        if (mkdtemp(szDir) == nullptr) {
            m_problem = "no temporary folder";
            return;
        }
        m_dir = szDir;
        std::ofstream(m_dir / "face.jpg", std::ios::binary) << face;
        if (geteuid() == 0 && Start({}).empty()) {
            setenv("PCSCLITE_CSOCK_NAME", (m_dir / "run" / "pcscd.comm").c_str(), 1);
            m_reader = FindCard("Virtual PCD", std::chrono::steady_clock::now() + PASSPORT_READY_TIMEOUT);
            if (!m_reader.empty()) return;
            Stop();
        }
        m_fdLock = open("/tmp/chipread-system-vpcd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fdLock < 0 || flock(m_fdLock, LOCK_EX) != 0) {
            m_problem = "no lock for the shared reader";
            return;
        }
        m_problem = Start({"--connect", std::to_string(SYSTEM_VIRTUAL_READER_PORT)});
        if (!m_problem.empty()) return;
        m_reader = FindCard("Virtual PCD", std::chrono::steady_clock::now() + PASSPORT_READY_TIMEOUT);
        if (m_reader.empty()) m_problem = "no reader shows the passport";
    }
    ~CPassportOnReader()
    {
        Stop();
        if (m_fdLock >= 0) close(m_fdLock);
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Problem() const { return m_problem; }
    const std::string& Reader() const { return m_reader; }

private:
    // Starts the lab program; "" once it says it is ready.
    std::string Start(std::vector<std::string> extra)
    {
        const std::string program = std::string(TVR_BIN_DIR) + "/ChipReadPassportLab";
        std::vector<std::string> args = {program, "--dir", m_dir.string()};
        if (std::filesystem::file_size(m_dir / "face.jpg") > 0) args.insert(args.end(), {"--face", (m_dir / "face.jpg").string()});
        args.insert(args.end(), m_passport.begin(), m_passport.end());
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const int nSpawned = posix_spawn(&m_nLab, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (nSpawned != 0) {
            close(fds[0]);
            m_nLab = -1;
            return "cannot start " + program;
        }
        std::string line;
        pollfd waiting{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + PASSPORT_READY_TIMEOUT;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (poll(&waiting, 1, 200) <= 0) continue;
            char chunk[256];
            const ssize_t n = read(fds[0], chunk, sizeof(chunk));
            if (n <= 0) break;
            line.append(chunk, size_t(n));
        }
        close(fds[0]);
        line = line.substr(0, line.find('\n'));
        if (line == "ready") return {};
        Stop();
        return line.empty() ? "the lab program said nothing" : line;
    }
    void Stop()
    {
        if (m_nLab > 0) {
            kill(m_nLab, SIGTERM);
            waitpid(m_nLab, nullptr, 0);
            m_nLab = -1;
        }
    }

    std::vector<std::string> m_passport;
    std::filesystem::path m_dir;
    std::string m_problem;
    std::string m_reader;
    pid_t m_nLab = -1;
    int m_fdLock = -1;
};
