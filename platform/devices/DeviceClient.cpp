// The process's side of the simulated terminal: one socket connection per
// process (per root), started on demand, and the driver handles that
// forward ReadFile, WriteFile and DeviceIoControl over it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "DeviceProtocol.h"
#include "Serial.h"
#include "Terminal.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Library.h"
#include "core/Module.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
// How long the terminal may take to answer before it is taken for frozen
// (stopped, or hung in a driver). Driver calls answer at once: what takes
// long on the terminal (a dial, a Wi-Fi switch) runs on threads of its own
// and reports through state, events and later calls. The slowest control
// command, "service unload", waits up to ten seconds for the service.
constexpr int DRIVER_ANSWER_LIMIT_MS = 30000;
constexpr int CONTROL_ANSWER_LIMIT_MS = 60000;
std::atomic<int> s_nAnswerLimitMs{0};  // 0: the limits above

int AnswerLimitMs(uint32_t op)
{
    if (const int nMs = s_nAnswerLimitMs.load(); nMs > 0) return nMs;
    return op == DEVOP_CONTROL ? CONTROL_ANSWER_LIMIT_MS : DRIVER_ANSWER_LIMIT_MS;
}

// An exchange's answer, or the Win32 error that tells why there is none.
struct ExchangeResult {
    std::optional<DeviceAnswer> answer;
    DWORD dwError = ERROR_SUCCESS;
    unsigned nConnection = 0;  // the connection the answer came on
};

class CTerminalConnection
{
public:
    // One exchange. nConnection is the connection a driver handle was opened
    // on: its request may only go there, since a terminal started since then
    // knows nothing of the handle (or gave its number to another driver).
    // 0 lets the request start or reach the terminal afresh.
    ExchangeResult Exchange(const DeviceRequest& request, unsigned nConnection = 0)
    {
        std::lock_guard lock(m_lock);
        const auto bytes = EncodeRequest(request);
        if (bytes.size() > DEVICE_MESSAGE_MAX) return {std::nullopt, ERROR_INVALID_PARAMETER};
        const int nLimitMs = AnswerLimitMs(request.op);
        for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
            if (nConnection != 0) {
                if (!IsCurrent(nConnection)) return {std::nullopt, ERROR_DEVICE_NOT_CONNECTED};
            } else if (const Reach reach = EnsureConnected(nLimitMs); reach != Reach::CONNECTED) {
                return {std::nullopt, reach == Reach::NO_ANSWER ? DWORD(ERROR_TIMEOUT) : DWORD(ERROR_DEVICE_NOT_CONNECTED)};
            }
            bool bTimedOut = false;
            if (auto answer = SendAndReceive(bytes, nLimitMs, bTimedOut))
                return {std::move(answer), ERROR_SUCCESS, m_nConnection};
            // Gone, or too slow: a late answer would be taken for the next
            // request's, so the connection ends either way, and with it
            // every handle opened on it.
            Disconnect();
            if (bTimedOut) return {std::nullopt, ERROR_TIMEOUT};
            // The terminal went away (it ends when idle): only a request that
            // names no handle may go to a fresh one.
            if (nConnection != 0 || (request.op != DEVOP_OPEN && request.op != DEVOP_CONTROL)) break;
        }
        return {std::nullopt, ERROR_DEVICE_NOT_CONNECTED};
    }

