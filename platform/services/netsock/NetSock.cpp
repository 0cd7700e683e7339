// NetSock over POSIX TCP sockets: one reader thread per socket connects,
// fills the socket's buffer and posts the events to the socket's window.
#include "NetSock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/WinUser.h"

namespace {
// A peer that sends faster than the window takes must not fill memory:
// reading pauses while this much waits.
constexpr size_t MAX_WAITING_BYTES = 1 << 20;
// Upper bound of one recv; near MAX_WAITING_BYTES the read is smaller still.
constexpr size_t READ_CHUNK = 4096;

// Shared by the API calls on the caller's thread and the socket's reader thread: only waiting
// needs the mutex, bClosing is atomic, and the other fields are set in ESOCK_Connect before the
// reader starts.
struct NetSocket {
    // Points into s_ids; push_back on a deque leaves existing elements where they are, so the
    // address stays valid.
    SOCKET* pId = nullptr;         // where the events' lParam points
    HWND hNotify = nullptr;
    int fd = -1;
    // A pipe whose read end the reader polls beside the socket; ESOCK_GetData writes to it when
    // room came free and ESOCK_CloseSocket when the reader must stop.
    int wakeRead = -1, wakeWrite = -1;
    std::mutex lock;               // guards waiting
    std::vector<BYTE> waiting;
    std::atomic<bool> bClosing{false};
    std::thread reader;
};

std::mutex s_tableLock;
// Holding shared_ptrs lets a call that found a socket keep using it while ESOCK_CloseSocket erases
// the entry.
std::map<SOCKET, std::shared_ptr<NetSocket>> s_sockets;
// Every socket's id keeps its own place for the life of the process, so an
// event still queued after its socket closed reads a value that names no socket.
std::deque<SOCKET> s_ids;
// Ids start at 1 and only grow, so a closed socket's id is never given out again.
SOCKET s_nNextId = 1;

std::shared_ptr<NetSocket> Find(SOCKET s)
{
    std::lock_guard guard(s_tableLock);
    auto it = s_sockets.find(s);
    return it == s_sockets.end() ? nullptr : it->second;
}

void Notify(const NetSocket& socket, WPARAM nEvent)
{
    // lParam carries the address of the id, not the id itself; once bClosing is set no events are
    // posted.
    if (!socket.bClosing) PostMessageW(socket.hNotify, WM_ESOCK_NOTIFY, nEvent, reinterpret_cast<LPARAM>(socket.pId));
}

// Waits for the socket (events) or the wake pipe; false when woken to close.
bool Wait(NetSocket& socket, short events)
{
    // No events: only the wake pipe is watched (poll skips a negative fd).
    pollfd fds[2] = {{events ? socket.fd : -1, events, 0}, {socket.wakeRead, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (socket.bClosing) return false;
        if (n > 0 && (fds[0].revents != 0)) return true;
        // A poll failure other than EINTR ends the reader like a close request, without an event.
        if (n < 0 && errno != EINTR) return false;
        if (fds[1].revents != 0) {
            char drain[16];
            // The pipe is non-blocking, so draining never blocks; several pending wakes are read
            // at once.
            [[maybe_unused]] ssize_t r = ::read(socket.wakeRead, drain, sizeof drain);
            if (socket.bClosing) return false;
            // The socket itself may not be ready; recv then meets EAGAIN and the loop goes round
            // again.
            return true;   // woken because buffer space came free
        }
    }
}

void ReadLoop(NetSocket& socket, sockaddr_in address)
{
    int nResult = ::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // On a non-blocking socket connect usually returns EINPROGRESS; writability marks the attempt
    // finished and SO_ERROR holds its outcome, 0 for success.
    if (nResult < 0 && errno == EINPROGRESS) {
        if (!Wait(socket, POLLOUT)) return;
        int nError = 0;
        socklen_t cbError = sizeof nError;
        ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &nError, &cbError);
        nResult = nError == 0 ? 0 : -1;
    }
    if (nResult < 0) {
        // A failed connect, such as a refused port, reports ESOCK_EVT_CLOSED and never CONNECTED.
        Notify(socket, ESOCK_EVT_CLOSED);
        return;
    }
    Notify(socket, ESOCK_EVT_CONNECTED);
    std::vector<BYTE> chunk(READ_CHUNK);
    for (;;) {
        size_t cbWaiting;
        {
            std::lock_guard guard(socket.lock);
            cbWaiting = socket.waiting.size();
        }
        // With the buffer full only the wake pipe is watched, so nothing more is read until
        // ESOCK_GetData frees room.
        if (!Wait(socket, cbWaiting < MAX_WAITING_BYTES ? POLLIN : 0)) return;
        if (cbWaiting >= MAX_WAITING_BYTES) continue;
        // Capped at the room left, so waiting never exceeds MAX_WAITING_BYTES: with 1046528 of
        // 1048576 bytes waiting at most 2048 are read.
        const ssize_t cbRead = ::recv(socket.fd, chunk.data(), std::min(chunk.size(), MAX_WAITING_BYTES - cbWaiting), 0);
        if (cbRead < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // 0 is the peer's orderly shutdown; both that and a real error end the reader after one
        // CLOSED event.
        if (cbRead <= 0) {
            Notify(socket, ESOCK_EVT_CLOSED);
            return;
        }
        {
            std::lock_guard guard(socket.lock);
            socket.waiting.insert(socket.waiting.end(), chunk.begin(), chunk.begin() + cbRead);
        }
        Notify(socket, ESOCK_EVT_DATA);
    }
}
}

// The id is returned once the reader thread starts; whether the connection succeeded arrives later
// as an event.
extern "C" SOCKET ESOCK_Connect(HWND hNotify, const char* pszAddress, WORD nPort) noexcept
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(nPort);
    // inet_pton accepts only dotted-decimal IPv4, so host names and incomplete addresses are
    // refused here.
    if (pszAddress == nullptr || ::inet_pton(AF_INET, pszAddress, &address.sin_addr) != 1) return INVALID_SOCKET;
    auto socket = std::make_shared<NetSocket>();
    socket->hNotify = hNotify;
    socket->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int wake[2] = {-1, -1};
    if (socket->fd < 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (socket->fd >= 0) ::close(socket->fd);
        return INVALID_SOCKET;
    }
    socket->wakeRead = wake[0];
    socket->wakeWrite = wake[1];
    SOCKET id;
    {
        // The entry and pId exist before the reader starts, so its first event already names the
        // id.
        std::lock_guard guard(s_tableLock);
        id = s_nNextId++;
        s_ids.push_back(id);
        socket->pId = &s_ids.back();
        s_sockets[id] = socket;
    }
    NetSocket* pSocket = socket.get();
    // The thread holds a raw pointer; the table's shared_ptr keeps the object alive until
    // ESOCK_CloseSocket, which joins the thread before its own copy is released.
    socket->reader = std::thread([pSocket, address] { ReadLoop(*pSocket, address); });
    return id;
}

