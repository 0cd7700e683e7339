#include "RasDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "SerialPorts.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "core/WinTypes.h"
#include "ras/RasProtocol.h"

namespace {
// The platform's numbers for what a modem answers.
constexpr uint32_t ERROR_REMOTE_DISCONNECTION = 629;
constexpr uint32_t ERROR_PORT_NOT_AVAILABLE = 633;
constexpr uint32_t ERROR_REQUEST_TIMEOUT = 638;
constexpr uint32_t ERROR_FROM_DEVICE = 651;
constexpr uint32_t ERROR_LINE_BUSY = 676;
constexpr uint32_t ERROR_NO_ANSWER = 678;
constexpr uint32_t ERROR_NO_CARRIER = 679;
constexpr uint32_t ERROR_NO_DIALTONE = 680;
constexpr DWORD COMMAND_REPLY_MS = 3000;
constexpr DWORD ESCAPE_REPLY_MS = 1500;
constexpr int LINE_POLL_MS = 20;

std::atomic<int> s_nLinksUp{0};

struct BaudEntry {
    uint32_t dwBaud;
    speed_t speed;
};
constexpr BaudEntry BAUDS[] = {{9600, B9600},   {19200, B19200},   {38400, B38400},
                               {57600, B57600}, {115200, B115200}, {230400, B230400}};

class CConnection
{
public:
    CConnection(uint32_t dwId, RasDialRequest request, CTerminalState& state)
        : m_dwId(dwId), m_request(std::move(request)), m_state(state)
    {
    }
    ~CConnection()
    {
        if (m_fd >= 0) close(m_fd);
    }

    uint32_t Id() const { return m_dwId; }
    const std::string& Entry() const { return m_request.entry; }
    void RequestHangUp() { m_bHangUp = true; }
    // The terminal ends: a dial stops at once, a link that is up hangs up
    // on the line, and no reply is waited for longer than its limit in real
    // time (the terminal's clock may be a virtual one nobody moves any more).
    void End()
    {
        m_bEnding = true;
        m_bHangUp = true;
    }
    // Whether Run has returned: the thread can be joined without waiting.
    bool HasEnded() const { return m_bEnded; }

    RasStatus Status(uint32_t nFirstEvent)
    {
        std::lock_guard lock(m_lock);
        RasStatus status;
        status.dwState = m_dwState;
        status.dwError = m_dwError;
        status.deviceType = m_request.deviceType;
        status.deviceName = m_request.deviceName;
        status.ip = m_ip;
        status.nEvents = uint32_t(m_events.size());
        for (size_t i = nFirstEvent; i < m_events.size() && status.events.size() < 512; ++i)
            status.events.push_back(m_events[i]);
        return status;
    }