private:
    // How a connection to the terminal went: made; nobody listens (no
    // terminal runs); or one listens but takes no connection in time (it is
    // stopped or hung, and its queue of connections waiting is full).
    enum class Reach { CONNECTED, ABSENT, NO_ANSWER };

    bool IsCurrent(unsigned nConnection) const
    {
        return m_pid == getpid() && m_fd >= 0 && m_nRoot == TerminalRootGeneration() && m_nConnection == nConnection;
    }

    // The answer, or nullopt with bTimedOut telling a terminal that did not
    // answer in time from one that is gone.
    std::optional<DeviceAnswer> SendAndReceive(const std::vector<uint8_t>& bytes, int nLimitMs, bool& bTimedOut)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
        if (!WaitReady(POLLOUT, deadline, bTimedOut)) return std::nullopt;
        if (send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(bytes.size()))
            return std::nullopt;
        if (!WaitReady(POLLIN, deadline, bTimedOut)) return std::nullopt;
        std::vector<uint8_t> buffer(DEVICE_MESSAGE_MAX);
        const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0) return std::nullopt;
        return DecodeAnswer(std::span(buffer.data(), size_t(n)));
    }

    bool WaitReady(short nEvents, std::chrono::steady_clock::time_point deadline, bool& bTimedOut)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                bTimedOut = true;
                return false;
            }
            pollfd pfd{m_fd, nEvents, 0};
            const int nReady = poll(&pfd, 1, int(std::min<int64_t>(left.count(), INT32_MAX)));
            if (nReady < 0 && errno == EINTR) continue;
            if (nReady < 0) return false;
            if (nReady == 0) continue;  // the deadline is looked at again
            if (nEvents == POLLOUT) return (pfd.revents & POLLOUT) && !(pfd.revents & (POLLHUP | POLLERR));
            return true;  // an answer, or a peer that hung up: recv tells which
        }
    }

    Reach EnsureConnected(int nLimitMs)
    {
        if (m_pid != getpid()) {
            // A forked child must not share its parent's conversation.
            if (m_fd >= 0) close(m_fd);
            m_fd = -1;
            m_pid = getpid();
            ++m_nConnection;
        }
        if (m_fd >= 0 && m_nRoot == TerminalRootGeneration()) return Reach::CONNECTED;
        Disconnect();
        const fs::path socketPath = HostStateFolder() / "terminal.sock";
        if (const Reach reach = Connect(socketPath, nLimitMs); reach != Reach::ABSENT) return reach;
        StartServer();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const Reach reach = Connect(socketPath, nLimitMs); reach != Reach::ABSENT) return reach;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Reach::ABSENT;
    }

    // A terminal that is stopped keeps the connections made to it waiting in
    // its socket's queue, even those whose callers have given up; once the
    // queue is full, connect() waits for room. The same bound as for an
    // answer holds for that wait. (A local socket's connect() does not go on
    // in the background: made non-blocking it fails at once on a full queue,
    // so the wait is bounded by the socket's send time-out, which connect()
    // keeps to.)
    Reach Connect(const fs::path& socketPath, int nLimitMs)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.string().size() >= sizeof address.sun_path) return Reach::ABSENT;
        std::strcpy(address.sun_path, socketPath.c_str());
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return Reach::ABSENT;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            timeval wait{time_t(left.count() / 1000000), suseconds_t(left.count() % 1000000)};
            if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) break;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // Sends are bounded by the poll before each of them.
                const timeval none{};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
                m_fd = fd;
                m_nRoot = TerminalRootGeneration();
                ++m_nConnection;
                return Reach::CONNECTED;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;  // the queue stayed full for the whole bound
            close(fd);
            return Reach::ABSENT;
        }
        close(fd);
        return Reach::NO_ANSWER;
    }

    // Every handle of the connection that ends goes stale with it.
    void Disconnect()
    {
        if (m_fd >= 0) {
            close(m_fd);
            ++m_nConnection;
        }
        m_fd = -1;
    }

    static void StartServer()
    {
        // Two programs starting at once start one terminal: the server itself
        // refuses to run twice for a root, and the loser simply exits.
        const std::string program = TerminalServerProgram();
        const std::string root = TerminalRoot().string();
        const pid_t child = fork();
        if (child == 0) {
            if (fork() == 0) {
                // A process group of its own keeps the terminal out of its
                // starter's job control (a Ctrl-C there), and as no session
                // leader it never takes a serial line's pseudo-terminal for
                // its controlling one. Not a session of its own: the kernel
                // gives each session a scheduling group, and on a loaded host
                // the group of a terminal that is mostly idle was left
                // without the processor for tens of seconds at a time.
                setpgid(0, 0);
                const int fdNull = open("/dev/null", O_RDWR);
                if (fdNull >= 0) {
                    dup2(fdNull, STDIN_FILENO);
                    dup2(fdNull, STDOUT_FILENO);
                }
                // The terminal outlives the program that started it: it keeps
                // none of that program's files and pipes (a test runner waits
                // for its test's pipes to close). Its errors still go to the
                // starter's error output.
                close_range(3, ~0u, 0);
                execl(program.c_str(), program.c_str(), root.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            _exit(0);
        }
        if (child > 0) waitpid(child, nullptr, 0);
    }

    std::mutex m_lock;
    int m_fd = -1;
    pid_t m_pid = getpid();
    unsigned m_nRoot = 0;
    unsigned m_nConnection = 0;
};

CTerminalConnection& Connection()
{
    static auto* pConnection = new CTerminalConnection();
    return *pConnection;
}

// A driver opened by name: every call is one exchange with the terminal.
class CDeviceObject final : public CKernelObject
{
public:
    CDeviceObject(uint32_t nId, unsigned nConnection) : m_nId(nId), m_nConnection(nConnection) {}
    // A handle of a terminal that has gone since has nothing to close.
    ~CDeviceObject() override { Connection().Exchange({DEVOP_CLOSE, m_nId, 0, 0, 0, {}}, m_nConnection); }

    BOOL Read(void* pBuffer, DWORD cbToRead, DWORD* pcbRead) override
    {
        auto answer = Exchange({DEVOP_READ, m_nId, 0, cbToRead, 0, {}});
        if (!answer) return FALSE;
        const size_t cb = std::min<size_t>(answer->payload.size(), cbToRead);
        if (cb) std::memcpy(pBuffer, answer->payload.data(), cb);
        *pcbRead = DWORD(cb);
        return TRUE;
    }
    BOOL Write(const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten) override
    {
        const auto* p = static_cast<const uint8_t*>(pBuffer);
        auto answer = Exchange({DEVOP_WRITE, m_nId, 0, 0, 0, std::vector<uint8_t>(p, p + cbToWrite)});
        if (!answer) return FALSE;
        CByteReader in(answer->payload);
        *pcbWritten = in.ReadU32LE().value_or(cbToWrite);
        return TRUE;
    }
    BOOL IoControl(DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut, DWORD* pcbReturned) override
    {
        // The output buffer's contents go too: some requests read a value
        // the caller set there (the SD host's power state).
        std::vector<uint8_t> payload;
        if (cbIn) payload.insert(payload.end(), static_cast<const uint8_t*>(pIn), static_cast<const uint8_t*>(pIn) + cbIn);
        if (cbOut) payload.insert(payload.end(), static_cast<const uint8_t*>(pOut), static_cast<const uint8_t*>(pOut) + cbOut);
        auto answer = Exchange({DEVOP_IOCTL, m_nId, dwCode, cbOut, cbIn, std::move(payload)});
        if (!answer) return FALSE;
        const size_t cb = std::min<size_t>(answer->payload.size(), cbOut);
        if (cb) std::memcpy(pOut, answer->payload.data(), cb);
        *pcbReturned = DWORD(cb);
        return TRUE;
    }

private:
    std::optional<DeviceAnswer> Exchange(const DeviceRequest& request)
    {
        // ERROR_DEVICE_NOT_CONNECTED: the terminal went away or restarted
        // since this handle was opened; ERROR_TIMEOUT: it did not answer.
        auto result = Connection().Exchange(request, m_nConnection);
        if (!result.answer) {
            SetLastError(result.dwError);
            return std::nullopt;
        }
        if (!result.answer->ok) {
            SetLastError(result.answer->error);
            return std::nullopt;
        }
        return std::move(result.answer);
    }

    uint32_t m_nId;
    unsigned m_nConnection;
};

std::shared_ptr<CKernelObject> OpenDevice(const WCHAR* pszName, DWORD dwAccess, DWORD dwShareMode)
{
    const std::string name = Utf8FromWide(pszName);
    std::string upper = name;
    if (!upper.empty() && upper.back() == ':') upper.pop_back();
    for (auto& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    if (IsSerialDeviceName(upper)) return OpenSerialPort(name, dwAccess, dwShareMode);
    auto result = Connection().Exchange({DEVOP_OPEN, 0, 0, dwAccess, dwShareMode, BytesOf(name)});
    auto& answer = result.answer;
    if (!answer) {
        // A terminal that cannot be reached has no drivers; one that does
        // not answer says so.
        SetLastError(result.dwError == ERROR_TIMEOUT ? ERROR_TIMEOUT : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!answer->ok) {
        SetLastError(answer->error);
        return nullptr;
    }
    CByteReader in(answer->payload);
    auto id = in.ReadU32LE();
    if (!id) {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    return std::make_shared<CDeviceObject>(*id, result.nConnection);
}

// Linking the device layer is what makes driver names reachable.
[[maybe_unused]] const bool s_bInstalled = [] {
    SetDeviceOpener(&OpenDevice);
    return true;
}();
}

std::string TerminalServerProgram()
{
    const fs::path beside = ModuleFolderOf(reinterpret_cast<const void*>(&TerminalServerProgram)) / "terminald";
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside.string();
    return (ProgramFolder() / "terminald").string();
}

std::string TerminalCommand(const std::string& line)
{
    auto result = Connection().Exchange({DEVOP_CONTROL, 0, 0, 0, 0, BytesOf(line)});
    if (!result.answer) {
        return result.dwError == ERROR_TIMEOUT ? "error: the terminal does not answer\n"
                                               : "error: the terminal cannot be reached\n";
    }
    return TextOf(result.answer->payload);
}

bool TerminalSet(const std::string& key, long nValue) { return TerminalSet(key, std::to_string(nValue)); }

bool TerminalSet(const std::string& key, const std::string& value)
{
    return TerminalCommand("set " + key + " " + value).rfind("error:", 0) != 0;
}

long TerminalGetLong(const std::string& key)
{
    return std::strtol(TerminalCommand("get " + key).c_str(), nullptr, 0);
}

std::vector<std::string> TerminalLog(const std::string& driver)
{
    std::istringstream text(TerminalCommand("log " + driver));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        // Drop the time stamp: tests compare requests, and check times separately.
        const size_t nSpace = line.find(' ');
        lines.push_back(nSpace == std::string::npos ? line : line.substr(nSpace + 1));
    }
    return lines;
}

void TerminalClearLog() { TerminalCommand("clear-log"); }

void SetTerminalAnswerLimit(int nMs) { s_nAnswerLimitMs = std::max(nMs, 0); }
