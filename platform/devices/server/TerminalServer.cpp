#include "TerminalServer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "../DeviceProtocol.h"
#include "CameraDriver.h"
#include "Drivers.h"
#include "ModulePower.h"
#include "RasDriver.h"
#include "SerialPeripheral.h"
#include "SerialPorts.h"
#include "ServicesManager.h"
#include "SimulatedTerminal.h"
#include "TerminalState.h"
#include "core/Clock.h"
#include "core/LockKeys.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"
#include "core/WinTypes.h"

namespace fs = std::filesystem;

namespace {
// The platform's named events that the terminal's hardware signals: the PC
// cable plugged in and pulled, and the power key. The terminal holds them
// for its life, so services can open them at their start.
const WCHAR* const PLATFORM_EVENTS[] = {L"OPENPCOTGEVENT", L"CLOSEPCOTGEVENT", L"ShutdownNotifyEvent"};

// The lock keys of the terminal's keyboard by name; a virtual-key number
// (decimal) names any key. 0 for a name that is no key.
int VirtualKeyOf(const std::string& code)
{
    static const std::map<std::string, int> names = {
        {"capslock", 0x14}, {"capital", 0x14}, {"numlock", 0x90}, {"scrolllock", 0x91}, {"scroll", 0x91}};
    if (auto it = names.find(code); it != names.end()) return it->second;
    if (code.empty() || code.size() > 3 || code.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int nVk = std::stoi(code);
    return nVk >= 1 && nVk <= 255 ? nVk : 0;
}

void SignalPlatformEvent(const WCHAR* pszName)
{
    HANDLE hEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, pszName);
    if (hEvent == nullptr) return;
    SetEvent(hEvent);
    CloseHandle(hEvent);
}

class CTerminalServer
{
public:
    explicit CTerminalServer(const fs::path& stateFile) : m_terminal(stateFile) {}

    // Answers one client until it leaves or its connection is shut down;
    // the caller closes fd.
    void Serve(int fd)
    {
        std::map<uint32_t, CDriver*> handles;
        std::vector<uint8_t> buffer(DEVICE_MESSAGE_MAX);
        for (;;) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            auto request = DecodeRequest(std::span(buffer.data(), size_t(n)));
            DeviceAnswer answer;
            if (!request) {
                answer.error = ERROR_INVALID_DATA;
            } else {
                // A request that finds the system out of threads or memory
                // fails alone; the terminal goes on.
                try {
                    answer = Handle(*request, handles);
                } catch (const std::bad_alloc&) {
                    answer = DeviceAnswer{0, ERROR_NOT_ENOUGH_MEMORY, {}};
                } catch (const std::system_error&) {
                    answer = DeviceAnswer{0, ERROR_NOT_ENOUGH_MEMORY, {}};
                }
            }
            const auto bytes = EncodeAnswer(answer);
            if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) break;
        }
        // A process that ends closes its drivers.
        std::lock_guard lock(m_lock);
        for (auto& [id, pDriver] : handles) Release(pDriver);
    }

