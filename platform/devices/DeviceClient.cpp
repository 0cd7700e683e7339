// The process's side of the simulated terminal: one socket connection per
// process (per root), started on demand, and the driver handles that
// forward ReadFile, WriteFile and DeviceIoControl over it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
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
class CTerminalConnection
{
public:
    // One exchange; nullopt when the terminal cannot be reached.
    std::optional<DeviceAnswer> Exchange(const DeviceRequest& request)
    {
        std::lock_guard lock(m_lock);
        for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
            if (!EnsureConnected()) return std::nullopt;
            const auto bytes = EncodeRequest(request);
            if (bytes.size() > DEVICE_MESSAGE_MAX) return std::nullopt;
            if (send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
                std::vector<uint8_t> buffer(DEVICE_MESSAGE_MAX);
                const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
                if (n > 0) return DecodeAnswer(std::span(buffer.data(), size_t(n)));
            }
            // The terminal went away (it ends when idle); handles of the old
            // one are gone with it, so only a fresh open may retry.
            Disconnect();
            if (request.op != DEVOP_OPEN && request.op != DEVOP_CONTROL) return std::nullopt;
        }
        return std::nullopt;
    }

    unsigned Generation() const { return m_nConnection; }

private:
    bool EnsureConnected()
    {
        if (m_pid != getpid()) {
            // A forked child must not share its parent's conversation.
            if (m_fd >= 0) close(m_fd);
            m_fd = -1;
            m_pid = getpid();
            ++m_nConnection;
        }
        if (m_fd >= 0 && m_nRoot == TerminalRootGeneration()) return true;
        Disconnect();
        const fs::path folder = HostStateFolder();
        if (Connect(folder / "terminal.sock")) return true;
        StartServer(folder);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Connect(folder / "terminal.sock")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool Connect(const fs::path& socketPath)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.string().size() >= sizeof address.sun_path) return false;
        std::strcpy(address.sun_path, socketPath.c_str());
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return false;
        }
        m_fd = fd;
        m_nRoot = TerminalRootGeneration();
        ++m_nConnection;
        return true;
    }

    void Disconnect()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    static void StartServer(const fs::path& folder)
    {
        // Two programs starting at once start one terminal: the server itself
        // refuses to run twice for a root, and the loser simply exits.
        const std::string program = TerminalServerProgram();
        const std::string root = TerminalRoot().string();
        const pid_t child = fork();
        if (child == 0) {
            if (fork() == 0) {
                setsid();
                const int fdNull = open("/dev/null", O_RDWR);
                if (fdNull >= 0) {
                    dup2(fdNull, STDIN_FILENO);
                    dup2(fdNull, STDOUT_FILENO);
                }
                execl(program.c_str(), program.c_str(), root.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            _exit(0);
        }
        if (child > 0) waitpid(child, nullptr, 0);
        (void)folder;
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
    ~CDeviceObject() override
    {
        if (Connection().Generation() == m_nConnection) Connection().Exchange({DEVOP_CLOSE, m_nId, 0, 0, 0, {}});
    }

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
        if (Connection().Generation() != m_nConnection) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);  // the terminal restarted since this handle was opened
            return std::nullopt;
        }
        auto answer = Connection().Exchange(request);
        if (!answer) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return std::nullopt;
        }
        if (!answer->ok) {
            SetLastError(answer->error);
            return std::nullopt;
        }
        return answer;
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
    auto answer = Connection().Exchange({DEVOP_OPEN, 0, 0, dwAccess, dwShareMode, BytesOf(name)});
    if (!answer) {
        SetLastError(ERROR_FILE_NOT_FOUND);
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
    return std::make_shared<CDeviceObject>(*id, Connection().Generation());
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
    auto answer = Connection().Exchange({DEVOP_CONTROL, 0, 0, 0, 0, BytesOf(line)});
    if (!answer) return "error: the terminal cannot be reached\n";
    return TextOf(answer->payload);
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
