// Point-to-point message queues (this process's) and the stack's
// notifications: a subscription is a datagram socket in
// ".terminal/bluetooth/events" that every process of the root posts its
// stack events to, read into the queue by a thread of the subscriber.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "BthInternal.h"
#include "core/LastError.h"
#include "core/Sync.h"

namespace fs = std::filesystem;

namespace {
// One queue of this process, shared by the handle table and the reader threads of its
// subscriptions; lock guards messages, and hSignal doubles as the queue's handle, so the map key
// and the waitable object are one value.
struct MsgQueue {
    HANDLE hSignal = nullptr;  // manual-reset event, set while messages wait
    DWORD dwMaxMessages = 0;   // 0: no limit
    DWORD cbMaxMessage = 0;
    std::mutex lock;
    std::deque<std::vector<BYTE>> messages;
};

// Owns its datagram socket, the wake pipe whose read end fdsWake[0] ends the reader, the socket's
// file path and the reader thread; the queue is held weakly, so closing the queue needs no stop
// first, and later events for it are dropped.
struct Subscription {
    std::weak_ptr<MsgQueue> queue;
    int fd = -1;
    int fdsWake[2] = {-1, -1};
    std::string path;
    std::thread reader;
};

// Guards both maps and the subscription counter. The maps are allocated and never destroyed, so
// calls made while static objects are torn down at exit still find them.
std::mutex s_lock;
auto* s_pQueues = new std::map<HANDLE, std::shared_ptr<MsgQueue>>();
auto* s_pSubscriptions = new std::map<ULONG_PTR, std::unique_ptr<Subscription>>();
// Subscription handles count up from 0xBE00; s_nNextName is atomic because it is bumped before
// s_lock is taken.
ULONG_PTR s_nNextSubscription = 0xBE00;
std::atomic<unsigned> s_nNextName{1};

// The shared pointer is copied out under s_lock, so the queue outlives a concurrent close for as
// long as the caller holds it.
std::shared_ptr<MsgQueue> FindQueue(HANDLE hQueue)
{
    std::lock_guard lock(s_lock);
    auto it = s_pQueues->find(hQueue);
    return it == s_pQueues->end() ? nullptr : it->second;
}

// Each message is cut to cbMaxMessage bytes (a 72-byte record in a queue of 64-byte messages keeps
// its first 64); once dwMaxMessages wait, new ones are dropped without an error. The event stays
// set until ReadMsgQueue empties the queue.
void Push(MsgQueue& queue, std::span<const BYTE> message)
{
    std::lock_guard lock(queue.lock);
    if (queue.dwMaxMessages != 0 && queue.messages.size() >= queue.dwMaxMessages) return;  // full: dropped
    queue.messages.emplace_back(message.begin(), message.begin() + std::min<size_t>(message.size(), queue.cbMaxMessage));
    SetEvent(queue.hSignal);
}

void ReadEvents(Subscription* pSubscription)
{
    // Eight spare bytes let an oversized datagram read as more than 72 bytes and be skipped
    // instead of arriving cut to exactly 72: a 100-byte datagram reads as 80 and is dropped.
    BYTE record[BTEVENT_SIZE + 8];
    for (;;) {
        pollfd pfds[2] = {{pSubscription->fd, POLLIN, 0}, {pSubscription->fdsWake[0], POLLIN, 0}};
        const int nReady = poll(pfds, 2, -1);
        if (nReady < 0 && errno == EINTR) continue;
        // Data on the wake pipe, or a poll error other than an interrupt, ends the thread.
        if (nReady <= 0 || pfds[1].revents) return;
        // MSG_DONTWAIT keeps the read from blocking if poll reported readiness without a datagram;
        // such a read returns -1 and the size check skips it.
        const ssize_t n = ::recv(pSubscription->fd, static_cast<void*>(record), sizeof record, MSG_DONTWAIT);
        if (n != ssize_t(BTEVENT_SIZE)) continue;  // not a stack event record
        if (auto queue = pSubscription->queue.lock()) Push(*queue, std::span<const BYTE>(record, BTEVENT_SIZE));
    }
}
}

