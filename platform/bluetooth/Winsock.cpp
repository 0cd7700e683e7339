// Winsock's Bluetooth family: RFCOMM stream sockets over the stand-in's
// links. A socket closed from another thread ends that thread's pending
// accept or receive, as the callers rely on to stop their server threads.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "BthInternal.h"

namespace {
struct BthSocket {
    BthLink link;
    int fdListen = -1;
    int nChannel = 0;  // bound channel
    bool bBound = false;
    // A pipe whose read end every blocking wait polls alongside its own descriptor. closesocket
    // writes one byte into it and never drains it, so once a socket is closed every later wait on
    // it returns at once. Both ends are -1 when pipe2 failed, and closesocket then skips the
    // write.
    int fdsWake[2] = {-1, -1};
    // Set by closesocket before it writes the wake byte, so a wait that begins after the byte was
    // written still sees the close at its first check.
    std::atomic<bool> bClosed{false};

    BthSocket()
    {
        if (pipe2(fdsWake, O_CLOEXEC | O_NONBLOCK) != 0) fdsWake[0] = fdsWake[1] = -1;
    }
    // Runs once the map entry and every copy that Find handed to a call in progress are gone, so
    // the link and the listener outlive any accept or recv still using them.
    ~BthSocket()
    {
        BthCloseLink(link, BT_REASON_LOCAL_HOST);
        BthCloseListener(fdListen, nChannel);
        for (int fd : fdsWake)
            if (fd >= 0) close(fd);
    }
};

std::mutex s_lock;
std::map<SOCKET, std::shared_ptr<BthSocket>> s_sockets;
// Handles only count up, so a closed handle is never given to a new socket and keeps answering
// WSAENOTSOCK.
UINT_PTR s_nNextSocket = 0x100;
std::atomic<int> s_nStartups{0};

// Sets WSAENOTSOCK itself, so callers that get null just return their own failure value.
std::shared_ptr<BthSocket> Find(SOCKET s)
{
    std::lock_guard lock(s_lock);
    auto it = s_sockets.find(s);
    if (it == s_sockets.end()) {
        BthSetWsaError(WSAENOTSOCK);
        return nullptr;
    }
    return it->second;
}

SOCKET Add(std::shared_ptr<BthSocket> socket)
{
    std::lock_guard lock(s_lock);
    const SOCKET s = SOCKET(s_nNextSocket++);
    s_sockets[s] = std::move(socket);
    return s;
}

// Returns SOCKET_ERROR. Functions that return a SOCKET wrap the call in a comma expression to
// return INVALID_SOCKET instead.
int Fail(int nError)
{
    BthSetWsaError(nError);
    return SOCKET_ERROR;
}

// Waits until fd is readable or the socket is closed; false when closed.
bool WaitReadable(const BthSocket& socket, int fd)
{
    // The closed flag is checked before each poll because the poll has no timeout. A close made
    // before the poll began is caught by that check, and a close made during it arrives as a
    // readable wake end.
    for (;;) {
        if (socket.bClosed) return false;
        pollfd pfds[2] = {{fd, POLLIN, 0}, {socket.fdsWake[0], POLLIN, 0}};
        const int nReady = poll(pfds, 2, -1);
        if (nReady < 0 && errno == EINTR) continue;
        // A poll error other than EINTR, a wake byte, or a close noticed after waking all count as
        // closed, so recv reports WSAEINTR in each case.
        if (nReady <= 0 || pfds[1].revents || socket.bClosed) return false;
        return true;
    }
}
}

// The stack speaks Winsock 1.0 to 2.2: a caller asking for more gets 2.2
// and decides itself whether that will do; one asking for less is refused.
// Each successful start-up needs its clean-up, counted per process.
int WSAStartup(WORD wVersionRequested, WSADATA* pData)
{
    constexpr WORD HIGHEST = 0x0202;
    // A null WSADATA is returned as the error code itself, without setting the last error.
    if (pData == nullptr) return WSAEFAULT;
    // The major version is the low byte. 0x0302 is 2.3 and is answered as 2.2, while 0x0100 is 0.1
    // and is refused with the count left unchanged.
    const BYTE nMajor = LOBYTE(wVersionRequested), nMinor = HIBYTE(wVersionRequested);
    // Set before the refusal too, so a refused caller still learns the highest version.
    pData->wHighVersion = HIGHEST;
    if (nMajor == 0) {
        pData->wVersion = HIGHEST;
        return WSAVERNOTSUPPORTED;
    }
    pData->wVersion = nMajor > 2 || (nMajor == 2 && nMinor > 2) ? HIGHEST : wVersionRequested;
    ++s_nStartups;
    return 0;
}

