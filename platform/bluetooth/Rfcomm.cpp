// RFCOMM links over Unix-domain stream sockets in the terminal root, the
// peer side that tests and other processes use to play remote devices, and
// the stack events posted to every subscribed queue of the root.
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "BthInternal.h"
#include "core/ByteWriter.h"

namespace fs = std::filesystem;

namespace {
// Longest PIN a hello carries. WriteHello cuts a longer PIN to this length, and ReadHello drops a
// link whose length byte is larger.
constexpr size_t MAX_PIN = 16;
// Each thread keeps its own error, so a failing call on one thread never overwrites what
// BthWsaError reports on another.
thread_local int t_nWsaError = 0;
// Shared by all threads. The atomic increment gives two links opened at the same moment distinct
// counts.
std::atomic<unsigned> s_nNextConnection{1};

// Fills a Unix-domain address for path. It fails when the path and its terminating NUL would not
// fit sun_path; the memset leaves the rest of the address zero.
bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The copy below takes size() + 1 bytes, so a path must be at least one byte shorter than
    // sun_path.
    if (path.size() >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a peer that has closed
// return an error instead of raising SIGPIPE.
bool WriteAll(int fd, const BYTE* p, size_t cb)
{
    while (cb > 0) {
        const ssize_t n = ::send(fd, p, cb, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Zero or any error other than EINTR ends with false; the caller closes the socket.
        if (n <= 0) return false;
        p += n;
        cb -= size_t(n);
    }
    return true;
}

// Reads exactly cb bytes, giving up after a few seconds of silence: a hello
// comes at once or never.
bool ReadAll(int fd, BYTE* p, size_t cb)
{
    while (cb > 0) {
        pollfd pfd{fd, POLLIN, 0};
        // Each wait gives up after 5000 ms. A hello that trickles in still succeeds as long as no
        // single gap lasts that long.
        const int nReady = poll(&pfd, 1, 5000);
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady <= 0) return false;
        const ssize_t n = ::recv(fd, p, cb, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        cb -= size_t(n);
    }
    return true;
}

// A hello is 8 bytes of the sender's address, lowest byte first, then one length byte, then the
// PIN bytes. For example, PIN "1234" gives 13 bytes in all.
bool WriteHello(int fd, BT_ADDR from, std::string_view pin)
{
    if (pin.size() > MAX_PIN) pin = pin.substr(0, MAX_PIN);
    std::vector<BYTE> hello;
    for (int i = 0; i < 8; ++i) hello.push_back(BYTE(from >> (8 * i)));
    hello.push_back(BYTE(pin.size()));
    hello.insert(hello.end(), pin.begin(), pin.end());
    return WriteAll(fd, hello.data(), hello.size());
}

// Reverses WriteHello by rebuilding the address from byte 7 down to byte 0. The outputs are
// written only when the whole hello was read, and a length above MAX_PIN rejects the link.
bool ReadHello(int fd, BT_ADDR* pFrom, std::string* pPin)
{
    BYTE head[9];
    if (!ReadAll(fd, head, sizeof head)) return false;
    BT_ADDR from = 0;
    for (int i = 7; i >= 0; --i) from = from << 8 | head[i];
    if (head[8] > MAX_PIN) return false;
    std::string pin(head[8], '\0');
    // An empty PIN needs no second read.
    if (!pin.empty() && !ReadAll(fd, reinterpret_cast<BYTE*>(pin.data()), pin.size())) return false;
    if (pFrom) *pFrom = from;
    if (pPin) *pPin = pin;
    return true;
}

// Returns -1 for a path too long for sun_path or when nothing accepts on it. The descriptor is
// close-on-exec.
int ConnectPath(const std::string& path)
{
    sockaddr_un address;
    if (!MakeAddress(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Binds a listening socket on a path; a file left by a process that ended
// is taken over, a live listener is not.
int ListenPath(const std::string& path)
{
    sockaddr_un address;
    if (!MakeAddress(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // On EADDRINUSE the path is probed by connecting. A connect that succeeds means a live
        // listener. ECONNREFUSED means a socket file with no listener behind it. Any other bind
        // failure is also reported as EADDRINUSE.
        const int fdProbe = errno == EADDRINUSE ? ConnectPath(path) : -1;
        if (fdProbe >= 0 || errno != ECONNREFUSED) {
            if (fdProbe >= 0) close(fdProbe);
            close(fd);
            errno = EADDRINUSE;
            return -1;
        }
        // Only a refused probe reaches this point: the stale file is removed and bind is tried
        // once more.
        unlink(path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
    }
    // On a listen failure the socket file just bound is removed too, so the path does not look
    // taken afterwards.
    if (::listen(fd, 5) != 0) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    return fd;
}

// Maps the counter into 1..0xFFFE, so a handle is never 0 or 0xFFFF. The counter starts at 1, so
// the first handle is 2; a count of 0xFFFE wraps to handle 1.
unsigned short NextConnectionHandle()
{
    unsigned n = s_nNextConnection++;
    return static_cast<unsigned short>((n % 0xFFFE) + 1);
}

// 16 bytes, each the low byte of one random_device draw.
std::vector<BYTE> NewLinkKey()
{
    std::random_device device;
    std::vector<BYTE> key(16);
    for (auto& b : key) b = BYTE(device());
    return key;
}

// The class of an event id: connections 1xx, pairing 2xx, device 3xx, stack 4xx, AVDTP 5xx.
DWORD EventClass(DWORD dwId)
{
    // Ids outside 100..599 map to class 0. BthPostEvent then matches no subscriber mask, so such
    // events reach no one.
    switch (dwId / 100) {
    case 1: return BTE_CLASS_CONNECTIONS;
    case 2: return BTE_CLASS_PAIRING;
    case 3: return BTE_CLASS_DEVICE;
    case 4: return BTE_CLASS_STACK;
    case 5: return BTE_CLASS_AVDTP;
    default: return 0;
    }
}
}

int BthWsaError() { return t_nWsaError; }
void BthSetWsaError(int nError) { t_nWsaError = nError; }

// Socket file "<address>-NN.sock" in the state folder. The channel is masked to its low byte and
// zero-padded to two digits, for example channel 3 gives "-03".
std::string BthChannelPath(BT_ADDR address, int nChannel)
{
    char sz[8];
    snprintf(sz, sizeof sz, "-%02d", nChannel & 0xFF);
    return (BthStateFolder() / (BthAddressText(address) + sz + ".sock")).string();
}

// Checks run in this order: stack up, radio powered, device known, channel in range. Each failure
// returns the default link with its own WSA error.
BthLink BthConnect(BT_ADDR device, int nChannel, bool bAuthenticate, int* pnError)
{
    BthLink link;
    *pnError = 0;
    if (!BthLoadLocalRadio().bStackUp) {
        *pnError = WSAENETDOWN;
        return link;
    }
    if (!BthRadioPowered()) {
        *pnError = WSAENETUNREACH;
        return link;
    }
    auto remote = BthFindDevice(device);
    if (!remote) {
        *pnError = WSAEHOSTUNREACH;
        return link;
    }
    if (nChannel < 1 || nChannel > RFCOMM_MAX_CHANNEL) {
        *pnError = WSAEINVAL;
        return link;
    }
    const unsigned short hConnection = NextConnectionHandle();
    bool bConnected = false;  // the baseband link is up and was reported
    // Pairing runs only when authentication is asked for, the device has a PIN and no link key is
    // stored yet. The connection is announced first, so the failure and disconnection refer to a
    // handle already posted.
    if (bAuthenticate && !remote->pin.empty() && !BthStoredLinkKey(device)) {
        auto pin = BthStoredPin(device);
        BthPostConnection(BTE_CONNECTION, device, hConnection);
        bConnected = true;
        if (!pin || *pin != remote->pin) {
            BthPostConnection(BTE_CONNECTION_AUTH_FAILURE, device, hConnection);
            BthPostDisconnection(hConnection, BT_REASON_AUTH_FAILURE);
            *pnError = WSAECONNREFUSED;
            return link;
        }
        // A fresh random key is stored, so later connections to this device skip the PIN
        // comparison.
        BthStoreLinkKey(device, NewLinkKey());
        BthPostEvent(BTE_KEY_NOTIFY, {});
    }
    const int fd = ConnectPath(BthChannelPath(device, nChannel));
    const BthLocalRadio radio = BthLoadLocalRadio();
    // The hello carries the local radio's address and the PIN stored for the device, or none. A
    // disconnection is posted only if the connection was already announced during pairing.
    if (fd < 0 || !WriteHello(fd, radio.address, BthStoredPin(device).value_or(""))) {
        if (fd >= 0) close(fd);
        if (bConnected) BthPostDisconnection(hConnection, BT_REASON_LOCAL_HOST);
        *pnError = WSAECONNREFUSED;
        return link;
    }
    link = {fd, device, hConnection};
    // The connection event is posted exactly once, either here or in the pairing branch.
    if (!bConnected) BthPostConnection(BTE_CONNECTION, device, hConnection);
    return link;
}

// Channel 0, RFCOMM_CHANNEL_MULTIPLE or BT_PORT_ANY take the first channel from 1 upward that
// ListenPath can bind, written back to *pnChannel. Any ListenPath failure, not only a busy path,
// ends as WSAEADDRINUSE.
int BthListen(int* pnChannel, int* pnError)
{
    const BT_ADDR local = BthLoadLocalRadio().address;
    const bool bAny = *pnChannel == 0 || *pnChannel == RFCOMM_CHANNEL_MULTIPLE || ULONG(*pnChannel) == BT_PORT_ANY;
    if (!bAny && (*pnChannel < 1 || *pnChannel > RFCOMM_MAX_CHANNEL)) {
        *pnError = WSAEINVAL;
        return -1;
    }
    for (int nChannel = bAny ? 1 : *pnChannel; nChannel <= (bAny ? RFCOMM_MAX_CHANNEL : *pnChannel); ++nChannel) {
        const int fd = ListenPath(BthChannelPath(local, nChannel));
        if (fd >= 0) {
            *pnChannel = nChannel;
            return fd;
        }
    }
    *pnError = WSAEADDRINUSE;
    return -1;
}

// Waits without a timeout for a connection, readiness of fdWake or a listener error. The last two
// return an empty link. A connection whose hello fails is closed and the wait goes on.
BthLink BthAccept(int fdListen, int fdWake, BthPinCheck check)
{
    for (;;) {
        pollfd pfds[2] = {{fdListen, POLLIN, 0}, {fdWake, POLLIN, 0}};
        const int nReady = poll(pfds, fdWake >= 0 ? 2 : 1, -1);
        if (nReady < 0 && errno == EINTR) continue;
        // A readable fdWake ends the wait even when a connection is also pending.
        if (nReady <= 0 || (fdWake >= 0 && pfds[1].revents)) return {};
        if (pfds[0].revents & (POLLERR | POLLNVAL)) return {};
        const int fd = ::accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            return {};
        }
        BT_ADDR from = 0;
        std::string pin;
        if (!ReadHello(fd, &from, &pin)) {
            close(fd);
            continue;
        }
        const unsigned short hConnection = NextConnectionHandle();
        BthPostConnection(BTE_CONNECTION, from, hConnection);
        // The adapter's setting is read per link: it may change while the
        // socket waits.
        const BthLocalRadio radio = BthLoadLocalRadio();
        // The expected PIN is the one stored under the local radio's own address. A caller is
        // refused only if such a PIN exists, differs from the hello's and no link key is stored
        // for it. With no PIN stored, every caller passes.
        if (check == BthPinCheck::Always || radio.authEnable != 0) {
            auto expected = BthStoredPin(radio.address);
            if (expected && *expected != pin && !BthStoredLinkKey(from)) {
                BthPostConnection(BTE_CONNECTION_AUTH_FAILURE, from, hConnection);
                BthPostDisconnection(hConnection, BT_REASON_AUTH_FAILURE);
                close(fd);
                continue;
            }
            // After the first accepted PIN a key is stored, so later links from the same caller
            // pass regardless of the PIN they send.
            if (expected && !BthStoredLinkKey(from)) {
                BthStoreLinkKey(from, NewLinkKey());
                BthPostEvent(BTE_KEY_NOTIFY, {});
            }
        }
        return {fd, from, hConnection};
    }
}

// Setting fd to -1 makes a second call do nothing, so the disconnection is posted only once.
void BthCloseLink(BthLink& link, BYTE reason)
{
    if (link.fd < 0) return;
    close(link.fd);
    link.fd = -1;
    BthPostDisconnection(link.hConnection, reason);
}

// Removes the socket file, so a later ListenPath on this channel binds without probing.
void BthCloseListener(int fd, int nChannel)
{
    if (fd < 0) return;
    unlink(BthChannelPath(BthLoadLocalRadio().address, nChannel).c_str());
    close(fd);
}

// Listens as the remote device, at the path that BthConnect reaches for that device and channel.
int BthPeerListen(BT_ADDR device, int nChannel)
{
    if (nChannel < 1 || nChannel > RFCOMM_MAX_CHANNEL) return -1;
    return ListenPath(BthChannelPath(device, nChannel));
}

// Accepts without any PIN check and hands the caller the hello's address and PIN. Connections with
// a bad hello are closed and the loop waits again.
int BthPeerAccept(int fdListen, BT_ADDR* pFrom, std::string* pPin)
{
    for (;;) {
        const int fd = ::accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return -1;
        if (ReadHello(fd, pFrom, pPin)) return fd;
        close(fd);
    }
}

// Plays a remote device calling in: it connects to the local radio's channel, where a BthListen
// socket waits, and sends a hello naming device.
int BthPeerConnect(BT_ADDR device, int nChannel, std::string_view pin)
{
    const int fd = ConnectPath(BthChannelPath(BthLoadLocalRadio().address, nChannel));
    if (fd < 0) return -1;
    if (!WriteHello(fd, device, pin)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Builds a record of BTEVENT_SIZE bytes: the id little-endian in bytes 0..3 and the data from byte
// 8, cut to what fits. It is sent as one datagram to each subscriber whose class mask includes the
// event's class. A folder that cannot be read yields no subscribers.
void BthPostEvent(DWORD dwId, std::span<const BYTE> data)
{
    BYTE record[BTEVENT_SIZE] = {};
    for (int i = 0; i < 4; ++i) record[i] = BYTE(dwId >> (8 * i));
    if (!data.empty()) memcpy(record + 8, data.data(), std::min<size_t>(data.size(), BTEVENT_SIZE - 8));
    const DWORD dwClass = EventClass(dwId);

    const fs::path folder = BthStateFolder() / "events";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // Subscribers are named "<pid>-<n>-<classes>.sock".
        const std::string name = entry.path().filename().string();
        // The text after the last dash is the class mask. For "120-3-4.sock", strtoul reads 4 and
        // stops at the dot.
        const size_t nDash = name.rfind('-');
        if (nDash == std::string::npos) continue;
        const DWORD dwClasses = DWORD(strtoul(name.c_str() + nDash + 1, nullptr, 10));
        if ((dwClasses & dwClass) == 0) continue;
        sockaddr_un address;
        if (!MakeAddress(entry.path().string(), address)) continue;
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // MSG_DONTWAIT drops the event for a subscriber whose queue is full instead of blocking
        // the poster.
        if (sendto(fd, record, sizeof record, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 &&
            (errno == ECONNREFUSED || errno == ENOENT)) {
            unlink(entry.path().c_str());  // its process has gone
        }
        close(fd);
    }
}

// 24-byte payload: byte 0 holds its size and bytes 8..15 the address. Connection events put the
// handle at 4..5 and 1 at 16. Every other id puts the handle at 16..17 and the auth-failure reason
// at 18.
void BthPostConnection(DWORD dwId, BT_ADDR address, unsigned short hConnection)
{
    BYTE data[24] = {};
    data[0] = sizeof data;
    for (int i = 0; i < 8; ++i) data[8 + i] = BYTE(address >> (8 * i));
    if (dwId == BTE_CONNECTION) {
        data[4] = BYTE(hConnection);
        data[5] = BYTE(hConnection >> 8);
        data[16] = 1;  // ACL link
    } else {
        data[16] = BYTE(hConnection);
        data[17] = BYTE(hConnection >> 8);
        data[18] = BT_REASON_AUTH_FAILURE;
    }
    BthPostEvent(dwId, data);
}

// 8-byte payload: the size in byte 0, the handle in bytes 4..5 and the reason in byte 6.
void BthPostDisconnection(unsigned short hConnection, BYTE reason)
{
    BYTE data[8] = {};
    data[0] = sizeof data;
    data[4] = BYTE(hConnection);
    data[5] = BYTE(hConnection >> 8);
    data[6] = reason;
    BthPostEvent(BTE_DISCONNECTION, data);
}