private:
    std::string ModeOf(const std::string& name) const
    {
        auto it = m_modes.find(name);
        return it == m_modes.end() ? "normal" : it->second;
    }

    void Release(CDriver* pDriver)
    {
        if (--pDriver->m_nOpenCount > 0) return;
        pDriver->m_bOpenExclusive = false;
        pDriver->OnClosed();
    }

    DeviceAnswer Handle(const DeviceRequest& request, std::map<uint32_t, CDriver*>& handles)
    {
        // A service talks to the terminal while it loads and stops, so its
        // commands run without the terminal's lock.
        if (request.op == DEVOP_CONTROL && TextOf(request.payload).rfind("service", 0) == 0)
            return DeviceAnswer{1, 0, BytesOf(ServiceCommand(TextOf(request.payload)))};
        // The cameras' commands read image files: the scene keeps its own
        // lock, and the other callers are not kept waiting for a file.
        if (request.op == DEVOP_CONTROL) {
            const std::string line = TextOf(request.payload);
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "finger" || command == "camera") return ControlAnswer(CameraControl(*m_drivers.at("CAM1"), line));
        }
        std::lock_guard lock(m_lock);
        auto fail = [](uint32_t dwError) { return DeviceAnswer{0, dwError, {}}; };
        if (request.op == DEVOP_CONTROL) return ControlAnswer(Control(TextOf(request.payload)));
        if (request.op == DEVOP_OPEN) {
            std::string name = TextOf(request.payload);
            if (!name.empty() && name.back() == ':') name.pop_back();
            for (auto& c : name) c = char(toupper(static_cast<unsigned char>(c)));
            auto it = m_drivers.find(name);
            if (it == m_drivers.end()) return fail(ERROR_FILE_NOT_FOUND);
            if (ModeOf(name) == "vanish") {
                // Logged so that a script can count a program's tries.
                m_state.Log(name + ": open refused (vanished)");
                return fail(ERROR_FILE_NOT_FOUND);
            }
            CDriver& driver = *it->second;
            const bool bExclusive = (request.arg2 & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0;
            if (driver.m_nOpenCount > 0 && (bExclusive || driver.m_bOpenExclusive)) return fail(ERROR_SHARING_VIOLATION);
            if (driver.m_nOpenCount++ == 0) driver.OnOpened();
            driver.m_bOpenExclusive = bExclusive;
            const uint32_t id = m_nNextHandle++;
            handles[id] = &driver;
            CByteWriter out;
            out.WriteU32LE(id);
            return DeviceAnswer{1, 0, out.Release()};
        }
        auto it = handles.find(request.handle);
        if (it == handles.end()) return fail(ERROR_INVALID_HANDLE);
        CDriver& driver = *it->second;
        if (request.op == DEVOP_CLOSE) {
            Release(&driver);
            handles.erase(it);
            return DeviceAnswer{1, 0, {}};
        }
        if (ModeOf(driver.Name()) == "fail") {
            m_state.Log(driver.Name() + ": refused (failing)");
            return fail(ERROR_GEN_FAILURE);
        }
        DriverAnswer result;
        switch (request.op) {
        case DEVOP_IOCTL: {
            if (request.arg2 > request.payload.size() || request.payload.size() - request.arg2 != request.arg1)
                return fail(ERROR_INVALID_PARAMETER);
            std::span<const uint8_t> all(request.payload);
            result = driver.IoControl(request.code, all.first(request.arg2), all.subspan(request.arg2));
            if (result.output.size() > request.arg1) result.output.resize(request.arg1);
            break;
        }
        case DEVOP_READ: result = driver.Read(std::min<uint32_t>(request.arg1, DEVICE_MESSAGE_MAX - 64)); break;
        case DEVOP_WRITE: result = driver.Write(request.payload); break;
        default: return fail(ERROR_INVALID_FUNCTION);
        }
        return DeviceAnswer{result.bOk ? 1u : 0u, result.dwError, std::move(result.output)};
    }

    static DeviceAnswer ControlAnswer(const std::string& reply)
    {
        const bool bOk = reply.rfind("error:", 0) != 0;
        return DeviceAnswer{bOk ? 1u : 0u, bOk ? 0u : uint32_t(ERROR_INVALID_PARAMETER), BytesOf(reply)};
    }

    // "service load" starts the registered service now (the terminal also
    // does so when it starts); "service unload" stops it and "service" says
    // whether it runs.
    static std::string ServiceCommand(const std::string& line)
    {
        std::istringstream words(line);
        std::string command, action;
        words >> command >> action;
        CServicesManager& services = CServicesManager::Instance();
        if (action == "load") {
            const std::string result = services.Load();
            return result == "loaded" ? "loaded\n" : "error: the service did not load: " + result + "\n";
        }
        if (action == "unload") return services.Unload(10000) ? "unloaded\n" : "error: the service did not stop\n";
        if (action.empty()) return services.IsLoaded() ? "loaded\n" : "not loaded\n";
        return "error: service [load|unload]\n";
    }

    std::string Control(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::ostringstream out;
        if (command == "ping") return "pong\n";
        if (command == "show") {
            for (const auto& [key, value] : m_state.All()) out << key << '=' << value << '\n';
            for (const auto& [name, power] : ModulePowerValues(m_state)) out << name << '=' << power << '\n';
            for (const auto& [name, driver] : m_drivers) {
                out << "driver." << name << '=' << ModeOf(name) << '\n';
            }
            return out.str();
        }
        if (command == "get") {
            std::string key, extra;
            words >> key >> extra;
            if (key.empty() || !extra.empty()) return "error: get KEY\n";
            if (const auto modules = ModulePowerValues(m_state); modules.contains(key)) return modules.at(key) + "\n";
            if (!m_state.All().contains(key)) return "error: unknown key " + key + "\n";
            return m_state.Get(key) + "\n";
        }
        if (command == "set") {
            // The value is the rest of the line: texts may hold spaces.
            std::string key, value;
            words >> key;
            std::getline(words >> std::ws, value);
            if (key.empty()) return "error: set KEY VALUE\n";
            if (!m_state.All().contains(key)) return "error: unknown key " + key + "\n";
            const long nWasPlugged = m_state.GetLong("usb.cable");
            if (!m_state.Set(key, value)) return "error: cannot set " + key + " to '" + value + "'\n";
            // The platform tells plugging and pulling the PC cable by event.
            const long nPlugged = m_state.GetLong("usb.cable");
            if (key == "usb.cable" && (nPlugged != 0) != (nWasPlugged != 0))
                SignalPlatformEvent(nPlugged ? L"OPENPCOTGEVENT" : L"CLOSEPCOTGEVENT");
            return key + "=" + value + "\n";
        }
        if (command == "driver") {
            std::string name, mode;
            words >> name >> mode;
            if (!name.empty() && name.back() == ':') name.pop_back();
            if (!m_drivers.contains(name)) return "error: no driver " + name + "\n";
            if (mode != "normal" && mode != "fail" && mode != "vanish") return "error: mode is normal, fail or vanish\n";
            m_modes[name] = mode;
            m_state.Log(name + ": mode " + mode);
            return name + "=" + mode + "\n";
        }
        if (command == "log") {
            std::string prefix;
            words >> prefix;
            for (const auto& entry : m_state.LogLines(prefix)) out << entry << '\n';
            return out.str();
        }
        if (command == "clear-log") {
            m_state.ClearLog();
            return "cleared\n";
        }
        if (command == "key") {
            std::string code, action;
            words >> code >> action;
            if (action != "down" && action != "up") return "error: key <code> down|up\n";
            m_state.Log("KEY: " + code + " " + action);
            if (code == "power" && action == "down") SignalPlatformEvent(L"ShutdownNotifyEvent");
            // A lock key held down does not toggle again until it is let go,
            // as a key held on the keyboard repeats.
            if (const int nVk = VirtualKeyOf(code); IsLockKey(nVk)) {
                if (action == "up") m_keysDown.erase(nVk);
                else if (m_keysDown.insert(nVk).second) PressLockKey(nVk);
                return "key " + code + " " + action + (IsLockKeyOn(nVk) ? " on\n" : " off\n");
            }
            return "key " + code + " " + action + "\n";
        }
        if (command == "serial") {
            std::string port;
            words >> port;
            return SerialPath(port);
        }
        std::string arguments;
        std::getline(words, arguments);
        if (std::string answer = SerialPeripheralCommand(command, arguments, m_state); !answer.empty()) return answer;
        return "error: unknown command '" + command + "'\n";
    }

    // The default far end of a serial port: a pseudo-terminal whose master
    // the terminal holds for the port's peripheral.
    std::string SerialPath(std::string port)
    {
        if (!port.empty() && port.back() == ':') port.pop_back();
        if (!IsSerialDeviceName(port)) return "error: not a serial port\n";
        const std::string tty = DefaultSerialTty(port, m_state);
        return tty.empty() ? "error: no pseudo-terminal\n" : tty + "\n";
    }

    std::mutex m_lock;
    CSimulatedTerminal m_terminal;
    CTerminalState& m_state = m_terminal.State();
    std::map<std::string, std::unique_ptr<CDriver>>& m_drivers = m_terminal.Drivers();
    std::map<std::string, std::string> m_modes;
    std::set<int> m_keysDown;  // the lock keys held down through the control
    uint32_t m_nNextHandle = 1;
};
}