int WSACleanup()
{
    // With no start-up left it fails and leaves the count at zero, which is the count WSASocket
    // checks.
    if (s_nStartups.load() <= 0) return Fail(WSANOTINITIALISED);
    --s_nStartups;
    return 0;
}

int WSAGetLastError() { return BthWsaError(); }

SOCKET WSASocket(int nFamily, int nType, int nProtocol, void*, unsigned, DWORD)
{
    if (s_nStartups.load() <= 0) return (Fail(WSANOTINITIALISED), INVALID_SOCKET);
    // Only RFCOMM streams of AF_BTH are made, and the trailing arguments are ignored.
    if (nFamily != AF_BTH || nType != SOCK_STREAM || nProtocol != BTHPROTO_RFCOMM)
        return (Fail(WSAEAFNOSUPPORT), INVALID_SOCKET);
    return Add(std::make_shared<BthSocket>());
}

int bind(SOCKET s, const SOCKADDR_BTH* pAddress, int cbAddress)
{
    auto socket = Find(s);
    if (!socket) return SOCKET_ERROR;
    if (pAddress == nullptr || cbAddress < int(sizeof(SOCKADDR_BTH)) || pAddress->addressFamily != AF_BTH)
        return Fail(WSAEFAULT);
    if (socket->bBound || socket->link.fd >= 0) return Fail(WSAEINVAL);
    const BT_ADDR local = BthLoadLocalRadio().address;
    // Zero or the local radio's own address binds; any other address is refused.
    if (pAddress->btAddr != 0 && pAddress->btAddr != local) return Fail(WSAEINVAL);
    // BthListen may rewrite the channel: port 0 comes back as the channel it claimed, which is 1
    // in the tests.
    int nChannel = int(pAddress->port);
    int nError = 0;
    // The channel is claimed at bind, so getsockname can name it before listen.
    const int fd = BthListen(&nChannel, &nError);
    if (fd < 0) return Fail(nError);
    socket->fdListen = fd;
    socket->nChannel = nChannel;
    socket->bBound = true;
    return 0;
}

int listen(SOCKET s, int)
{
    auto socket = Find(s);
    if (!socket) return SOCKET_ERROR;
    // The backlog is ignored and listen only checks that bind succeeded, because bind already
    // opened the listener.
    return socket->bBound ? 0 : Fail(WSAEINVAL);
}

SOCKET accept(SOCKET s, SOCKADDR_BTH* pAddress, int* pcbAddress)
{
    auto socket = Find(s);
    if (!socket) return INVALID_SOCKET;
    if (!socket->bBound) return (Fail(WSAEINVAL), INVALID_SOCKET);
    // A null address skips the size check. When an address is given, its size must be given too
    // and must fit SOCKADDR_BTH.
    if (pAddress && (pcbAddress == nullptr || *pcbAddress < int(sizeof(SOCKADDR_BTH))))
        return (Fail(WSAEFAULT), INVALID_SOCKET);
    // Passing the wake end lets a closesocket on another thread end this wait. The PIN is checked
    // only while the adapter authenticates.
    BthLink link = BthAccept(socket->fdListen, socket->fdsWake[0], BthPinCheck::WhileAuthenticating);
    // A failed accept on a closed socket reports WSAEINTR; any other failure reports WSAENOTSOCK.
    if (link.fd < 0) return (Fail(socket->bClosed ? WSAEINTR : WSAENOTSOCK), INVALID_SOCKET);
    auto accepted = std::make_shared<BthSocket>();
    accepted->link = link;
    // The accepted socket keeps the server's channel, so getsockname on it names that channel.
    accepted->nChannel = socket->nChannel;
    if (pAddress) {
        *pAddress = SOCKADDR_BTH{};
        pAddress->addressFamily = AF_BTH;
        pAddress->btAddr = link.peer;
        pAddress->port = ULONG(socket->nChannel);
        *pcbAddress = int(sizeof(SOCKADDR_BTH));
    }
    return Add(std::move(accepted));
}