extern "C" int ESOCK_Send(SOCKET s, const void* pData, int cbData) noexcept
{
    const std::shared_ptr<NetSocket> socket = Find(s);
    if (!socket || pData == nullptr || cbData < 0) return -1;
    const BYTE* p = static_cast<const BYTE*>(pData);
    int cbSent = 0;
    while (cbSent < cbData) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(socket->fd, p + cbSent, size_t(cbData - cbSent), MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN) {
            pollfd fd{socket->fd, POLLOUT, 0};
            // Each stall waits up to 5 seconds for room; on timeout -1 is returned even if part of
            // the data went out.
            if (::poll(&fd, 1, 5000) <= 0) return -1;
            continue;
        }
        if (n <= 0) return -1;
        cbSent += int(n);
    }
    return cbSent;
}

extern "C" int ESOCK_GetDataLength(SOCKET s) noexcept
{
    const std::shared_ptr<NetSocket> socket = Find(s);
    // An unknown socket reports 0, the same as an empty one.
    if (!socket) return 0;
    std::lock_guard guard(socket->lock);
    return int(socket->waiting.size());
}

extern "C" int ESOCK_GetData(SOCKET s, void* pBuffer, int cbRoom, int cbLength) noexcept
{
    const std::shared_ptr<NetSocket> socket = Find(s);
    if (!socket || pBuffer == nullptr || cbRoom <= 0 || cbLength <= 0) return 0;
    size_t cbCopied;
    {
        std::lock_guard guard(socket->lock);
        // Copies the least of waiting, room and length: 11 waiting, room 5, length 11 copies 5.
        cbCopied = std::min({socket->waiting.size(), size_t(cbRoom), size_t(cbLength)});
        std::memcpy(pBuffer, socket->waiting.data(), cbCopied);
        socket->waiting.erase(socket->waiting.begin(), socket->waiting.begin() + ptrdiff_t(cbCopied));
    }
    // The reader may be paused on a full buffer.
    [[maybe_unused]] ssize_t r = ::write(socket->wakeWrite, "w", 1);
    return int(cbCopied);
}

extern "C" void ESOCK_CloseSocket(SOCKET s) noexcept
{
    std::shared_ptr<NetSocket> socket;
    {
        std::lock_guard guard(s_tableLock);
        auto it = s_sockets.find(s);
        if (it == s_sockets.end()) return;
        socket = it->second;
        s_sockets.erase(it);
    }
    // Erased from the table first so later calls see it as unknown; bClosing plus the pipe byte
    // end the reader's wait, and the descriptors close only after the join, so the reader never
    // uses a closed one.
    socket->bClosing = true;
    [[maybe_unused]] ssize_t r = ::write(socket->wakeWrite, "c", 1);
    if (socket->reader.joinable()) socket->reader.join();
    ::close(socket->fd);
    ::close(socket->wakeRead);
    ::close(socket->wakeWrite);
}