// The name is ignored: each call makes a new private queue. A zero cbMaxMessage is refused, since
// Push would cut every message to nothing.
HANDLE CreateMsgQueue(const WCHAR*, const MSGQUEUEOPTIONS* pOptions)
{
    if (pOptions == nullptr || pOptions->cbMaxMessage == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto queue = std::make_shared<MsgQueue>();
    queue->hSignal = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (queue->hSignal == nullptr) return nullptr;
    queue->dwMaxMessages = pOptions->dwMaxMessages;
    queue->cbMaxMessage = pOptions->cbMaxMessage;
    std::lock_guard lock(s_lock);
    (*s_pQueues)[queue->hSignal] = queue;
    return queue->hSignal;  // waitable: signalled while messages wait
}

// Returns the oldest message. One larger than cbBuffer stays at the front, and each call fails
// with ERROR_INSUFFICIENT_BUFFER until a larger buffer is given. After a wake the queue is checked
// again under its lock, as another reader may have taken the message.
BOOL ReadMsgQueue(HANDLE hQueue, void* pBuffer, DWORD cbBuffer, DWORD* pcbRead, DWORD dwTimeoutMs, DWORD* pdwFlags)
{
    auto queue = FindQueue(hQueue);
    if (!queue) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pBuffer == nullptr || pcbRead == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (;;) {
        {
            std::lock_guard lock(queue->lock);
            if (!queue->messages.empty()) {
                const auto& message = queue->messages.front();
                if (message.size() > cbBuffer) {
                    SetLastError(ERROR_INSUFFICIENT_BUFFER);
                    return FALSE;
                }
                memcpy(pBuffer, message.data(), message.size());
                *pcbRead = DWORD(message.size());
                if (pdwFlags) *pdwFlags = 0;
                queue->messages.pop_front();
                if (queue->messages.empty()) ResetEvent(queue->hSignal);
                return TRUE;
            }
        }
        // Any wait result other than the signal, including a failed wait, is reported as
        // ERROR_TIMEOUT.
        if (WaitForSingleObject(queue->hSignal, dwTimeoutMs) != WAIT_OBJECT_0) {
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
    }
}

// The handle leaves the map under s_lock and the event is closed outside it; a reader thread that
// locked its weak pointer keeps the object alive until it lets go, but the handle can no longer be
// found.
BOOL CloseMsgQueue(HANDLE hQueue)
{
    std::shared_ptr<MsgQueue> queue;
    {
        std::lock_guard lock(s_lock);
        auto it = s_pQueues->find(hQueue);
        if (it == s_pQueues->end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        queue = std::move(it->second);
        s_pQueues->erase(it);
    }
    CloseHandle(queue->hSignal);
    return TRUE;
}

// Makes a datagram socket in the events folder and a reader thread that moves each 72-byte record
// from it into the queue. The class mask is recorded only in the file name, low 8 bits: process
// 412, first name, classes 9 give "412-1-9.sock".
HANDLE RequestBluetoothNotifications(DWORD dwClasses, HANDLE hQueue)
{
    auto queue = FindQueue(hQueue);
    if (!queue || dwClasses == 0) {
        SetLastError(queue ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto subscription = std::make_unique<Subscription>();
    subscription->queue = queue;
    const fs::path folder = BthStateFolder() / "events";
    std::error_code ec;
    fs::create_directories(folder, ec);
    subscription->path = (folder / (std::to_string(getpid()) + "-" + std::to_string(s_nNextName++) + "-" +
                                    std::to_string(dwClasses & 0xFF) + ".sock"))
                             .string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminator as well, hence the >= test.
    if (subscription->path.size() >= sizeof address.sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    memcpy(address.sun_path, subscription->path.c_str(), subscription->path.size() + 1);
    subscription->fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (subscription->fd < 0 || pipe2(subscription->fdsWake, O_CLOEXEC | O_NONBLOCK) != 0 ||
        ::bind(subscription->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (subscription->fd >= 0) close(subscription->fd);
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    // The thread gets the raw pointer before the unique_ptr moves into the map; moving the
    // unique_ptr leaves the Subscription where it is.
    subscription->reader = std::thread(ReadEvents, subscription.get());
    std::lock_guard lock(s_lock);
    const ULONG_PTR nHandle = s_nNextSubscription++;
    (*s_pSubscriptions)[nHandle] = std::move(subscription);
    return reinterpret_cast<HANDLE>(nHandle);
}

// The subscription leaves the map under s_lock; the reader is woken through the pipe and joined
// before the socket file is removed and the descriptors closed, so the thread never polls a closed
// descriptor.
BOOL StopBluetoothNotifications(HANDLE hNotifications)
{
    std::unique_ptr<Subscription> subscription;
    {
        std::lock_guard lock(s_lock);
        auto it = s_pSubscriptions->find(reinterpret_cast<ULONG_PTR>(hNotifications));
        if (it == s_pSubscriptions->end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        subscription = std::move(it->second);
        s_pSubscriptions->erase(it);
    }
    (void)!::write(subscription->fdsWake[1], "x", 1);
    subscription->reader.join();
    unlink(subscription->path.c_str());
    close(subscription->fd);
    close(subscription->fdsWake[0]);
    close(subscription->fdsWake[1]);
    return TRUE;
}
