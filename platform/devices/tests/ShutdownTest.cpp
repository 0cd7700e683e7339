// The simulated terminal's end, with the terminal in the test's process:
// every thread that uses its state (a dial-up link on the modem's line, a
// client's connection) has ended, its work on the line done, by the time
// the terminal is gone. Under the sanitizers a thread left behind reads the
// freed state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "DeviceProtocol.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "ras/RasProtocol.h"
#include "server/RasDriver.h"
#include "server/SimulatedTerminal.h"
#include "server/TerminalServer.h"

namespace {

class ShutdownTest : public TerminalTest
{
};

// The far end of the modem's port: a pseudo-terminal the test holds, which
// records what the terminal sends and, when it answers, plays a modem that
// connects every call.
class CModemPeer
{
public:
    explicit CModemPeer(bool bAnswers) : m_bAnswers(bAnswers)
    {
        char szName[128] = {};
        if (openpty(&m_fdMaster, &m_fdSlave, szName, nullptr, nullptr) != 0) return;
        m_slavePath = szName;
        // The terminal's end of the line closes and opens again: the test
        // keeps it open too, so the master never reads a hang-up.
        m_thread = std::thread([this] { Run(); });
    }
    ~CModemPeer()
    {
        Stop();
        if (m_fdMaster >= 0) close(m_fdMaster);
        if (m_fdSlave >= 0) close(m_fdSlave);
    }

    const std::string& SlavePath() const { return m_slavePath; }