namespace {
// The threads serving the clients' connections, one each. Every one is
// joined, never detached: they use the server, which ends after them.
class CConnectionThreads
{
public:
    ~CConnectionThreads() { EndAll(); }

    // Serves fd on a thread of its own, which closes it at the end. Throws
    // std::system_error when the system gives no thread; fd is then the
    // caller's still.
    template <class FServe> void Start(int fd, FServe serve)
    {
        std::lock_guard lock(m_lock);
        JoinEndedLocked();
        Connection& connection = m_connections.emplace_back();
        connection.fd = fd;
        try {
            connection.thread = std::thread([this, &connection, fd, serve] {
                serve(fd);
                std::lock_guard lock(m_lock);
                close(fd);
                connection.fd = -1;
            });
        } catch (const std::system_error&) {
            m_connections.pop_back();
            throw;
        }
    }

    // Shuts every connection down (its client sees the terminal gone, its
    // thread leaves Serve) and joins the threads.
    void EndAll()
    {
        std::list<Connection> connections;
        {
            std::lock_guard lock(m_lock);
            for (Connection& connection : m_connections)
                if (connection.fd >= 0) shutdown(connection.fd, SHUT_RDWR);
            connections.swap(m_connections);  // the nodes, and the threads' references to them, stay
        }
        // Outside the lock: a thread takes it as it ends.
        for (Connection& connection : connections) connection.thread.join();
    }

private:
    struct Connection {
        std::thread thread;
        int fd = -1;  // under m_lock; -1 once closed
    };

