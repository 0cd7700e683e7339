// The far end of one of the terminal's serial lines, played by the test: a
// pseudo-terminal whose other end the root maps to the device name, so the
// library opens it as it opens the real line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/TerminalRoot.h"

class CSerialPeer
{
public:
    // Maps pszName ("GPS1", "SWI8", "COM1") to a new pseudo-terminal in the
    // current root.
    explicit CSerialPeer(const char* pszName)
    {
        char szSlave[128] = {};
        int fdSlave = -1;
        if (openpty(&m_fdMaster, &fdSlave, szSlave, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        close(fdSlave);
        fcntl(m_fdMaster, F_SETFL, fcntl(m_fdMaster, F_GETFL) | O_NONBLOCK);
        std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << pszName << "=" << szSlave << "\n";
    }
    ~CSerialPeer()
    {
        Stop();
        if (m_fdMaster >= 0) close(m_fdMaster);
    }

    void Write(const std::string& bytes)
    {
        size_t cbDone = 0;
        for (int nTries = 0; cbDone < bytes.size() && nTries < 500; ++nTries) {
            const ssize_t n = ::write(m_fdMaster, bytes.data() + cbDone, bytes.size() - cbDone);
            if (n > 0) cbDone += size_t(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // What arrives within nMs (real time).
    std::string ReadFor(int nMs)
    {
        std::string received;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        while (std::chrono::steady_clock::now() < end) received += ReadAvailable(10);
        return received;
    }
    // What has arrived once at least cbCount bytes have (or nMs of real time
    // have gone): a write the far end has made can still take a loaded host
    // a while to pass through the line.
    std::string ReadCount(size_t cbCount, int nMs = 30000)
    {
        std::string received;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        while (received.size() < cbCount && std::chrono::steady_clock::now() < end) received += ReadAvailable(10);
        return received;
    }

    // Answers on a thread of its own: each piece the handler is given is a
    // line up to its carriage return (bLines) or whatever one read brought;
    // the handler's answer, if any, goes back at once.
    void Serve(std::function<std::string(const std::string&)> handler, bool bLines)
    {
        Stop();
        m_bStop = false;
        m_server = std::thread([this, handler, bLines] {
            std::string pending;
            while (!m_bStop) {
                pending += ReadAvailable(10);
                for (;;) {
                    std::string piece;
                    if (bLines) {
                        const size_t nEnd = pending.find('\r');
                        if (nEnd == std::string::npos) break;
                        piece = pending.substr(0, nEnd + 1);
                        pending.erase(0, nEnd + 1);
                    } else {
                        if (pending.empty()) break;
                        piece.swap(pending);
                    }
                    {
                        std::lock_guard lock(m_lock);
                        m_received += piece;
                    }
                    const std::string answer = handler(piece);
                    if (!answer.empty()) Write(answer);
                }
            }
        });
    }

    void Stop()
    {
        m_bStop = true;
        if (m_server.joinable()) m_server.join();
    }

    // Everything the served handler was given so far.
    std::string Received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

private:
    std::string ReadAvailable(int nWaitMs)
    {
        pollfd pfd{m_fdMaster, POLLIN, 0};
        if (poll(&pfd, 1, nWaitMs) <= 0 || !(pfd.revents & POLLIN)) {
            // A closed far end reports a hang-up at once: do not spin on it.
            if (pfd.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(nWaitMs));
            return {};
        }
        char buffer[512];
        const ssize_t n = ::read(m_fdMaster, buffer, sizeof buffer);
        if (n > 0) return std::string(buffer, size_t(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(nWaitMs));  // closed far end: no spinning
        return {};
    }

    int m_fdMaster = -1;
    std::atomic<bool> m_bStop{true};
    std::thread m_server;
    std::mutex m_lock;
    std::string m_received;
};