    // The dial, the held link and the hang-up, on the connection's thread.
    void Run()
    {
        Dial();
        if (m_dwState == RAS_STATE_CONNECTED) {
            HoldLink();
            if (m_bHangUp) {
                {
                    std::lock_guard lock(m_lock);
                    if (m_dwState == RAS_STATE_CONNECTED) --s_nLinksUp;
                    m_dwState = RAS_STATE_DISCONNECTED;
                }
                EscapeAndHangUp();
            }
        } else if (m_fd >= 0) {
            Send("ATH\r");
        }
        ClosePort();
        m_bEnded = true;
    }

private:
    void Emit(uint32_t dwState, uint32_t dwError = 0)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_dwState == RAS_STATE_CONNECTED && dwState != RAS_STATE_CONNECTED) --s_nLinksUp;
            if (dwState == RAS_STATE_CONNECTED) ++s_nLinksUp;
            m_dwState = dwState;
            m_dwError = dwError;
            m_events.push_back({dwState, dwError});
        }
        m_state.Log("RAS1: " + m_request.entry + " state " + std::to_string(dwState) + " error " + std::to_string(dwError));
        HANDLE hChanged = OpenEvent(EVENT_ALL_ACCESS, FALSE, RasEventName(m_dwId).c_str());
        if (hChanged != nullptr) {
            SetEvent(hChanged);
            CloseHandle(hChanged);
        }
    }

    void Dial()
    {
        Emit(RAS_STATE_OPEN_PORT);
        if (!OpenPort()) return Emit(RAS_STATE_OPEN_PORT, ERROR_PORT_NOT_AVAILABLE);
        Emit(RAS_STATE_PORT_OPENED);
        Emit(RAS_STATE_CONNECT_DEVICE);
        std::vector<std::string> setup = {"AT\r"};
        if (!m_request.modifier.empty()) {
            const bool bHasAt = m_request.modifier.size() >= 2 && toupper(m_request.modifier[0]) == 'A' &&
                                toupper(m_request.modifier[1]) == 'T';
            setup.push_back((bHasAt ? "" : "AT") + m_request.modifier + "\r");
        }
        for (const std::string& command : setup) {
            Send(command);
            const std::string reply = ReadUntil({"OK", "ERROR"}, COMMAND_REPLY_MS);
            if (m_bHangUp) return;
            if (reply.find("OK") == std::string::npos)
                return Emit(RAS_STATE_CONNECT_DEVICE, reply.empty() ? ERROR_REQUEST_TIMEOUT : ERROR_FROM_DEVICE);
        }
        Send("ATD" + m_request.phone + "\r");
        const std::string reply =
            ReadUntil({"CONNECT", "NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER", "ERROR"},
                      DWORD(std::min<uint32_t>(m_request.dwSetupSeconds, 3600) * 1000));
        if (m_bHangUp) return;
        if (reply.find("CONNECT") == std::string::npos) {
            uint32_t dwError = ERROR_NO_ANSWER;
            if (reply.find("NO CARRIER") != std::string::npos) dwError = ERROR_NO_CARRIER;
            else if (reply.find("BUSY") != std::string::npos) dwError = ERROR_LINE_BUSY;
            else if (reply.find("NO DIALTONE") != std::string::npos) dwError = ERROR_NO_DIALTONE;
            else if (reply.find("ERROR") != std::string::npos) dwError = ERROR_FROM_DEVICE;
            return Emit(RAS_STATE_CONNECT_DEVICE, dwError);
        }
        // The modem carries the data call from here; the network side of
        // the link (PPP) is not negotiated: the address is the terminal's.
        Emit(RAS_STATE_DEVICE_CONNECTED);
        Emit(RAS_STATE_ALL_DEVICES_CONNECTED);
        Emit(RAS_STATE_AUTHENTICATE);
        Emit(RAS_STATE_AUTHENTICATED);
        {
            std::lock_guard lock(m_lock);
            m_ip = m_state.Get("ras.ip");
        }
        Emit(RAS_STATE_CONNECTED);
    }

    // Watches the line while the link is up: the modem's "NO CARRIER" or a
    // vanished far end ends it.
    void HoldLink()
    {
        std::string line;
        while (!m_bHangUp) {
            pollfd pfd{m_fd, POLLIN, 0};
            const int nReady = poll(&pfd, 1, LINE_POLL_MS);
            if (nReady < 0 && errno == EINTR) continue;
            if (nReady == 0) continue;
            char buffer[256];
            const ssize_t n = nReady > 0 ? read(m_fd, buffer, sizeof buffer) : -1;
            if (n > 0) {
                line.append(buffer, size_t(n));
                if (line.find("NO CARRIER") == std::string::npos) {
                    if (line.size() > 64) line.erase(0, line.size() - 16);
                    continue;
                }
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            m_state.Log("RAS1: " + m_request.entry + " line dropped");
            {
                std::lock_guard lock(m_lock);
                m_ip.clear();
            }
            Emit(RAS_STATE_DISCONNECTED, ERROR_REMOTE_DISCONNECTION);
            return;
        }
    }

    void EscapeAndHangUp()
    {
        Send("+++");
        ReadUntil({"OK"}, ESCAPE_REPLY_MS, false);
        Send("ATH\r");
        ReadUntil({"OK"}, ESCAPE_REPLY_MS, false);
    }

    bool OpenPort()
    {
        const std::string tty = HostTtyOf(m_request.port, m_state);
        if (tty.empty()) return false;
        m_fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) return false;
        // The link holds the port as a program holds it: nobody else opens it meanwhile.
        if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ClosePort();
            return false;
        }
        termios tio{};
        if (tcgetattr(m_fd, &tio) == 0) {
            cfmakeraw(&tio);
            speed_t speed = B19200;
            for (const auto& entry : BAUDS)
                if (entry.dwBaud == m_request.dwBaud) speed = entry.speed;
            cfsetispeed(&tio, speed);
            cfsetospeed(&tio, speed);
            tio.c_cflag |= CREAD | CLOCAL;
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            tcsetattr(m_fd, TCSANOW, &tio);
        }
        tcflush(m_fd, TCIOFLUSH);
        return true;
    }

    void ClosePort()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    void Send(const std::string& bytes)
    {
        // The reply's time limit counts from here: a peer that has the
        // command has it after the limit began.
        m_dwSent = GetTickCount();
        m_state.Log("RAS1: " + m_request.entry + " send " + bytes.substr(0, bytes.find('\r')));
        size_t cbDone = 0;
        for (int nTries = 0; m_fd >= 0 && cbDone < bytes.size() && nTries < 100; ++nTries) {
            const ssize_t n = write(m_fd, bytes.data() + cbDone, bytes.size() - cbDone);
            if (n > 0) cbDone += size_t(n);
            else usleep(5000);
        }
    }

    // What the modem answers until one of the words came, the terminal's
    // clock passed the limit since the last command was sent, or (when
    // bStopOnHangUp) a hang-up was asked for. Once the terminal ends, the
    // limit also holds in real time, counted in polls of the line (each at
    // most LINE_POLL_MS).
    std::string ReadUntil(std::initializer_list<const char*> words, DWORD dwLimitMs, bool bStopOnHangUp = true)
    {
        std::string reply;
        const DWORD dwStart = m_dwSent;
        DWORD dwPolledMs = 0;
        while (GetTickCount() - dwStart < dwLimitMs && !(bStopOnHangUp && m_bHangUp)) {
            if (m_bEnding && dwPolledMs >= dwLimitMs) break;
            dwPolledMs += LINE_POLL_MS;
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, LINE_POLL_MS) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                usleep(LINE_POLL_MS * 1000);  // a far end that is not open reports a hang-up at once
                continue;
            }
            reply.append(buffer, size_t(n));
            for (const char* pszWord : words) {
                const size_t nAt = reply.find(pszWord);
                // A word counts once its line is complete.
                if (nAt != std::string::npos && reply.find('\n', nAt) != std::string::npos) return reply;
            }
            if (reply.size() > 4096) reply.erase(0, 2048);
        }
        return reply;
    }

    const uint32_t m_dwId;
    const RasDialRequest m_request;
    CTerminalState& m_state;
    std::atomic<bool> m_bHangUp{false};
    std::atomic<bool> m_bEnding{false};
    std::atomic<bool> m_bEnded{false};
    int m_fd = -1;
    DWORD m_dwSent = 0;  // the tick count when the last command went out
    std::mutex m_lock;
    uint32_t m_dwState = RAS_STATE_OPEN_PORT;
    uint32_t m_dwError = 0;
    std::string m_ip;
    std::vector<RasEvent> m_events;
};

