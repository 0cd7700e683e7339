/*
 * Tests the remote access calls against a terminal root from the fixture: phone book entries and
 * dial parameters, dialling and hanging up, failed and dropped calls, the terminal's own phone
 * module and the factory phone book. A CModemPeer maps a pseudo-terminal to "SWI8" and answers
 * each modem command from a table. WriteGprsEntry stores an entry that dials over that port.
 * StatusOf, WaitForState and Connections wrap the status and listing calls so that tests can poll
 * a dial the terminal runs on its own thread. One test launches the test binary again as a second
 * process of the same root to check that a link is shared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/Clock.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"
#include "ras/Ras.h"

// Needed to pass the current environment on to the spawned second process.
extern char** environ;

namespace {
// A modem played by the test on a pseudo-terminal the root maps to "SWI8":
// each command line gets the reply of its table, and "+++" its own.
class CModemPeer
{
public:
    CModemPeer()
    {
        int fdSlave = -1;
        char szSlave[128] = {};
        // The slave's path is needed because the root is told to open that path by name.
        if (openpty(&m_fdMaster, &fdSlave, szSlave, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        // The test keeps only the master side; the root opens the slave again through the mapping
        // below.
        close(fdSlave);
        // Reads never block, so Serve can notice m_bStop between polls.
        fcntl(m_fdMaster, F_SETFL, fcntl(m_fdMaster, F_GETFL) | O_NONBLOCK);
        // Adds "SWI8=<slave path>" to the host state's serial-ports list. It must be written
        // before any dial, because the terminal opens the port when it dials.
        std::ofstream(HostStateFolder() / "serial-ports", std::ios::app) << "SWI8=" << szSlave << "\n";
        // The serving thread starts only once the port is mapped.
        m_thread = std::thread([this] { Serve(); });
    }
    ~CModemPeer()
    {
        // The thread is stopped and joined before the descriptor is closed, so Serve never reads a
        // closed descriptor.
        m_bStop = true;
        m_thread.join();
        close(m_fdMaster);
    }
    // Replaces the reply to one full command line, including its '\r'. An empty reply makes the
    // modem stay silent.
    void Answer(const std::string& command, const std::string& reply)
    {
        std::lock_guard lock(m_lock);
        m_replies[command] = reply;
    }
    // Writes bytes that no command asked for, such as "\r\nNO CARRIER\r\n" to drop a link.
    void Say(const std::string& bytes) { (void)!write(m_fdMaster, bytes.data(), bytes.size()); }
    std::string Received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

private:
    // Collects input until it forms whole lines and answers each one. Everything ever read is also
    // kept in m_received, for the tests to inspect.
    void Serve()
    {
        std::string pending;
        while (!m_bStop) {
            pollfd pfd{m_fdMaster, POLLIN, 0};
            // Polls for at most 10 ms, then sleeps 5 ms when idle, so m_bStop is checked often.
            if (poll(&pfd, 1, 10) <= 0 || !(pfd.revents & POLLIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            char buffer[256];
            const ssize_t n = read(m_fdMaster, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, size_t(n));
            // The lock is held while replies are written, so Answer and Received wait until a
            // whole read is handled.
            std::lock_guard lock(m_lock);
            m_received.append(buffer, size_t(n));
            for (;;) {
                // A command ends at '\r'. The escape "+++" has no '\r', so when it starts the
                // pending text it is cut as a three-byte line (nEnd 2). For example, "+++ATH\r" is
                // answered as "+++" and then as "ATH\r". "+++" found later in the text does not
                // count.
                size_t nEnd = pending.find('\r');
                const size_t nEscape = pending.find("+++");
                if (nEscape == 0) nEnd = 2;
                if (nEnd == std::string::npos) break;
                const std::string line = pending.substr(0, nEnd + 1);
                pending.erase(0, nEnd + 1);
                auto it = m_replies.find(line);
                // Any line missing from the table gets "\r\nERROR\r\n", so an unexpected command
                // shows up as an error.
                const std::string reply = it == m_replies.end() ? "\r\nERROR\r\n" : it->second;
                if (!reply.empty()) (void)!write(m_fdMaster, reply.data(), reply.size());
            }
        }
    }

    int m_fdMaster = -1;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_received;
    // The default table covers a full dial of the GPRS entry: the check, the dial modifier line,
    // the dial to *99#, then the escape and the hang-up.
    std::map<std::string, std::string> m_replies{{"AT\r", "\r\nOK\r\n"},
                                                 {"AT+cgdcont=1,\"IP\",\"cmnet\"\r", "\r\nOK\r\n"},
                                                 {"ATD*99#\r", "\r\nCONNECT 236800\r\n"},
                                                 {"+++", "\r\nOK\r\n"},
                                                 {"ATH\r", "\r\nOK\r\n"}};
};

// The entry the system writes: a modem on "SWI8:", its set-up timer and the
// APN line as dial modifier.
void WriteGprsEntry(const WCHAR* pszEntry = L"GPRS", const WCHAR* pszDevice = L"SW ATPPP Modem")
{
    // Zero-initialised, so every field this function does not set reads as zero or as empty text.
    RASENTRY entry{};
    entry.dwSize = sizeof entry;
    // Includes RASEO_RemoteDefaultGateway (0x10).
    entry.dwfOptions = 0x00400010;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    wcscpy(entry.szLocalPhoneNumber, L"*99#");
    wcscpy(entry.szDeviceType, RASDT_Modem);
    wcscpy(entry.szDeviceName, pszDevice);
    // Zero-initialised, so each modifier character's high byte and the text's terminator are
    // already zero.
    BYTE config[RAS_DEVCONFIG_SIZE] = {};
    config[0] = 0x30;
    config[4] = 120;
    config[8] = 0x10;
    // The baud is stored little-endian: 19200 is 0x4B00, so byte 12 is 0x00 and byte 13 is 0x4B.
    config[12] = 0x00;
    config[13] = 0x4B;  // 19200
    config[18] = 8;
    const std::wstring modifier = L"+cgdcont=1,\"IP\",\"cmnet\"";
    // Writes each character as the low byte of a UTF-16LE pair, starting at offset 22. This holds
    // only for ASCII text.
    for (size_t i = 0; i < modifier.size(); ++i) config[RAS_DEVCONFIG_MODIFIER_OFFSET + 2 * i] = BYTE(modifier[i]);
    ASSERT_EQ(RasSetEntryProperties(nullptr, pszEntry, &entry, sizeof entry, config, sizeof config), 0u);
}

// Only the entry name is set. The empty phone number leaves the entry's own number in use.
RASDIALPARAMS DialParams(const WCHAR* pszEntry)
{
    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    wcscpy(params.szEntryName, pszEntry);
    return params;
}

// The status comes back even when the call fails. The optional result tells the caller whether the
// status is valid.
RASCONNSTATUS StatusOf(HRASCONN hConnection, DWORD* pdwResult = nullptr)
{
    RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    const DWORD dwResult = RasGetConnectStatus(hConnection, &status);
    if (pdwResult) *pdwResult = dwResult;
    return status;
}

// The terminal dials on a thread of its own over a real line: wait (real
// time, bounded) until the connection reaches a state or an error.
bool WaitForState(HRASCONN hConnection, std::function<bool(const RASCONNSTATUS&)> done)
{
    // Waits at most 3000 × 10 ms, about 30 s of real time.
    for (int i = 0; i < 3000; ++i) {
        DWORD dwResult = 0;
        const RASCONNSTATUS status = StatusOf(hConnection, &dwResult);
        // A status is tested only when the call succeeded, so a handle that has become invalid
        // never counts as done.
        if (dwResult == 0 && done(status)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool IsUp(const RASCONNSTATUS& status) { return status.rasconnstate == RASCS_Connected; }

std::vector<RASCONN> Connections(DWORD* pdwResult = nullptr)
{
    // Room for ten records. The size passed in is the whole array in bytes.
    std::vector<RASCONN> connections(10);
    // Only the first record's dwSize must be set, as the header asks.
    connections[0].dwSize = sizeof(RASCONN);
    DWORD cb = DWORD(connections.size() * sizeof(RASCONN));
    DWORD nCount = 0;
    const DWORD dwResult = RasEnumConnections(connections.data(), &cb, &nCount);
    if (pdwResult) *pdwResult = dwResult;
    // On failure the list is returned empty rather than holding unfilled records.
    connections.resize(dwResult == 0 ? nCount : 0);
    return connections;
}

using RasTest = TerminalTest;
}

TEST_F(RasTest, EntriesAndDialParamsRoundTrip)
{
    WriteGprsEntry();
    RASENTRY entry{};
    entry.dwSize = sizeof entry;
    // 16 bytes larger than the block and filled with 0xA5, so any write past the stored 684 bytes
    // shows at config[684].
    BYTE config[RAS_DEVCONFIG_SIZE + 16];
    std::memset(config, 0xA5, sizeof config);
    DWORD cbConfig = sizeof config;
    // The record's own size word may serve as the size argument.
    ASSERT_EQ(RasGetEntryProperties(nullptr, L"gprs", &entry, &entry.dwSize, config, &cbConfig), 0u);
    EXPECT_EQ(entry.dwSize, sizeof entry);
    EXPECT_EQ(entry.dwfOptions, 0x00400010u);
    EXPECT_EQ(entry.dwfNetProtocols, DWORD(RASNP_Ip));
    EXPECT_STREQ(entry.szLocalPhoneNumber, L"*99#");
    EXPECT_STREQ(entry.szDeviceType, L"modem");
    EXPECT_STREQ(entry.szDeviceName, L"SW ATPPP Modem");
    EXPECT_EQ(cbConfig, DWORD(RAS_DEVCONFIG_SIZE));
    EXPECT_EQ(config[13], 0x4B);
    EXPECT_EQ(config[RAS_DEVCONFIG_MODIFIER_OFFSET], '+');
    EXPECT_EQ(config[RAS_DEVCONFIG_SIZE], 0xA5);  // nothing beyond the stored block

    DWORD cbSmall = 100;
    // 100 bytes cannot hold the 684-byte block. The call fails and reports the size needed.
    EXPECT_EQ(RasGetEntryProperties(nullptr, L"GPRS", &entry, &entry.dwSize, config, &cbSmall), DWORD(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cbSmall, DWORD(RAS_DEVCONFIG_SIZE));
    EXPECT_EQ(RasGetEntryProperties(nullptr, L"Other", &entry, &entry.dwSize, config, &cbConfig),
              DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    EXPECT_EQ(RasGetEntryProperties(L"\\other.pbk", L"GPRS", &entry, &entry.dwSize, config, &cbConfig),
              DWORD(ERROR_CANNOT_OPEN_PHONEBOOK));
    RASENTRY wrongSize{};
    // dwSize does not match this record's size, so the call refuses it.
    wrongSize.dwSize = 3472;
    DWORD cbWrong = sizeof wrongSize;
    EXPECT_EQ(RasGetEntryProperties(nullptr, L"GPRS", &wrongSize, &cbWrong, nullptr, nullptr), DWORD(ERROR_INVALID_SIZE));
    // A name longer than RAS_MaxEntryName (20) is refused with the number 123.
    EXPECT_EQ(RasSetEntryProperties(nullptr, L"A name longer than twenty", &entry, sizeof entry, nullptr, 0), 123u);

    // The password is kept only when the caller does not ask for its removal.
    RASDIALPARAMS params = DialParams(L"GPRS");
    wcscpy(params.szUserName, L"card");
    wcscpy(params.szPassword, L"secret");
    wcscpy(params.szDomain, L"net");
    ASSERT_EQ(RasSetEntryDialParams(nullptr, &params, FALSE), 0u);
    RASDIALPARAMS read = DialParams(L"GPRS");
    BOOL bPassword = FALSE;
    ASSERT_EQ(RasGetEntryDialParams(nullptr, &read, &bPassword), 0u);
    EXPECT_STREQ(read.szUserName, L"card");
    EXPECT_STREQ(read.szPassword, L"secret");
    EXPECT_STREQ(read.szDomain, L"net");
    EXPECT_TRUE(bPassword);
    // Nothing the terminal stores holds the password as text.
    for (const auto& item : std::filesystem::recursive_directory_iterator(HostStateFolder())) {
        if (!item.is_regular_file()) continue;
        std::ifstream file(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The password is searched for both as single bytes and as UTF-16LE text, in every file
        // under the host state folder.
        EXPECT_EQ(bytes.find("secret"), std::string::npos) << item.path();
        EXPECT_EQ(bytes.find(std::string("s\0e\0c\0r\0e\0t\0", 12)), std::string::npos) << item.path();
    }
    // Setting the parameters again with removal asked for clears the stored password but keeps the
    // user name.
    ASSERT_EQ(RasSetEntryDialParams(nullptr, &params, TRUE), 0u);
    ASSERT_EQ(RasGetEntryDialParams(nullptr, &read, &bPassword), 0u);
    EXPECT_STREQ(read.szUserName, L"card");
    EXPECT_STREQ(read.szPassword, L"");
    EXPECT_FALSE(bPassword);
    RASDIALPARAMS missing = DialParams(L"Nothing");
    EXPECT_EQ(RasSetEntryDialParams(nullptr, &missing, TRUE), DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));

    EXPECT_EQ(RasDeleteEntry(nullptr, L"GPRS"), 0u);
    EXPECT_EQ(RasGetEntryProperties(nullptr, L"GPRS", &entry, &entry.dwSize, nullptr, nullptr),
              DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
}

// Run by the test below in a second process of the same root: the link must
// be visible there with its address, and hang up from there.
TEST(RasSecondProcess, SeesAndHangsUpTheLink)
{
    // Runs only when spawned with RAS_TEST_CHILD set; in a normal run it is skipped.
    if (std::getenv("RAS_TEST_CHILD") == nullptr) GTEST_SKIP() << "run by DialSeenFromASecondProcess";
    const std::vector<RASCONN> connections = Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_STREQ(connections[0].szEntryName, L"GPRS");
    EXPECT_TRUE(IsUp(StatusOf(connections[0].hrasconn)));
    RASPPPIP ip{};
    ip.dwSize = sizeof ip;
    DWORD cb = sizeof ip;
    // The address of a link that is up comes from the terminal's status.
    ASSERT_EQ(RasGetProjectionInfo(connections[0].hrasconn, RASP_PppIp, &ip, &cb), 0u);
    EXPECT_STREQ(ip.szIpAddress, L"10.64.64.64");
    EXPECT_EQ(RasHangUp(connections[0].hrasconn), 0u);
}

TEST_F(RasTest, DialSeenFromASecondProcessAndHungUpThere)
{
    CModemPeer modem;
    WriteGprsEntry();
    RASDIALPARAMS params = DialParams(L"GPRS");
    HRASCONN hConnection = nullptr;
    // No notifier is given (type 0, null), so progress is followed only by polling the status.
    ASSERT_EQ(RasDial(nullptr, nullptr, &params, 0, nullptr, &hConnection), 0u);
    ASSERT_NE(hConnection, nullptr);
    ASSERT_TRUE(WaitForState(hConnection, IsUp));
    // The exact command sequence proves that the modifier was sent before the dial and that the
    // number came from the entry.
    EXPECT_EQ(modem.Received(), "AT\rAT+cgdcont=1,\"IP\",\"cmnet\"\rATD*99#\r");

    const std::string root = Root().string();
    const std::string filter = "--gtest_filter=RasSecondProcess.*";
    std::string rootVariable = "TERMINAL_ROOT=" + root;
    std::string childVariable = "RAS_TEST_CHILD=1";
    // The child gets this fixture's root in place of any TERMINAL_ROOT it would inherit, plus the
    // flag that enables its test.
    std::vector<char*> environment = {rootVariable.data(), childVariable.data()};
    for (char** p = environ; *p; ++p)
        if (std::strncmp(*p, "TERMINAL_ROOT=", 14) != 0) environment.push_back(*p);
    environment.push_back(nullptr);
    // The same test binary is run again, filtered down to the second-process test.
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environment.data()), 0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    // Exit status 0 means every assertion in the child passed, including its hang-up.
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);

    // Hung up: the handle is gone, the modem was told to leave the call.
    DWORD dwResult = 0;
    StatusOf(hConnection, &dwResult);
    EXPECT_EQ(dwResult, DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(Connections().empty());
    // Waits up to about 30 s for the hang-up command, since the terminal sends it after the
    // child's call returns.
    for (int i = 0; i < 3000 && modem.Received().find("ATH\r", 20) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(modem.Received().find("+++ATH\r"), std::string::npos) << modem.Received();
    EXPECT_EQ(RasHangUp(hConnection), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(RasTest, RefusedSilentAndDroppedCalls)
{
    CModemPeer modem;
    WriteGprsEntry();
    RASDIALPARAMS params = DialParams(L"GPRS");
    // The number of the dial parameters replaces the entry's.
    wcscpy(params.szPhoneNumber, L"*98#");
    // Only the replacement number gets a refusal; "ATD*99#" would still connect.
    modem.Answer("ATD*98#\r", "\r\nNO CARRIER\r\n");
    HRASCONN hRefused = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &params, 0, nullptr, &hRefused), 0u);
    // A refused dial keeps RasDial's 0 result; the error shows up only in the status.
    ASSERT_TRUE(WaitForState(hRefused, [](const RASCONNSTATUS& s) { return s.dwError != 0; }));
    EXPECT_EQ(StatusOf(hRefused).dwError, DWORD(ERROR_NO_CARRIER));
    // A failed dial stays listed until it is hung up.
    EXPECT_EQ(Connections().size(), 1u);
    EXPECT_EQ(RasHangUp(hRefused), 0u);

    // A modem that never answers the dial: the set-up timer of the entry ends it.
    modem.Answer("ATD*98#\r", "");
    HRASCONN hSilent = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &params, 0, nullptr, &hSilent), 0u);
    // Waits until "ATD*98#" has been received a second time. The first copy came from the refused
    // dial.
    for (int i = 0; i < 3000 && modem.Received().rfind("ATD*98#") == modem.Received().find("ATD*98#"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The reply's limit began before the modem had the dial.
    EXPECT_EQ(StatusOf(hSilent).dwError, 0u);
    // Advances the terminal clock, not real time: 119 s is one second short of the entry's 120 s
    // set-up timer.
    TerminalClock::Advance(119'000);
    // Gives the dialling thread real time to react, so a timer firing too early would show as an
    // error.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(StatusOf(hSilent).dwError, 0u);
    // This brings the total to 120 000 ms, which reaches the timer.
    TerminalClock::Advance(1'000);
    ASSERT_TRUE(WaitForState(hSilent, [](const RASCONNSTATUS& s) { return s.dwError != 0; }));
    EXPECT_EQ(StatusOf(hSilent).dwError, DWORD(ERROR_NO_ANSWER));
    EXPECT_EQ(RasHangUp(hSilent), 0u);

    // A link that the network drops shows as disconnected until hung up.
    modem.Answer("ATD*98#\r", "\r\nCONNECT\r\n");
    HRASCONN hDropped = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &params, 0, nullptr, &hDropped), 0u);
    ASSERT_TRUE(WaitForState(hDropped, IsUp));
    // An unsolicited "NO CARRIER" after CONNECT drops the link.
    modem.Say("\r\nNO CARRIER\r\n");
    ASSERT_TRUE(WaitForState(hDropped, [](const RASCONNSTATUS& s) { return s.rasconnstate == RASCS_Disconnected; }));
    EXPECT_EQ(StatusOf(hDropped).dwError, DWORD(ERROR_REMOTE_DISCONNECTION));
    RASPPPIP ip{};
    ip.dwSize = sizeof ip;
    DWORD cb = sizeof ip;
    // A link that has been dropped has no IP projection to report.
    EXPECT_NE(RasGetProjectionInfo(hDropped, RASP_PppIp, &ip, &cb), 0u);
    EXPECT_EQ(RasHangUp(hDropped), 0u);

    // Dialling refuses what cannot be dialled before the terminal is asked.
    HRASCONN h = nullptr;
    RASDIALPARAMS unknown = DialParams(L"Nothing");
    // Both refusals are returned directly by RasDial, and no handle is made.
    EXPECT_EQ(RasDial(nullptr, nullptr, &unknown, 0, nullptr, &h), DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    WriteGprsEntry(L"Fax", L"Fax Modem");
    RASDIALPARAMS fax = DialParams(L"Fax");
    // The Fax entry names a device, "Fax Modem", that the terminal does not have.
    EXPECT_EQ(RasDial(nullptr, nullptr, &fax, 0, nullptr, &h), DWORD(ERROR_DEVICE_DOES_NOT_EXIST));
}

// The terminal's own phone module answers on "SWI8:" when no line is mapped,
// driven by its `modem.*` values.
TEST_F(RasTest, SimulatedPhoneModule)
{
    // No CModemPeer exists here, so no serial port is mapped and the simulated module answers
    // instead.
    WriteGprsEntry();
    RASDIALPARAMS params = DialParams(L"GPRS");
    HRASCONN hConnection = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &params, 0, nullptr, &hConnection), 0u);
    ASSERT_TRUE(WaitForState(hConnection, IsUp));
    // The module shows the link through its modem.online value, and clearing that value drops the
    // link.
    EXPECT_EQ(TerminalGetLong("modem.online"), 1);
    ASSERT_TRUE(TerminalSet("modem.online", 0));
    ASSERT_TRUE(WaitForState(hConnection, [](const RASCONNSTATUS& s) { return s.rasconnstate == RASCS_Disconnected; }));
    EXPECT_EQ(RasHangUp(hConnection), 0u);

    // Makes the module refuse the next dial, so the status ends with ERROR_NO_CARRIER.
    ASSERT_TRUE(TerminalSet("modem.dial", "refuse"));
    ASSERT_EQ(RasDial(nullptr, nullptr, &params, 0, nullptr, &hConnection), 0u);
    ASSERT_TRUE(WaitForState(hConnection, [](const RASCONNSTATUS& s) { return s.dwError != 0; }));
    EXPECT_EQ(StatusOf(hConnection).dwError, DWORD(ERROR_NO_CARRIER));
    EXPECT_EQ(RasHangUp(hConnection), 0u);
}

TEST_F(RasTest, AFreshTerminalHasItsFactoryEntries)
{
    RASENTRY entry{};
    entry.dwSize = sizeof entry;
    // A fresh root already holds "My connection" and "GPRS" before any entry is written.
    ASSERT_EQ(RasGetEntryProperties(nullptr, L"My connection", &entry, &entry.dwSize, nullptr, nullptr), 0u);
    EXPECT_STREQ(entry.szLocalPhoneNumber, L"*99#");
    EXPECT_STREQ(entry.szDeviceName, L"SW ATPPP Modem");
    // The system's own entry, with the default access point in its modem block.
    BYTE config[RAS_DEVCONFIG_SIZE] = {};
    DWORD cbConfig = sizeof config;
    ASSERT_EQ(RasGetEntryProperties(nullptr, L"GPRS", &entry, &entry.dwSize, config, &cbConfig), 0u);
    EXPECT_STREQ(entry.szLocalPhoneNumber, L"*99#");
    EXPECT_STREQ(entry.szDeviceName, L"SW ATPPP Modem");
    EXPECT_EQ(entry.dwfOptions, DWORD(0x00400010));
    ASSERT_EQ(cbConfig, DWORD(RAS_DEVCONFIG_SIZE));
    const std::string modifier = "+cgdcont=1,\"IP\",\"cmnet\"";
    // Loops to size inclusive, so the zero pair that ends the text is checked as well.
    for (size_t i = 0; i <= modifier.size(); ++i) {
        EXPECT_EQ(config[RAS_DEVCONFIG_MODIFIER_OFFSET + 2 * i], i < modifier.size() ? BYTE(modifier[i]) : 0) << i;
        EXPECT_EQ(config[RAS_DEVCONFIG_MODIFIER_OFFSET + 2 * i + 1], 0) << i;
    }
    // Reads bytes 12 and 13 back as a little-endian baud rate.
    EXPECT_EQ(config[12] | config[13] << 8, 19200);
    // Once the phone book exists it is the terminal's own: a deleted entry stays deleted.
    ASSERT_EQ(RasDeleteEntry(nullptr, L"My connection"), 0u);
    // Reading the deleted entry again shows that the factory entries are not restored once the
    // phone book exists.
    EXPECT_EQ(RasGetEntryProperties(nullptr, L"My connection", &entry, &entry.dwSize, nullptr, nullptr),
              DWORD(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
}