    // Joins the threads of connections that have ended (their fd closed,
    // so they are past the lock), so a long run keeps none of them.
    void JoinEndedLocked()
    {
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->fd >= 0) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_connections.erase(it);
        }
    }

    std::mutex m_lock;
    std::list<Connection> m_connections;
};
}

int RunTerminalServer(const fs::path& root, int nIdleExitMs)
{
    UseTerminalRoot(root);
    const fs::path folder = HostStateFolder();
    const fs::path socketPath = folder / "terminal.sock";

    // One server per root: the lock file is held for the server's life.
    const int fdLock = open((folder / "terminal.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fdLock < 0 || flock(fdLock, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "terminald: a terminal already serves %s\n", root.c_str());
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.string().size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "terminald: root path too long for a socket: %s\n", socketPath.c_str());
        return 1;
    }
    std::strcpy(address.sun_path, socketPath.c_str());
    unlink(socketPath.c_str());
    const int fdListen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // Whoever may connect drives the terminal: the owner alone, whatever the
    // umask. Nobody can connect before listen, so the mode is set in between.
    if (fdListen < 0 || bind(fdListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath.c_str(), 0600) != 0 || listen(fdListen, 64) != 0) {
        std::perror("terminald: socket");
        return 1;
    }

    auto pServer = std::make_unique<CTerminalServer>(folder / "terminal.state");
    CTerminalServer& server = *pServer;
    for (const WCHAR* pszName : PLATFORM_EVENTS) CreateEvent(nullptr, FALSE, FALSE, pszName);
    // The services manager starts the registered services once the terminal
    // answers: they open drivers while they start.
    std::thread loader;
    try {
        loader = std::thread([] { CServicesManager::Instance().Load(); });
    } catch (const std::system_error& error) {
        // Without a thread (a process limit) the terminal serves without
        // them; "service load" starts them later.
        std::fprintf(stderr, "terminald: the services not started: %s\n", error.what());
    }
    std::atomic<int> nClients{0};
    CConnectionThreads connections;
    auto lastActivity = std::chrono::steady_clock::now();
    bool bEverConnected = false;
    for (;;) {
        pollfd pfd{fdListen, POLLIN, 0};
        const int nReady = poll(&pfd, 1, 100);
        if (nReady > 0) {
            const int fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // The services the terminal hosts reach it like any program,
                // but only other processes keep it from ending when idle.
                ucred peer{};
                socklen_t cbPeer = sizeof peer;
                const bool bOwn = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &cbPeer) == 0 && peer.pid == getpid();
                if (!bOwn) {
                    ++nClients;
                    bEverConnected = true;
                }
                // A thread per connection: when the system gives no more
                // (a process limit), that caller is refused and the others
                // are served on.
                try {
                    connections.Start(fd, [&server, &nClients, bOwn](int fdClient) {
                        server.Serve(fdClient);
                        if (!bOwn) --nClients;
                    });
                } catch (const std::system_error& error) {
                    if (!bOwn) --nClients;
                    close(fd);
                    std::fprintf(stderr, "terminald: a connection refused: %s\n", error.what());
                }
            }
        }
        if (nClients > 0) lastActivity = std::chrono::steady_clock::now();
        const auto idle = std::chrono::steady_clock::now() - lastActivity;
        const int nGraceMs = bEverConnected ? nIdleExitMs : nIdleExitMs + 5000;
        // A dial-up link that is up keeps the terminal running for as long as
        // its root exists, as the modem keeps its call.
        const bool bRootExists = fs::exists(folder);
        const bool bLinkUp = RasLinksUp() && bRootExists;
        // A root that was deleted cannot be reached again (its socket went
        // with it), so there is no next program to wait for.
        const bool bGraceOver = idle > std::chrono::milliseconds(nGraceMs) || !bRootExists;
        if (nIdleExitMs > 0 && nClients == 0 && !bLinkUp && bGraceOver) break;
    }
    // Stop taking connections, before letting the next server start: a
    // service still starting then fails to connect at once instead of
    // waiting for an answer that cannot come.
    unlink(socketPath.c_str());
    close(fdListen);
    if (loader.joinable()) loader.join();
    const bool bServiceRan = CServicesManager::Instance().IsLoaded();
    const bool bServicesStopped = CServicesManager::Instance().Unload(3000);
    // Every thread that uses the terminal ends before it does: first the
    // connections (a service's own too), then with the terminal its links
    // and the peripherals on its lines.
    connections.EndAll();
    pServer.reset();
    flock(fdLock, LOCK_UN);
    close(fdLock);
    // A service's library may keep threads of its own (one that did not
    // stop surely does): leave without running the process's destructors
    // under them.
    if (bServiceRan || !bServicesStopped) _exit(0);
    return 0;
}
