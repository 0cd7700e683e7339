// The chip-reading test against the virtual passport on a real pcscd
// (started by the chip reader's lab program): the program's PC/SC calls, a
// copy of ChipRead, and the MRZ handed over as the MRZ reader would.
#include "DeviceFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ChipReadDlg.h"
#include "../LinkedPcsc.h"
#include "PipeTestSupport.h"

extern char** environ;

namespace {
constexpr int SYSTEM_VIRTUAL_READER_PORT = 0x8C7B;
constexpr auto READY_TIMEOUT = std::chrono::seconds(20);
// The specimen passport the lab program puts on the reader.
const std::string LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
const std::string LINE2 = "L898902C<3UTO6908061F9406236ZE184226B<<<<<14";

// A reader of the given prefix with a card on it, or "".
std::string FindCard(const std::string& prefix, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        intptr_t hContext = 0;
        if (PcscEstablishContext(&hContext) == 0) {
            std::vector<std::string> names;
            std::string found;
            PcscListReaders(hContext, &names);
            for (const std::string& name : names) {
                std::vector<uint8_t> atr;
                if (name.rfind(prefix, 0) == 0 && PcscReaderAtr(hContext, name, 0, &atr) == 0 && !atr.empty()) {
                    found = name;
                    break;
                }
            }
            PcscReleaseContext(hContext);
            if (!found.empty()) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// The passport on a virtual reader: a private pcscd in a network namespace
// when the test runs as root, else the system's pcscd and its virtual
// reader, one test process at a time.
class CPassportOnReader
{
public:
    // A face of "" leaves the lab program's own generated face on the chip;
    // passport holds further options of the program (--mrz LINE1 LINE2).
    explicit CPassportOnReader(const std::string& face, std::vector<std::string> passport = {})
        : m_passport(std::move(passport))
    {
        char szDir[] = "/tmp/hwprobe-passport-XXXXXX";
        if (mkdtemp(szDir) == nullptr) {
            m_problem = "no temporary folder";
            return;
        }
        m_dir = szDir;
        std::ofstream(m_dir / "face.jpg", std::ios::binary) << face;
        if (geteuid() == 0 && Start({}).empty()) {
            setenv("PCSCLITE_CSOCK_NAME", (m_dir / "run" / "pcscd.comm").c_str(), 1);
            m_reader = FindCard("Virtual PCD", std::chrono::steady_clock::now() + READY_TIMEOUT);
            if (!m_reader.empty()) return;
            Stop();
        }
        m_fdLock = open("/tmp/chipread-system-vpcd.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fdLock < 0 || flock(m_fdLock, LOCK_EX) != 0) {
            m_problem = "no lock for the shared reader";
            return;
        }
        m_problem = Start({"--connect", std::to_string(SYSTEM_VIRTUAL_READER_PORT)});
        if (!m_problem.empty()) return;
        m_reader = FindCard("Virtual PCD", std::chrono::steady_clock::now() + READY_TIMEOUT);
        if (m_reader.empty()) m_problem = "no reader shows the passport";
    }
    ~CPassportOnReader()
    {
        Stop();
        if (m_fdLock >= 0) close(m_fdLock);
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Problem() const { return m_problem; }
    const std::string& Reader() const { return m_reader; }

private:
    // Starts the lab program; "" once it says it is ready.
    std::string Start(std::vector<std::string> extra)
    {
        const std::string program = std::string(TVR_BIN_DIR) + "/ChipReadPassportLab";
        std::vector<std::string> args = {program, "--dir", m_dir.string()};
        if (std::filesystem::file_size(m_dir / "face.jpg") > 0) args.insert(args.end(), {"--face", (m_dir / "face.jpg").string()});
        args.insert(args.end(), m_passport.begin(), m_passport.end());
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const int nSpawned = posix_spawn(&m_nLab, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (nSpawned != 0) {
            close(fds[0]);
            m_nLab = -1;
            return "cannot start " + program;
        }
        std::string line;
        pollfd waiting{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + READY_TIMEOUT;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (poll(&waiting, 1, 200) <= 0) continue;
            char chunk[256];
            const ssize_t n = read(fds[0], chunk, sizeof(chunk));
            if (n <= 0) break;
            line.append(chunk, size_t(n));
        }
        close(fds[0]);
        line = line.substr(0, line.find('\n'));
        if (line == "ready") return {};
        Stop();
        return line.empty() ? "the lab program said nothing" : line;
    }
    void Stop()
    {
        if (m_nLab > 0) {
            kill(m_nLab, SIGTERM);
            waitpid(m_nLab, nullptr, 0);
            m_nLab = -1;
        }
    }

    std::vector<std::string> m_passport;
    std::filesystem::path m_dir;
    std::string m_problem;
    std::string m_reader;
    pid_t m_nLab = -1;
    int m_fdLock = -1;
};

// The program's PC/SC calls and a copy of ChipRead; the MRZ reader is the
// test's.
class CLivePassportCalls final : public CDeviceProbeCalls
{
public:
    CLivePassportCalls() : m_chipRead(L"ChipRead") { EXPECT_TRUE(m_chipRead.IsLoaded()); }
    std::atomic<SYB_DATA_CALLBACK> m_pfnCrx{nullptr};
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override
    {
        m_pfnCrx = pfnCallback;
        return 0;
    }
    int CrxClose() override
    {
        m_pfnCrx = nullptr;
        return 1;
    }
    int32_t ScEstablishContext(intptr_t* phContext) override { return PcscEstablishContext(phContext); }
    void ScReleaseContext(intptr_t hContext) override { PcscReleaseContext(hContext); }
    int32_t ScListReaders(intptr_t hContext, std::vector<std::string>* pNames) override
    {
        return PcscListReaders(hContext, pNames);
    }
    int32_t ScConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                      intptr_t* phCard, uint32_t* pdwProtocol) override
    {
        return PcscConnect(hContext, reader, dwShareMode, dwProtocols, phCard, pdwProtocol);
    }
    int32_t ScDisconnect(intptr_t hCard) override { return PcscDisconnect(hCard); }
    int32_t ScTransmit(intptr_t hCard, uint32_t dwProtocol, const BYTE* pSend, uint32_t cbSend, BYTE* pReceive,
                       uint32_t* pcbReceive) override
    {
        return PcscTransmit(hCard, dwProtocol, pSend, cbSend, pReceive, pcbReceive);
    }
    int EpSetRFReaderCmdFun(EP_RF_READER_CMD_FUN pfn) override { return m_chipRead.Call<int>("EP_SetRFReaderCmdFun", pfn); }
    int EpSetReadMsgNotify(EP_READ_MSG_NOTIFY pfn) override { return m_chipRead.Call<int>("EP_SetReadMsgNotify", pfn); }
    int EpSetImageReadNotify(EP_IMAGE_READ_NOTIFY pfn) override
    {
        return m_chipRead.Call<int>("EP_SetImageReadNotify", pfn);
    }
    int EpDecodeMrz(const char* pszMrz, int nLength, EP_MRZ_FIELDS* pFields) override
    {
        return m_chipRead.Call<int>("EP_DecodeMrz", pszMrz, nLength, pFields);
    }
    int EpReadImage(unsigned nMode, const char* pszLine2, void* pBuffer, unsigned* pcbLength, unsigned* pnType) override
    {
        return m_chipRead.Call<int>("EP_ReadImage", nMode, pszLine2, pBuffer, pcbLength, pnType);
    }

private:
    CLoadedLibrary m_chipRead;
};

// Bytes framed as a JPEG stream: the chip hands back what it stores.
std::string FaceBytes()
{
    std::string face = "\xFF\xD8\xFF\xE0";
    for (int i = 0; i < 3000; ++i) face += char(i * 7 % 251);
    return face + "\xFF\xD9";
}

class ChipReadLiveTest : public DeviceTest
{
protected:
    // Runs the chip-reading test on the reader that holds the passport,
    // swipes the MRZ into it, and returns the face file it wrote once it holds
    // at least cbAtLeast bytes (or what it holds when the wait ends).
    std::string ReadPassport(const std::string& readerName, const std::string& line1, const std::string& line2,
                             const std::wstring& surname, const std::wstring& number, size_t cbAtLeast)
    {
        CLivePassportCalls calls;
        CClockPump pump;   // the dialog's settling and the worker's polls
        RunOnUiThread([&] {
            CChipReadDlg dlg(calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(L"ChipRead");
        EXPECT_NE(m_hDlg, nullptr);
        if (m_hDlg == nullptr) return {};
        Idle();
        // The reader with the passport, whichever place it has in the list.
        const std::wstring reader(readerName.begin(), readerName.end());
        SendMessageW(Item(IDC_CHIP_READERS), CB_SELECTSTRING, WPARAM(-1), LPARAM(reader.c_str()));
        SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDC_CHIP_READERS, CBN_SELCHANGE), LPARAM(Item(IDC_CHIP_READERS)));
        EXPECT_EQ(TextOf(IDC_CHIP_READERS), reader);

        // The worker takes MRZ blocks once it runs.
        for (int i = 0; i < 200 && TextOf(IDC_CHIP_STATUS) != L"Ready ..."; ++i) {
            const std::string block = "\r" + line1 + "\r" + line2 + "\r";
            calls.m_pfnCrx.load()(reinterpret_cast<const BYTE*>(block.data()), int(block.size()));
            Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(TextOf(IDC_CHIP_SURNAME), surname);
        EXPECT_EQ(TextOf(IDC_CHIP_NUMBER), number);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadHost("Temp/chipread.jpg").size() < cbAtLeast && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The file may still be being written: the whole stream ends the wait.
        std::string face = ReadHost("Temp/chipread.jpg");
        for (int i = 0; i < 100 && (face.size() < 2 || face.substr(face.size() - 2) != "\xFF\xD9"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            face = ReadHost("Temp/chipread.jpg");
        }
        CloseAll();
        return face;
    }
};
}

TEST_F(ChipReadLiveTest, ThePassportsFaceIsReadWithTheSwipedMrz)
{
    const std::string face = FaceBytes();
    CPassportOnReader passport(face);
    if (!passport.Problem().empty()) GTEST_SKIP() << "no PC/SC stack with the virtual passport: " << passport.Problem();
    EXPECT_EQ(ReadPassport(passport.Reader(), LINE1, LINE2, L"ERIKSSON", L"L898902C<", face.size()), face);
}

TEST_F(ChipReadLiveTest, APassportOfAnotherHolderOpensWithItsOwnMrz)
{
    const std::string line1 = "P<UTOQUINTANA<<LUIS<<<<<<<<<<<<<<<<<<<<<<<<<";
    const std::string line2 = "X123456785UTO8501019M3001019<<<<<<<<<<<<<<02";
    CPassportOnReader passport("", {"--mrz", line1, line2});
    if (!passport.Problem().empty()) GTEST_SKIP() << "no PC/SC stack with the virtual passport: " << passport.Problem();
    // The lab program's generated face: a whole JPEG stream.
    const std::string face = ReadPassport(passport.Reader(), line1, line2, L"QUINTANA", L"X12345678", 1000);
    ASSERT_GT(face.size(), 1000u);
    EXPECT_EQ(face.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(face.substr(face.size() - 2), "\xFF\xD9");
}
