// A real TCP server on the loopback interface for tests: it accepts one
// client, keeps every byte it receives, and sends or hangs up on request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A listening socket on a free loopback port; the port stays 0 when none
// could be had.
inline int ListenOnLoopback(int nBacklog, unsigned short* pnPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cbAddress = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, nBacklog) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &cbAddress) == 0)
        *pnPort = ntohs(address.sin_port);
    return fd;
}

class CLocalTcpServer
{
public:
    CLocalTcpServer()
    {
        m_listen = ListenOnLoopback(4, &m_nPort);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CLocalTcpServer()
    {
        m_bStop = true;
        m_thread.join();
        if (m_client >= 0) ::close(m_client);
        ::close(m_listen);
    }
    unsigned short Port() const { return m_nPort; }
    bool HasClient() const { return m_bAccepted; }
    std::vector<unsigned char> Received()
    {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    // Waits in real time until at least cbCount bytes came (or the time is
    // up: a generous bound, as a loaded host can take seconds).
    std::vector<unsigned char> WaitForBytes(size_t cbCount, int nTimeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (Received().size() < cbCount && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Received();
    }
    bool WaitForClient(int nTimeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (!m_bAccepted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return m_bAccepted;
    }
    bool Send(const std::string& bytes) { return m_bAccepted && ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // A graceful close of the server's side.
    void HangUp()
    {
        if (m_bAccepted) ::shutdown(m_client, SHUT_RDWR);
    }

private:
    void Serve()
    {
        while (!m_bStop) {
            pollfd fd{m_bAccepted ? m_client : m_listen, POLLIN, 0};
            if (::poll(&fd, 1, 10) <= 0) continue;
            if (!m_bAccepted) {
                m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                m_bAccepted = m_client >= 0;
                continue;
            }
            unsigned char buffer[4096];
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::lock_guard guard(m_lock);
            m_received.insert(m_received.end(), buffer, buffer + n);
        }
    }

    int m_listen = -1;
    int m_client = -1;
    unsigned short m_nPort = 0;
    std::atomic<bool> m_bAccepted{false};
    std::atomic<bool> m_bStop{false};
    std::mutex m_lock;
    std::vector<unsigned char> m_received;
    std::thread m_thread;
};