int connect(SOCKET s, const SOCKADDR_BTH* pAddress, int cbAddress)
{
    auto socket = Find(s);
    if (!socket) return SOCKET_ERROR;
    if (pAddress == nullptr || cbAddress < int(sizeof(SOCKADDR_BTH)) || pAddress->addressFamily != AF_BTH)
        return Fail(WSAEFAULT);
    if (socket->bBound || socket->link.fd >= 0) return Fail(WSAEINVAL);
    int nError = 0;
    BthLink link = BthConnect(pAddress->btAddr, int(pAddress->port), false, &nError);
    if (link.fd < 0) return Fail(nError);
    socket->link = link;
    socket->nChannel = int(pAddress->port);
    return 0;
}

int getsockname(SOCKET s, SOCKADDR_BTH* pAddress, int* pcbAddress)
{
    auto socket = Find(s);
    if (!socket) return SOCKET_ERROR;
    if (pAddress == nullptr || pcbAddress == nullptr || *pcbAddress < int(sizeof(SOCKADDR_BTH))) return Fail(WSAEFAULT);
    *pAddress = SOCKADDR_BTH{};
    pAddress->addressFamily = AF_BTH;
    // The address is always the local radio's, whatever bind was given. An unbound, unconnected
    // socket reports channel 0.
    pAddress->btAddr = BthLoadLocalRadio().address;
    pAddress->port = ULONG(socket->nChannel);
    *pcbAddress = int(sizeof(SOCKADDR_BTH));
    return 0;
}

int send(SOCKET s, const char* pData, int cbData, int)
{
    auto socket = Find(s);
    if (!socket) return SOCKET_ERROR;
    if (socket->link.fd < 0) return Fail(WSAENOTCONN);
    if (cbData < 0 || (pData == nullptr && cbData > 0)) return Fail(WSAEFAULT);
    int cbSent = 0;
    // Partial writes are repeated until all cbData bytes are out, and cbData 0 returns 0 without a
    // system call. A failure midway reports WSAESHUTDOWN rather than the bytes already sent.
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    while (cbSent < cbData) {
        const ssize_t n = ::send(socket->link.fd, static_cast<const void*>(pData + cbSent), size_t(cbData - cbSent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(WSAESHUTDOWN);
        cbSent += int(n);
    }
    return cbSent;
}

int recv(SOCKET s, char* pBuffer, int cbBuffer, int)
{
    auto socket = Find(s);
    if (!socket) return SOCKET_ERROR;
    if (socket->link.fd < 0) return Fail(WSAENOTCONN);
    if (cbBuffer < 0 || (pBuffer == nullptr && cbBuffer > 0)) return Fail(WSAEFAULT);
    // The wait comes first so that a closesocket from another thread can end it. After it, a
    // single recv returns whatever is there, up to cbBuffer bytes.
    if (!WaitReadable(*socket, socket->link.fd)) return Fail(WSAEINTR);
    for (;;) {
        const ssize_t n = ::recv(socket->link.fd, static_cast<void*>(pBuffer), size_t(cbBuffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(WSAESHUTDOWN);
        return int(n);  // 0: the peer closed the link
    }
}

int closesocket(SOCKET s)
{
    std::shared_ptr<BthSocket> socket;
    {
        // The socket is taken out of the map under the lock, so no later Find sees it and a second
        // closesocket gets WSAENOTSOCK.
        std::lock_guard lock(s_lock);
        auto it = s_sockets.find(s);
        if (it == s_sockets.end()) return Fail(WSAENOTSOCK);
        socket = std::move(it->second);
        s_sockets.erase(it);
    }
    socket->bClosed = true;
    // The wake byte ends a wait already inside poll; the result of the write is discarded.
    if (socket->fdsWake[1] >= 0) (void)!::write(socket->fdsWake[1], "x", 1);
    return 0;  // the link closes when the last call inside it has returned
}

int WSASetService(WSAQUERYSET* pQuerySet, WSAESETSERVICEOP operation, DWORD dwFlags)
{
    const int nResult = BthStack::BthNsSetService(pQuerySet, operation, dwFlags);
    // A nonzero result from the name service is itself used as the Winsock error code.
    if (nResult != 0) BthSetWsaError(nResult);
    return nResult == 0 ? 0 : SOCKET_ERROR;
}