    // Takes what is still in the line, then stops listening.
    void Stop()
    {
        m_bStop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    std::string Received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

    // Waits (a generous bound) until the terminal has sent text.
    bool WaitFor(const std::string& text)
    {
        for (int i = 0; i < 30000; ++i) {
            if (Received().find(text) != std::string::npos) return true;
            usleep(1000);
        }
        return false;
    }

private:
    void Run()
    {
        std::string pending;
        for (;;) {
            const bool bLast = m_bStop;  // one more read after the stop: the line is drained
            pollfd pfd{m_fdMaster, POLLIN, 0};
            if (poll(&pfd, 1, bLast ? 0 : 20) > 0 && (pfd.revents & POLLIN)) {
                char buffer[256];
                const ssize_t n = read(m_fdMaster, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard lock(m_lock);
                    m_received.append(buffer, size_t(n));
                    pending.append(buffer, size_t(n));
                    continue;
                }
            }
            if (bLast) return;
            if (m_bAnswers) Answer(pending);
        }
    }

    void Answer(std::string& pending)
    {
        if (pending.find("+++") != std::string::npos) {
            pending.clear();
            Send("\r\nOK\r\n");
        }
        for (size_t nEnd; (nEnd = pending.find('\r')) != std::string::npos;) {
            const std::string command = pending.substr(0, nEnd);
            pending.erase(0, nEnd + 1);
            Send(command.rfind("ATD", 0) == 0 ? "\r\nCONNECT 115200\r\n" : "\r\nOK\r\n");
        }
    }

    void Send(const std::string& text) { (void)!write(m_fdMaster, text.data(), text.size()); }

    const bool m_bAnswers;
    int m_fdMaster = -1;
    int m_fdSlave = -1;
    std::string m_slavePath;
    std::atomic<bool> m_bStop{false};
    std::mutex m_lock;
    std::string m_received;
    std::thread m_thread;
};

// The root maps the modem's port to the peer's line.
void MapModemPort(const std::filesystem::path& root, const CModemPeer& peer)
{
    std::filesystem::create_directories(root / ".terminal");
    std::ofstream(root / ".terminal" / "serial-ports") << "SWI8=" << peer.SlavePath() << "\n";
}

std::vector<uint8_t> DialBytes()
{
    RasDialRequest request;
    request.entry = "GPRS";
    request.port = "SWI8";
    request.phone = "*99#";
    return EncodeDialRequest(request);
}

TEST_F(ShutdownTest, AnEndingTerminalHangsUpItsLinksOnTheLineBeforeItsStateGoes)
{
    // A dial waiting for the modem's first answer (on the virtual clock it
    // would wait for ever), and a link that is up.
    const struct {
        bool bAnswers;
        const char* pszSentBeforeEnd;
        const char* pszSentAtEnd;
    } cases[] = {{false, "AT\r", "AT\rATH\r"}, {true, "ATD*99#\r", "ATD*99#\r+++ATH\r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bAnswers ? "link up" : "dialling");
        CModemPeer modem(c.bAnswers);
        ASSERT_FALSE(modem.SlavePath().empty());
        MapModemPort(Root(), modem);
        auto pTerminal = std::make_unique<CSimulatedTerminal>(Root() / ".terminal" / "terminal.state");
        const std::vector<uint8_t> output(4, 0);
        ASSERT_TRUE(pTerminal->Drivers().at("RAS1")->IoControl(RAS_CODE_DIAL, DialBytes(), output).bOk);
        ASSERT_TRUE(modem.WaitFor(c.pszSentBeforeEnd));
        if (c.bAnswers) {
            for (int i = 0; i < 30000 && !RasLinksUp(); ++i) usleep(1000);
            ASSERT_TRUE(RasLinksUp());
        }

        pTerminal.reset();
        EXPECT_FALSE(RasLinksUp());
        modem.Stop();
        EXPECT_NE(modem.Received().find(c.pszSentAtEnd), std::string::npos) << modem.Received();
    }
}

// One request on a raw connection to the terminal; nullopt when it ended.
std::optional<DeviceAnswer> Ask(int fd, const DeviceRequest& request)
{
    const std::vector<uint8_t> bytes = EncodeRequest(request);
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return std::nullopt;
    std::vector<uint8_t> buffer(DEVICE_MESSAGE_MAX);
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return std::nullopt;
    return DecodeAnswer(std::span(buffer.data(), size_t(n)));
}

// The server ends when its root's terminal folder is deleted, with a
// client still connected (the test's process counts as the terminal's own,
// so it does not hold the terminal up) and a dial under way on its line.
TEST_F(ShutdownTest, TheServerEndsItsConnectionsAndLinksBeforeItReturns)
{
    CModemPeer modem(false);
    ASSERT_FALSE(modem.SlavePath().empty());
    MapModemPort(Root(), modem);
    std::atomic<bool> bReturned{false};
    int nExitCode = -1;
    std::thread server([&] {
        nExitCode = RunTerminalServer(Root(), 60000);
        bReturned = true;
    });

    const std::string socketPath = (Root() / ".terminal" / "terminal.sock").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    bool bConnected = false;
    for (int i = 0; i < 30000 && !bConnected; ++i) {
        bConnected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!bConnected) usleep(1000);
    }
    ASSERT_TRUE(bConnected);
    const std::string name = "RAS1:";
    auto opened = Ask(fd, {DEVOP_OPEN, 0, 0, 0, 3, std::vector<uint8_t>(name.begin(), name.end())});
    ASSERT_TRUE(opened && opened->ok && opened->payload.size() == 4);
    const uint32_t handle = uint32_t(opened->payload[0]) | uint32_t(opened->payload[1]) << 8 |
                            uint32_t(opened->payload[2]) << 16 | uint32_t(opened->payload[3]) << 24;
    std::vector<uint8_t> dial = DialBytes();
    const uint32_t cbDial = uint32_t(dial.size());
    dial.resize(dial.size() + 4);  // room for the connection id
    auto dialled = Ask(fd, {DEVOP_IOCTL, handle, RAS_CODE_DIAL, 4, cbDial, dial});
    ASSERT_TRUE(dialled && dialled->ok);
    ASSERT_TRUE(modem.WaitFor("AT\r"));

    std::filesystem::remove_all(Root() / ".terminal");
    for (int i = 0; i < 60000 && !bReturned; ++i) usleep(1000);
    if (!bReturned) {
        server.detach();  // stuck in its end: nothing to wait for
        close(fd);
        FAIL() << "the server did not end";
    }
    server.join();
    EXPECT_EQ(nExitCode, 0);
    // Its end reached the client (no answer, the connection closed) and the line.
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), 0);
    close(fd);
    modem.Stop();
    EXPECT_NE(modem.Received().find("AT\rATH\r"), std::string::npos) << modem.Received();
}

}  // namespace
