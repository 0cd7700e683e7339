// Reading the virtual passport over the real PC/SC stack: pcscd, the virtual
// reader driver and the passport (ChipReadPassportLab), through EP_Init's
// built-in transport and through a transport of the caller's own.
#include <gtest/gtest.h>

#include <PCSC/winscard.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ChipRead.h"
#include "PassportData.h"
#include "core/testing/TerminalFixture.h"

// Passed to posix_spawn so the lab program inherits this process's environment.
extern char** environ;

namespace {

// The port handed to the lab program with --connect when the system's pcscd is used.
constexpr int SYSTEM_VIRTUAL_READER_PORT = 0x8C7B;
// Bounds both the lab program's ready line and the wait for a card to appear.
constexpr auto READY_TIMEOUT = std::chrono::seconds(20);

// The first reader whose name starts with the prefix and holds a card.
std::string WaitForCard(const std::string& strPrefix, std::chrono::steady_clock::time_point deadline)
{
    // Retries every 100 ms until the deadline, opening a new context each time, so a daemon that
    // starts late is still found.
    while (std::chrono::steady_clock::now() < deadline) {
        SCARDCONTEXT hContext = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &hContext) == SCARD_S_SUCCESS) {
            char szList[2048];
            DWORD cchList = sizeof(szList);
            std::string strFound;
            if (SCardListReaders(hContext, nullptr, szList, &cchList) == SCARD_S_SUCCESS) {
                // SCardListReaders fills a multi-string: names separated by NUL and ended by an
                // empty name.
                for (const char* p = szList; *p != '\0'; p += std::strlen(p) + 1) {
                    // rfind with position 0 tests whether the name starts with the prefix.
                    if (std::string(p).rfind(strPrefix, 0) != 0) continue;
                    SCARD_READERSTATE state{};
                    state.szReader = p;
                    // An unaware state with a timeout of 0 makes SCardGetStatusChange report the
                    // current state at once.
                    state.dwCurrentState = SCARD_STATE_UNAWARE;
                    if (SCardGetStatusChange(hContext, 0, &state, 1) == SCARD_S_SUCCESS &&
                        (state.dwEventState & SCARD_STATE_PRESENT) != 0) {
                        strFound = p;
                        break;
                    }
                }
            }
            SCardReleaseContext(hContext);
            if (!strFound.empty()) return strFound;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // An empty name means no card appeared before the deadline.
    return {};
}

// The passport on a virtual reader, started once per test process (the PC/SC
// client library reads the daemon's socket name only once).
class CPassportLab
{
public:
    // The helper is stopped before its folder is removed.
    ~CPassportLab()
    {
        StopHelper();
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

    // Empty when the passport is on a reader, else why it is not.
    const std::string& Start()
    {
        // Only the first call does the work. Later calls return the same result.
        if (m_bStarted) return m_strProblem;
        m_bStarted = true;
        // mkdtemp replaces the XXXXXX in this array in place.
        char szDir[] = "/tmp/chipread-lab-XXXXXX";
        if (mkdtemp(szDir) == nullptr) return m_strProblem = "no temporary folder";
        m_dir = szDir;
        m_face = MakeFaceJpeg();
        // The lab program serves this file, and Face() returns the same bytes for tests to compare
        // against.
        std::ofstream(m_dir / "face.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(m_face.data()), std::streamsize(m_face.size()));

        // A private pcscd in a network namespace of its own needs root.
        std::string strPrivate = "not root";
        if (geteuid() == 0) {
            strPrivate = RunHelper({});
            if (strPrivate.empty()) {
                // Points the PC/SC client library at the private daemon's socket in the lab folder
                // before this process makes its first PC/SC call.
                setenv("PCSCLITE_CSOCK_NAME", (m_dir / "run" / "pcscd.comm").c_str(), 1);
                m_strReader = WaitForCard("Virtual PCD", std::chrono::steady_clock::now() + READY_TIMEOUT);
                // On success m_strProblem is still empty, which means ready.
                if (!m_strReader.empty()) return m_strProblem;
                strPrivate = "the private pcscd shows no card";
            }
            // Stopped here so the fallback below does not leave a second lab program running.
            StopHelper();
        }
        // Else the system's pcscd with its virtual reader, one test process at a time.
        std::string strSystem = UseSystemReader();
        if (strSystem.empty()) return m_strProblem;
        m_strProblem = "private pcscd: " + strPrivate + "; system pcscd: " + strSystem;
        return m_strProblem;
    }

    const std::string& ReaderName() const { return m_strReader; }
    const Bytes& Face() const { return m_face; }
    // The private path is the only successful one that opens no lock file.
    bool IsPrivate() const { return m_fdLock < 0; }

private:
    std::string UseSystemReader()
    {
        // O_CLOEXEC keeps the descriptor from reaching the lab program. The descriptor is not
        // closed here, so the lock holds until this process ends.
        m_fdLock = open("/tmp/chipread-system-vpcd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // flock blocks until any other test process using the shared reader ends.
        if (m_fdLock < 0 || flock(m_fdLock, LOCK_EX) != 0) return "no lock for the shared reader";
        std::string strProblem =
            RunHelper({"--connect", std::to_string(SYSTEM_VIRTUAL_READER_PORT)});
        if (!strProblem.empty()) return strProblem;
        m_strReader = WaitForCard("Virtual PCD", std::chrono::steady_clock::now() + READY_TIMEOUT);
        return m_strReader.empty() ? "the system pcscd shows no card" : "";
    }

    // Starts the lab program and waits for its first line.
    std::string RunHelper(std::vector<std::string> extra)
    {
        const std::string strProgram = std::string(TVR_BIN_DIR) + "/ChipReadPassportLab";
        std::vector<std::string> args = {strProgram, "--dir", m_dir.string(), "--face", (m_dir / "face.jpg").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // argv points into the strings of args, which must stay alive until posix_spawn returns.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return "no pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate on stdout does not carry O_CLOEXEC, so the child keeps it after exec while
        // both pipe ends close.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        const int nSpawned = posix_spawn(&m_nHelper, strProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that read returns 0 once the helper exits or closes
        // stdout.
        close(pipeFds[1]);
        if (nSpawned != 0) {
            close(pipeFds[0]);
            m_nHelper = -1;
            return "cannot start " + strProgram;
        }
        std::string strLine;
        pollfd waiting{pipeFds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + READY_TIMEOUT;
        // Reads until a newline arrives, the pipe ends or fails, or the deadline passes, waiting
        // in 200 ms steps.
        while (strLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (poll(&waiting, 1, 200) <= 0) continue;
            char szChunk[256];
            const ssize_t n = read(pipeFds[0], szChunk, sizeof(szChunk));
            if (n <= 0) break;
            strLine.append(szChunk, size_t(n));
        }
        close(pipeFds[0]);
        // Only the first line counts. "ready" means success, and any other line is returned as the
        // problem.
        strLine = strLine.substr(0, strLine.find('\n'));
        if (strLine == "ready") return {};
        return strLine.empty() ? "the lab program said nothing" : strLine;
    }

    void StopHelper()
    {
        if (m_nHelper > 0) {
            kill(m_nHelper, SIGTERM);
            waitpid(m_nHelper, nullptr, 0);
            m_nHelper = -1;
        }
    }

    bool m_bStarted = false;
    std::string m_strProblem;
    std::filesystem::path m_dir;
    Bytes m_face;
    pid_t m_nHelper = -1;
    int m_fdLock = -1;
    std::string m_strReader;
};

CPassportLab& Lab()
{
    // A function-local static, so there is one lab per test process, destroyed at exit, which
    // stops the helper.
    static CPassportLab s_lab;
    return s_lab;
}

std::vector<std::wstring> g_texts;
void OnText(const wchar_t* pszText)
{
    g_texts.emplace_back(pszText);
}

class ChipReadLive : public TerminalTest
{
protected:
    // EP_Init lets the reader settle for a real second and a half.
    bool UsesVirtualClock() const override { return false; }

    void SetUp() override
    {
        TerminalTest::SetUp();
        const std::string& strProblem = Lab().Start();
        if (!strProblem.empty()) GTEST_SKIP() << "no PC/SC stack with the virtual passport: " << strProblem;
        // The terminal's own reader is not here: the virtual one is named in
        // the reader setting.
        SetReaderSetting(Lab().ReaderName());
        EP_SetReadMsgNotify(OnText);
        g_texts.clear();
    }
    void TearDown() override
    {
        // Runs after every test so the next EP_Init does not get EP_ERR_ALREADY_INITIALIZED.
        EP_Exit();
        unsetenv("TVR_CHIPREAD_READER");
        TerminalTest::TearDown();
    }

    // The reader setting's override for one run (the registry's types clash
    // with the PC/SC headers here).
    static void SetReaderSetting(const std::string& name) { setenv("TVR_CHIPREAD_READER", name.c_str(), 1); }

    int ReadImage(unsigned nMode, const std::string& line2, Bytes& image, unsigned& nType)
    {
        // A capacity of 65536. On failure the image is emptied, and on success it is cut to the
        // returned length.
        image.assign(65536, 0);
        unsigned cbLength = unsigned(image.size());
        const int nResult = EP_ReadImage(nMode, line2.c_str(), image.data(), &cbLength, &nType);
        image.resize(nResult == 0 ? cbLength : 0);
        return nResult;
    }

    const std::string m_line2 = std::string(SPECIMEN_LINE2);
};

SCARDHANDLE g_hCard = 0;
DWORD g_dwProtocol = 0;

// A caller's transport as the terminal's test dialog writes it: SCardTransmit
// on its own card handle, -1 on failure.
int CallerTransmit(const unsigned char* pCommand, int cbCommand, unsigned char* pResponse, unsigned* pcbResponse)
{
    // The protocol chosen when the test called SCardConnect.
    const SCARD_IO_REQUEST header = {g_dwProtocol, sizeof(SCARD_IO_REQUEST)};
    // Holds the capacity going in and the received length coming back.
    DWORD cbReceived = *pcbResponse;
    if (SCardTransmit(g_hCard, &header, pCommand, DWORD(cbCommand), nullptr, pResponse, &cbReceived) !=
        SCARD_S_SUCCESS)
        return -1;
    *pcbResponse = unsigned(cbReceived);
    // Returns 1 rather than PassportTransport's 0, and the read with it still succeeds.
    return 1;
}

}  // namespace

TEST_F(ChipReadLive, BuiltInTransportReturnsTheStoredFaceByteForByte)
{
    ASSERT_EQ(EP_Init(), 0);
    // A second EP_Init without EP_Exit is refused.
    EXPECT_EQ(EP_Init(), EP_ERR_ALREADY_INITIALIZED);
    Bytes image;
    unsigned nType = 0;
    ASSERT_EQ(ReadImage(EP_MODE_BAC, m_line2, image, nType), EP_OK);
    EXPECT_EQ(image, Lab().Face());
    EXPECT_EQ(nType, unsigned(EP_IMAGE_JPEG));
    EXPECT_EQ(g_texts.back(), L"Copying image...");

    // The card was let go after the read: a second read connects again.
    Bytes text(256);
    unsigned cbText = unsigned(text.size());
    ASSERT_EQ(EP_ReadText(EP_MODE_BAC, m_line2.c_str(), text.data(), &cbText), EP_OK);
    text.resize(cbText);
    EXPECT_EQ(text, BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2));
    // EP_Exit succeeds when called twice in a row.
    EXPECT_EQ(EP_Exit(), 0);
    EXPECT_EQ(EP_Exit(), 0);
}

TEST_F(ChipReadLive, OnlyTheReaderOfTheStoredNameIsRead)
{
    // No reader of this name exists. EP_Init still succeeds and the read reports not ready without
    // a text.
    SetReaderSetting("SCR331DI [2]");
    ASSERT_EQ(EP_Init(), 0);  // the readers present are only logged
    Bytes image;
    unsigned nType = 0;
    EXPECT_EQ(ReadImage(EP_MODE_BAC, m_line2, image, nType), EP_ERR_NOT_READY);
    EXPECT_TRUE(g_texts.empty());
}

TEST_F(ChipReadLive, WrongMrzIsRefusedAndThePassportStaysClosedWithoutBac)
{
    ASSERT_EQ(EP_Init(), 0);
    Bytes image;
    unsigned nType = 0;
    const std::string wrongLine2 = "X12345678<UTO6908061F9406236ZE184226B<<<<<14";
    EXPECT_EQ(ReadImage(EP_MODE_BAC, wrongLine2, image, nType), EP_ERR_BAC);
    EXPECT_EQ(g_texts.back(), L"Wrong MRZ");
    // A plain read of a passport that demands BAC fails at EF.COM.
    EXPECT_EQ(ReadImage(EP_MODE_PLAIN, m_line2, image, nType), EP_ERR_READ_COM);
    EXPECT_EQ(g_texts.back(), L"Read FID failed");
    // The right MRZ still opens it.
    EXPECT_EQ(ReadImage(EP_MODE_BAC, m_line2, image, nType), EP_OK);
    EXPECT_EQ(image, Lab().Face());
}

TEST_F(ChipReadLive, CallerTransportOverItsOwnCardHandle)
{
    SCARDCONTEXT hContext = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &hContext), SCARD_S_SUCCESS);
    // The test's own handle on the lab reader. g_hCard and g_dwProtocol feed CallerTransmit.
    ASSERT_EQ(SCardConnect(hContext, Lab().ReaderName().c_str(), SCARD_SHARE_SHARED,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &g_hCard, &g_dwProtocol),
              SCARD_S_SUCCESS);
    // Installed without EP_Init, so the read goes through CallerTransmit.
    ASSERT_EQ(EP_SetRFReaderCmdFun(CallerTransmit), 0);
    Bytes image;
    unsigned nType = 0;
    EXPECT_EQ(ReadImage(EP_MODE_BAC, m_line2, image, nType), EP_OK);
    EXPECT_EQ(image, Lab().Face());
    SCardDisconnect(g_hCard, SCARD_LEAVE_CARD);
    SCardReleaseContext(hContext);
}

TEST_F(ChipReadLive, ReaderWithoutCardIsNotReadyAndSaysNothing)
{
    // Only the private daemon's driver slots are known to this test.
    if (!Lab().IsPrivate()) GTEST_SKIP() << "the shared system readers are not ours to name";
    // The driver's second slot never gets a card.
    setenv("TVR_CHIPREAD_READER", "Virtual PCD 00 01", 1);
    ASSERT_EQ(EP_Init(), 0);
    Bytes image;
    unsigned nType = 0;
    EXPECT_EQ(ReadImage(EP_MODE_BAC, m_line2, image, nType), EP_ERR_NOT_READY);
    EXPECT_TRUE(g_texts.empty());
    // Also removed in TearDown.
    unsetenv("TVR_CHIPREAD_READER");
}