// A connection and the thread that dials, holds and hangs it up.
struct LinkThread {
    std::shared_ptr<CConnection> connection;
    std::thread thread;
};

class CRasDriver final : public CDriver
{
public:
    using CDriver::CDriver;
    // Every link's thread writes the terminal's log and state: each ends,
    // hung up on its line, before the driver and the state go. The links
    // end first, while the modem's line is still served.
    ~CRasDriver() override
    {
        for (LinkThread& link : m_threads) link.connection->End();
        for (LinkThread& link : m_threads) link.thread.join();
    }

    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        CByteReader in(input);
        switch (dwCode) {
        case RAS_CODE_DIAL: {
            LogRequest(dwCode, input, outputIn);
            auto request = DecodeDialRequest(input);
            if (!request || request->entry.empty() || request->port.empty())
                return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            if (outputIn.size() < 4) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            JoinEndedLinks();
            const uint32_t dwId = m_nNextId++;
            auto connection = std::make_shared<CConnection>(dwId, std::move(*request), m_state);
            // The thread is kept, and joined, until the hang-up has finished
            // on the line, after its connection has left m_connections.
            LinkThread& link = m_threads.emplace_back(LinkThread{connection, {}});
            try {
                link.thread = std::thread([connection] { connection->Run(); });
            } catch (const std::system_error&) {
                m_threads.pop_back();
                return DriverAnswer::Fail(ERROR_NOT_ENOUGH_MEMORY);  // no thread to dial on (a process limit)
            }
            m_connections[dwId] = connection;
            CByteWriter out;
            out.WriteU32LE(dwId);
            return DriverAnswer::Ok(out.Release());
        }
        case RAS_CODE_HANGUP: {
            LogRequest(dwCode, input, outputIn);
            auto id = in.ReadU32LE();
            auto it = id ? m_connections.find(*id) : m_connections.end();
            if (it == m_connections.end()) return DriverAnswer::Fail(ERROR_INVALID_HANDLE);
            std::shared_ptr<CConnection> connection = it->second;
            m_connections.erase(it);
            connection->RequestHangUp();
            m_state.Log("RAS1: " + connection->Entry() + " hung up");
            // A notifier still waiting learns that the handle is gone.
            HANDLE hChanged = OpenEvent(EVENT_ALL_ACCESS, FALSE, RasEventName(connection->Id()).c_str());
            if (hChanged != nullptr) {
                SetEvent(hChanged);
                CloseHandle(hChanged);
            }
            return DriverAnswer::Ok();
        }
        case RAS_CODE_ENUM: {
            std::vector<RasConnectionName> names;
            for (const auto& [id, connection] : m_connections) names.push_back({id, connection->Entry()});
            std::vector<uint8_t> output = EncodeConnections(names);
            if (output.size() > outputIn.size()) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            return DriverAnswer::Ok(std::move(output));
        }
        case RAS_CODE_STATUS: {
            auto id = in.ReadU32LE();
            auto first = in.ReadU32LE();
            auto it = id ? m_connections.find(*id) : m_connections.end();
            if (it == m_connections.end() || !first) return DriverAnswer::Fail(ERROR_INVALID_HANDLE);
            std::vector<uint8_t> output = EncodeStatus(it->second->Status(*first));
            if (output.size() > outputIn.size()) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            return DriverAnswer::Ok(std::move(output));
        }
        default: LogRequest(dwCode, input, outputIn); return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }

private:
    // Joins the threads of links that have ended, so that a long run that
    // dials many times does not keep them.
    void JoinEndedLinks()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (!it->connection->HasEnded()) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_threads.erase(it);
        }
    }

    std::map<uint32_t, std::shared_ptr<CConnection>> m_connections;
    std::list<LinkThread> m_threads;
    uint32_t m_nNextId = 1;
};
}

std::unique_ptr<CDriver> MakeRasDriver(CTerminalState& state) { return std::make_unique<CRasDriver>("RAS1", state); }

bool RasLinksUp() { return s_nLinksUp > 0; }
