#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/Files.h"
#include "core/LastError.h"
#include "core/LockKeys.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Display.h"
#include "devices/Power.h"
#include "devices/Serial.h"
#include "devices/Terminal.h"

namespace {
class DevicesTest : public TerminalTest
{
};

void KillTerminal();

HANDLE OpenDriver(const wchar_t* pszName, DWORD dwShare = 0)
{
    return CreateFile(pszName, GENERIC_READ | GENERIC_WRITE, dwShare, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The process id of the terminal serving this test's root, 0 when none runs.
pid_t TerminalPid()
{
    const std::string root = TerminalRoot().string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string program, argument;
        if (!std::getline(in, program, '\0') || !std::getline(in, argument, '\0')) continue;
        if (program.ends_with("/terminald") && argument == root) return pid_t(std::stol(name));
    }
    return 0;
}

// Stops a process and waits until every thread of it has stopped: the stop
// reaches each thread on its own, and one busy in a call could still answer.
void StopProcess(pid_t pid)
{
    kill(pid, SIGSTOP);
    const std::filesystem::path tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    for (int nPoll = 0; nPoll < 10000; ++nPoll) {
        bool bAllStopped = true;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream in(task.path() / "stat");
            std::string line;
            std::getline(in, line);
            const size_t nClose = line.rfind(')');
            if (nClose != std::string::npos && nClose + 2 < line.size() && line[nClose + 2] != 'T' && line[nClose + 2] != 't')
                bAllStopped = false;
        }
        if (bAllStopped) return;
        usleep(1000);
    }
}

mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

BYTE ReadPowerFlags()
{
    HANDLE h = OpenDriver(L"PWI1:");
    BYTE flags = 0xEE;
    DWORD cb = 0;
    if (!DeviceIoControl(h, 14, nullptr, 0, &flags, 1, &cb, nullptr)) flags = 0xEE;
    CloseHandle(h);
    return flags;
}
}

TEST_F(DevicesTest, DriversAreExclusiveAndCanFailOrVanish)
{
    HANDLE hFirst = OpenDriver(L"PWI1:");
    ASSERT_NE(hFirst, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDriver(L"PWI1:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(hFirst);
    HANDLE hAgain = OpenDriver(L"pwi1:");
    EXPECT_NE(hAgain, INVALID_HANDLE_VALUE);
    CloseHandle(hAgain);
    // Shared openers may share; an exclusive one may not join them.
    HANDLE hShared = OpenDriver(L"SDH2:", FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE hShared2 = OpenDriver(L"SDH2:", FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(hShared2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDriver(L"SDH2:"), INVALID_HANDLE_VALUE);
    CloseHandle(hShared);
    CloseHandle(hShared2);

    EXPECT_EQ(OpenDriver(L"XYZ9:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(TerminalCommand("driver PWI1 vanish"), "PWI1=vanish\n");
    EXPECT_EQ(OpenDriver(L"PWI1:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    TerminalCommand("driver PWI1 fail");
    HANDLE h = OpenDriver(L"PWI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BYTE flags = 0;
    DWORD cb = 0;
    EXPECT_FALSE(DeviceIoControl(h, 14, nullptr, 0, &flags, 1, &cb, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    CloseHandle(h);
    TerminalCommand("driver PWI1 normal");
    EXPECT_NE(ReadPowerFlags(), 0xEE);
}

TEST_F(DevicesTest, TwoProcessesSeeOneTerminal)
{
    EXPECT_EQ(ReadPowerFlags(), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The other program switches Wi-Fi on: request 11 with an input length of 1.
        HANDLE h = OpenDriver(L"PWI1:");
        BYTE on = 0;
        DWORD cb = 0;
        const BOOL bOk = DeviceIoControl(h, 11, &on, 1, nullptr, 0, &cb, nullptr);
        CloseHandle(h);
        _exit(bOk ? 0 : 1);
    }
    int nStatus = 0;
    waitpid(child, &nStatus, 0);
    ASSERT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(ReadPowerFlags(), 0x04);
    const auto log = TerminalLog("PWI1");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "PWI1: ioctl 0xB in=1 out=0 data=00");
}

TEST_F(DevicesTest, TermctlChangesWhatThePlatformReports)
{
    const std::string termctl = std::string(TVR_BIN_DIR) + "/termctl --root '" + Root().string() + "' ";
    ASSERT_EQ(std::system((termctl + "set battery.voltage 3650 >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((termctl + "set battery.charging 1 >/dev/null").c_str()), 0);
    EXPECT_NE(std::system((termctl + "set battery.voltage lots 2>/dev/null >/dev/null").c_str()), 0);
    SYSTEM_POWER_STATUS_EX2 status{};
    ASSERT_EQ(GetSystemPowerStatusEx2(&status, sizeof status, TRUE), DWORD(sizeof status));
    EXPECT_EQ(status.BatteryVoltage, 3650u);
    EXPECT_TRUE(status.BatteryFlag & BATTERY_FLAG_CHARGING);
    EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
    // Selecting the backup battery through the power driver shows in the status.
    HANDLE h = OpenDriver(L"PWI1:");
    BYTE on = 0;
    DWORD cb = 0;
    DeviceIoControl(h, 16, &on, 1, nullptr, 0, &cb, nullptr);
    CloseHandle(h);
    GetSystemPowerStatusEx2(&status, sizeof status, TRUE);
    EXPECT_EQ(status.BackupBatteryFullLifeTime, 100u);
}

// "termctl finger place ../prints/f.pgm", as a shell completes it: the file
// is found from termctl's own folder, not the terminal's.
TEST_F(DevicesTest, TermctlFindsRelativeImageFilesFromItsOwnFolder)
{
    const std::filesystem::path folder = Root() / "host" / "prints";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "f.pgm", std::ios::binary);
        out << "P5\n500 500\n255\n" << std::string(500 * 500, char(200));
    }
    const std::string termctl = std::string(TVR_BIN_DIR) + "/termctl --root '" + Root().string() + "' ";
    const std::string here = "cd '" + (Root() / "host").string() + "' && ";
    ASSERT_EQ(std::system((here + termctl + "finger place prints/f.pgm >/dev/null").c_str()), 0);
    EXPECT_NE(TerminalCommand("camera show").find("finger=" + (folder / "f.pgm").string()), std::string::npos);
    ASSERT_EQ(std::system((here + termctl + "camera source face prints/../prints/f.pgm >/dev/null").c_str()), 0);
    EXPECT_NE(TerminalCommand("camera show").find("source.face=" + (folder / "f.pgm").string()), std::string::npos);
    // Names that are no file here are still the terminal's, and refused when
    // the terminal has none either.
    EXPECT_NE(std::system((here + termctl + "finger place nothing.pgm 2>/dev/null >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((here + termctl + "camera source face scene >/dev/null").c_str()), 0);
}

// An image file is read only when it is a regular file of an image's size:
// a pipe would hold the terminal up for ever, for every program, and so
// would one named in the cameras' saved state when the terminal starts.
TEST_F(DevicesTest, TheCamerasTakeNoPipeNorHugeFileAndTheTerminalAnswersOn)
{
    const std::filesystem::path pipe = Root() / "pipe.pgm", huge = Root() / "huge.pgm", print = Root() / "f.pgm";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(huge, std::ios::binary) << "P5\n8192 8192\n255\n";
    std::filesystem::resize_file(huge, 66u << 20);
    std::ofstream(print, std::ios::binary) << "P5\n500 500\n255\n" << std::string(500 * 500, char(200));
    SetTerminalAnswerLimit(5000);
    EXPECT_EQ(TerminalCommand("finger place " + pipe.string()),
              "error: cannot place " + pipe.string() + ": not a regular file\n");
    EXPECT_EQ(TerminalCommand("camera source face " + huge.string()),
              "error: cannot use " + huge.string() + ": larger than 65 MiB, no image the cameras take\n");
    EXPECT_EQ(TerminalCommand("camera source iris /dev/zero"), "error: cannot use /dev/zero: not a regular file\n");
    EXPECT_EQ(TerminalCommand("ping"), "pong\n");

    // The saved state names them too; the next terminal starts and keeps
    // what it can read.
    KillTerminal();
    std::ofstream(HostStateFolder() / "camera.state", std::ios::trunc)
        << "finger=" << pipe.string() << "\nsource.face=" << huge.string() << "\nsource.iris=/dev/zero\n"
        << "source.document=" << print.string() << "\n";
    const std::string shown = TerminalCommand("camera show");
    SetTerminalAnswerLimit(0);
    for (const std::string line : {"finger=none\n", "source.face=scene\n", "source.iris=scene\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    EXPECT_NE(shown.find("source.document=" + print.string() + "\n"), std::string::npos) << shown;
}

namespace {
// termctl's exit code and its output (both streams), run in the folder given.
std::pair<int, std::string> RunTermctl(const std::filesystem::path& folder, const std::string& arguments)
{
    const std::string command = "cd '" + folder.string() + "' && " + TVR_BIN_DIR + "/termctl --root '" +
                                TerminalRoot().string() + "' " + arguments + " 2>&1";
    FILE* pPipe = popen(command.c_str(), "r");
    if (!pPipe) return {-1, {}};
    std::string output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pPipe)) output.append(buffer, n);
    const int nStatus = pclose(pPipe);
    return {WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1, output};
}
}

// Bad input is refused with a message and a failure status, never taken.
TEST_F(DevicesTest, TermctlRefusesBadInput)
{
    const std::filesystem::path here = Root() / "host";
    std::filesystem::create_directories(here);
    ASSERT_EQ(mkfifo((here / "pipe.pgm").c_str(), 0600), 0);
    const struct {
        const char* pszArguments;
        int nStatus;
        const char* pszOutput;
    } cases[] = {
        {"set model", 1, "error: set KEY VALUE (an empty value as '')\n"},
        {"set model ''", 1, "error: cannot set model to ''\n"},
        {"set card.track1 'b4000^doe'", 1, "error: cannot set card.track1 to 'b4000^doe'\n"},
        {"set card.track2 '4000=ab'", 1, "error: cannot set card.track2 to '4000=ab'\n"},
        {"set card.track3 ''", 0, "card.track3=\n"},  // a blank track
        {"set nosuch.key 1", 1, "error: unknown key nosuch.key\n"},
        {"get", 1, "error: get KEY\n"},
        {"serial COM99", 1, "error: not a serial port\n"},
        {"service load", 1, "error: the service did not load: not registered\n"},
        {"finger place pipe.pgm", 1, "error: cannot place pipe.pgm: not a regular file\n"},
        {"camera source face /dev/zero", 1, "error: cannot use /dev/zero: not a regular file\n"},
        {"key nosuch", 1, "error: unknown key nosuch\n"},
    };
    for (const auto& c : cases) {
        const auto [nStatus, output] = RunTermctl(here, c.pszArguments);
        EXPECT_EQ(nStatus, c.nStatus) << c.pszArguments;
        EXPECT_EQ(output, c.pszOutput) << c.pszArguments;
    }
    EXPECT_EQ(TerminalCommand("get model"), "QK3C\n");
    EXPECT_EQ(CreateFile(L"COM99:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The help names every key termctl takes.
    const std::string help = RunTermctl(here, "help").second;
    for (const char* pszKey : {"escape", "delete", "ctrl", "scrolllock", "esc", "del"}) {
        EXPECT_NE(help.find(std::string(" ") + pszKey + ","), std::string::npos) << pszKey;
        EXPECT_EQ(RunTermctl(here, std::string("key ") + pszKey).first, 0) << pszKey;
    }
}

TEST_F(DevicesTest, TermctlPressesTheLockKeysOfTheTerminal)
{
    const std::string termctl = std::string(TVR_BIN_DIR) + "/termctl --root '" + Root().string() + "' ";
    ASSERT_EQ(std::system((termctl + "key capslock down >/dev/null").c_str()), 0);
    EXPECT_TRUE(IsLockKeyOn(0x14)) << "this process reads the toggle the terminal's process set";
    // Held down, the key repeats without toggling again.
    const struct {
        const char* pszLine;
        const char* pszAnswer;
        bool bCapsOn, bNumOn;
    } steps[] = {
        {"key capslock down", "key capslock down on\n", true, false},
        {"key capslock up", "key capslock up on\n", true, false},
        {"key 144 down", "key 144 down on\n", true, true},
        {"key 144 up", "key 144 up on\n", true, true},
        {"key capital down", "key capital down off\n", false, true},
        {"key capital up", "key capital up off\n", false, true},
        {"key numlock down", "key numlock down off\n", false, false},
        {"key numlock sideways", "error: key <code> down|up\n", false, false},
        {"key 999 down", "key 999 down\n", false, false},
        {"key shift down", "key shift down\n", false, false},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(TerminalCommand(step.pszLine), step.pszAnswer) << step.pszLine;
        EXPECT_EQ(IsLockKeyOn(0x14), step.bCapsOn) << step.pszLine;
        EXPECT_EQ(IsLockKeyOn(0x90), step.bNumOn) << step.pszLine;
    }
    EXPECT_FALSE(IsLockKeyOn(0x91));
}

TEST_F(DevicesTest, IdentityOrientationAndLed)
{
    TerminalSet("model", "QK2D");
    HANDLE h = OpenDriver(L"SNX1:");
    BYTE reply[32] = {};
    DWORD cb = 0;
    ASSERT_TRUE(DeviceIoControl(h, 1, nullptr, 0, reply, sizeof reply, &cb, nullptr));
    CloseHandle(h);
    EXPECT_EQ(cb, 32u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 8), "QK2DV1.0");

    DEVMODE mode{sizeof(DEVMODE), DM_DISPLAYORIENTATION, DMDO_270};
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    DEVMODE query{sizeof(DEVMODE), DM_DISPLAYORIENTATION, 0};
    ChangeDisplaySettingsEx(nullptr, &query, nullptr, CDS_TEST, nullptr);
    EXPECT_EQ(query.dmDisplayOrientation, DWORD(DMDO_270));
    mode.dmDisplayOrientation = 3;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);

    NLED_SETTINGS_INFO led{1, 1, 0, 0, 0, 0, 0};
    EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &led));
    EXPECT_EQ(TerminalGetLong("led.1"), 1);
}

TEST_F(DevicesTest, BacklightKeepsItsLevelAndRefusesShortWords)
{
    HANDLE h = OpenDriver(L"BKL1:");
    DWORD dwLevel = 0, cb = 0;
    ASSERT_TRUE(DeviceIoControl(h, 0x702, nullptr, 0, &dwLevel, sizeof dwLevel, &cb, nullptr));
    EXPECT_EQ(dwLevel, 20u);   // a fresh terminal's
    DWORD dwNew = 0x0107;
    ASSERT_TRUE(DeviceIoControl(h, 0x701, &dwNew, sizeof dwNew, nullptr, 0, &cb, nullptr));
    EXPECT_EQ(TerminalGetLong("backlight.level"), 0x0107);
    // Short words are refused, and the level stays.
    BYTE half[2] = {5, 0};
    SetLastError(0);
    EXPECT_FALSE(DeviceIoControl(h, 0x701, half, sizeof half, nullptr, 0, &cb, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    WORD wLevel = 0;
    SetLastError(0);
    EXPECT_FALSE(DeviceIoControl(h, 0x702, nullptr, 0, &wLevel, sizeof wLevel, &cb, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(DeviceIoControl(h, 0x702, nullptr, 0, &dwLevel, sizeof dwLevel, &cb, nullptr));
    EXPECT_EQ(dwLevel, 0x0107u);
    CloseHandle(h);
}

TEST_F(DevicesTest, ModulePowerReadsByName)
{
    HANDLE h = OpenDriver(L"PWI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BYTE on = 1;
    DWORD cb = 0;
    DeviceIoControl(h, 12, &on, 1, nullptr, 0, &cb, nullptr);   // GPS on
    DeviceIoControl(h, 10, &on, 1, nullptr, 0, &cb, nullptr);   // GPRS modem on
    DeviceIoControl(h, 10, nullptr, 0, nullptr, 0, &cb, nullptr);  // and off again
    CloseHandle(h);
    const std::string shown = TerminalCommand("show");
    for (const char* pszLine : {"module.gps=on\n", "module.gprs=off\n", "module.wifi=off\n", "module.bluetooth=off\n"})
        EXPECT_NE(shown.find(pszLine), std::string::npos) << pszLine;
    EXPECT_EQ(TerminalCommand("get module.gps"), "on\n");
}

TEST_F(DevicesTest, PeripheralValuesAreCheckedAndTextsKeepTheirSpaces)
{
    const struct {
        const char* pszKey;
        const char* pszValue;
        bool bTaken;
    } values[] = {
        {"gps.latitude", "-33.8568", true},   {"gps.latitude", "90.5", false},  {"gps.longitude", "abc", false},
        {"gps.satellites", "none", true},      {"gps.satellites", "03:45:120:38,07:91:060:42", false},
        {"gps.satellites", "03:45:120", false}, {"gps.fix", "2", false},         {"card.format", "decoded", true},
        {"card.format", "bits", false},        {"barcode.baud", "14400", false}, {"card.track1", "DOE/JOHN Q MR", true},
    };
    for (const auto& v : values) {
        const std::string answer = TerminalCommand(std::string("set ") + v.pszKey + " " + v.pszValue);
        EXPECT_EQ(answer.rfind("error:", 0) != 0, v.bTaken) << v.pszKey << " " << v.pszValue << ": " << answer;
    }
    EXPECT_EQ(TerminalCommand("get card.track1"), "DOE/JOHN Q MR\n");
    // Nothing reads the lines yet: a swipe or a document goes nowhere.
    EXPECT_EQ(TerminalCommand("swipe"), "error: no program has SWC1: open\n");
    EXPECT_EQ(TerminalCommand("mrz P<UTO L898"),
              "error: the MRZ reader is off (a program opens SYB1: and COM1: at 19200 baud)\n");
    EXPECT_EQ(TerminalCommand("mrz p<uto L898"), "error: an MRZ line holds A-Z, 0-9 and <, at most 44 of them\n");
}

TEST_F(DevicesTest, ContactReaderOpensOnlyWithACardIn)
{
    EXPECT_EQ(CreateFile(L"ICC1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(TerminalSet("card.contact", 1));
    HANDLE h = CreateFile(L"ICC1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(DevicesTest, TheTerminalIsTheOwnersAloneWhateverTheUmask)
{
    const mode_t oldMask = umask(0);
    UseTerminalRoot(MakeTemporaryRoot());
    const std::filesystem::path folder = HostStateFolder();
    // The SIM's PIN and password go into the state file.
    EXPECT_TRUE(TerminalSet("modem.pin", "4321"));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder / "terminal.sock") & 0077, 0u);
    EXPECT_EQ(ModeOf(folder / "terminal.state"), 0600u);
    umask(oldMask);
    std::error_code ec;
    std::filesystem::remove_all(TerminalRoot(), ec);
}

namespace {
// Ends the terminal as a crash would, and waits until it is gone.
void KillTerminal()
{
    const pid_t pid = TerminalPid();
    ASSERT_NE(pid, 0);
    kill(pid, SIGKILL);
    for (int i = 0; i < 10000 && kill(pid, 0) == 0; ++i) usleep(1000);
}
}

TEST_F(DevicesTest, AFrozenTerminalFailsDriverCallsAfterABoundedWait)
{
    HANDLE h = OpenDriver(L"PWI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const pid_t pid = TerminalPid();
    ASSERT_NE(pid, 0);
    SetTerminalAnswerLimit(300);
    StopProcess(pid);
    BYTE flags = 0;
    DWORD cb = 0;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(DeviceIoControl(h, 14, nullptr, 0, &flags, 1, &cb, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_EQ(TerminalCommand("ping"), "error: the terminal does not answer\n");
    kill(pid, SIGCONT);
    SetTerminalAnswerLimit(0);
    // The conversation the late answers belonged to is over, and the handle
    // with it; the terminal itself answers again.
    EXPECT_FALSE(DeviceIoControl(h, 14, nullptr, 0, &flags, 1, &cb, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    CloseHandle(h);
    // The terminal lets go of the old conversation's drivers once it runs
    // again and sees it ended; until then the exclusive driver is taken.
    BYTE nFlags = 0xEE;
    for (int i = 0; i < 30000 && nFlags == 0xEE; ++i) {
        nFlags = ReadPowerFlags();
        if (nFlags == 0xEE) usleep(1000);
    }
    EXPECT_NE(nFlags, 0xEE);
}

// A stopped terminal takes no connection: they wait in its socket's queue,
// even once their callers have given up, until the queue is full. A process
// that comes then must not wait in connect() for ever.
TEST_F(DevicesTest, AFrozenTerminalWithAFullQueueRefusesNewcomersAfterABoundedWait)
{
    ASSERT_EQ(TerminalCommand("ping"), "pong\n");
    const pid_t pid = TerminalPid();
    ASSERT_NE(pid, 0);
    StopProcess(pid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (HostStateFolder() / "terminal.sock").c_str());
    int nQueued = 0;
    for (; nQueued < 1000; ++nQueued) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const bool bQueued = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (!bQueued) break;
    }
    ASSERT_GT(nQueued, 0);
    ASSERT_LT(nQueued, 1000);

    SetTerminalAnswerLimit(300);
    UseTerminalRoot(Root());  // this process connects afresh, as a newcomer
    auto ping = std::async(std::launch::async, [] { return TerminalCommand("ping"); });
    auto open = std::async(std::launch::async, [] {
        const HANDLE h = OpenDriver(L"PWI1:");
        return std::make_pair(h, GetLastError());
    });
    const bool bPingEnded = ping.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    const bool bOpenEnded = open.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    kill(pid, SIGCONT);  // lets a connect() that waits on carry on, so a failure ends too
    EXPECT_TRUE(bPingEnded);
    EXPECT_TRUE(bOpenEnded);
    EXPECT_EQ(ping.get(), "error: the terminal does not answer\n");
    const auto [hOpened, dwError] = open.get();
    EXPECT_EQ(hOpened, INVALID_HANDLE_VALUE);
    EXPECT_EQ(dwError, DWORD(ERROR_TIMEOUT));
    SetTerminalAnswerLimit(0);
    EXPECT_EQ(TerminalCommand("ping"), "pong\n");
}

TEST_F(DevicesTest, AHandleOfAKilledTerminalNeverReachesTheNextOne)
{
    HANDLE h = OpenDriver(L"PWI1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    KillTerminal();
    BYTE flags = 0;
    DWORD cb = 0;
    for (int nCall = 0; nCall < 3; ++nCall) {
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(DeviceIoControl(h, 14, nullptr, 0, &flags, 1, &cb, nullptr)) << nCall;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED)) << nCall;
        // A fresh open in between starts the next terminal.
        if (nCall == 1) {
            EXPECT_NE(ReadPowerFlags(), 0xEE);
        }
    }
    CloseHandle(h);
}

TEST_F(DevicesTest, ABlockingSerialReadFailsOnceItsTerminalIsGone)
{
    HANDLE hPort = CreateFile(L"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hPort, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts{};  // all zero: wait until the buffer is full
    ASSERT_TRUE(SetCommTimeouts(hPort, &timeouts));
    KillTerminal();
    for (int nCall = 0; nCall < 2; ++nCall) {
        BYTE buffer[16];
        DWORD cbRead = 0xA5A5;
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(ReadFile(hPort, buffer, sizeof buffer, &cbRead, nullptr)) << nCall;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED)) << nCall;
        EXPECT_EQ(cbRead, 0u) << nCall;
    }
    // A wait for a character on it ends too (a changed mask releases one
    // that does not, so a failure cannot hang the test).
    ASSERT_TRUE(SetCommMask(hPort, EV_RXCHAR));
    std::atomic<bool> bDone{false};
    BOOL bWaited = TRUE;
    DWORD dwError = 0;
    std::thread waiter([&] {
        DWORD dwEvent = 0xA5;
        bWaited = WaitCommEvent(hPort, &dwEvent, nullptr);
        dwError = GetLastError();
        bDone = true;
    });
    for (int i = 0; i < 10000 && !bDone; ++i) usleep(1000);
    if (!bDone) SetCommMask(hPort, 0);
    waiter.join();
    EXPECT_FALSE(bWaited);
    EXPECT_EQ(dwError, DWORD(ERROR_DEVICE_NOT_CONNECTED));
    CloseHandle(hPort);
}

namespace {
// Whether the terminal of the current root takes connections now. The
// socket is named by the root alone: a root another user owns is no
// terminal root of this process's user.
bool TerminalListens()
{
    const std::string socketPath = (TerminalRoot() / ".terminal" / "terminal.sock").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, socketPath.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool bConnected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bConnected;
}
}

// The terminal ends once nobody uses it, while the peripherals on its serial
// lines still poll them: it must let go of the lines before its peripherals
// are destroyed, or its end reads freed memory (a crash, or under the
// sanitizers a report that can deadlock against their own exit check and
// leave the terminal, and whoever reads its output, waiting for ever).
TEST_F(DevicesTest, TheTerminalEndsCleanlyWhileItsPeripheralsServeTheirLines)
{
    // This process starts the terminal, so that it can see how it ends, and
    // never connects to it but for a moment: its idle end is not held up.
    std::string program = std::string(TVR_BIN_DIR) + "/terminald";
    const std::string errors = (Root() / "terminald-stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string root = Root().string();
    char* argv[] = {program.data(), root.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 20000 && !TerminalListens(); ++i) usleep(1000);
    ASSERT_TRUE(TerminalListens());

    // Every peripheral's line, each served on a thread of its own until the end.
    const std::string termctl = std::string(TVR_BIN_DIR) + "/termctl --root '" + root + "' ";
    for (const char* pszPort : {"GPS1", "COM1", "SWC1", "RFC1", "SWI8", "COM3"})
        EXPECT_EQ(std::system((termctl + "serial " + pszPort + " >/dev/null").c_str()), 0) << pszPort;

    // It ends by itself after a second and a half without a client; a
    // terminal stuck in its end is given far longer before the test fails.
    int nStatus = 0;
    pid_t ended = 0;
    for (int i = 0; i < 60000 && ended == 0; ++i) {
        ended = waitpid(pid, &nStatus, WNOHANG);
        if (ended == 0) usleep(1000);
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &nStatus, 0);
        FAIL() << "the terminal did not end";
    }
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "status " << nStatus;
    std::ifstream in(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

// The terminal a program starts outlives it: but for its error output it
// must not keep the program's files and pipes open, or whoever waits for
// them to close (a test runner reading a test's output) waits on it too.
TEST_F(DevicesTest, TheTerminalKeepsNoneOfItsStartersDescriptorsButItsErrorOutput)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);  // inherited across exec, as a runner's pipes are
    struct stat st {};
    ASSERT_EQ(fstat(fds[1], &st), 0);
    const std::string pipeName = "pipe:[" + std::to_string(st.st_ino) + "]";
    HANDLE h = OpenDriver(L"PWI1:");  // starts this root's terminal
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const pid_t pid = TerminalPid();
    ASSERT_NE(pid, 0);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("/proc") / std::to_string(pid) / "fd", ec))
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec).string(), pipeName) << entry.path();
    close(fds[0]);
    close(fds[1]);
}

namespace {
// A process of the user that a test's terminal runs as, with its children.
class CProcessOfUser
{
public:
    explicit CProcessOfUser(bool bAsNobody) : m_bAsNobody(bAsNobody) {}
    ~CProcessOfUser()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CProcessOfUser(const CProcessOfUser&) = delete;
    CProcessOfUser& operator=(const CProcessOfUser&) = delete;

    // Starts the program with its output dropped; false when it did not start.
    bool Start(const std::vector<std::string>& args)
    {
        m_pid = fork();
        if (m_pid == 0) {
            const int fdNull = open("/dev/null", O_RDWR);
            dup2(fdNull, STDOUT_FILENO);
            dup2(fdNull, STDERR_FILENO);
            if (!BecomeUser()) _exit(126);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return m_pid > 0;
    }
    pid_t Pid() const { return m_pid; }
    // A command sent to the terminal from a process of this user, with an
    // answer limit; its answer.
    std::string Command(const std::string& line, unsigned nAnswerLimitMs) const
    {
        int fds[2];
        if (pipe(fds) != 0) return "pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            if (!BecomeUser()) _exit(126);
            SetTerminalAnswerLimit(nAnswerLimitMs);
            const std::string answer = TerminalCommand(line);
            _exit(write(fds[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 1);
        }
        close(fds[1]);
        std::string answer;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
        close(fds[0]);
        if (child > 0) waitpid(child, nullptr, 0);
        return answer;
    }
    bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

    // Sets the process's limit of processes (threads count) as its own user,
    // the one who may.
    bool LimitProcesses(const rlimit& limit) const
    {
        const pid_t helper = fork();
        if (helper == 0) _exit(BecomeUser() && prlimit(m_pid, RLIMIT_NPROC, &limit, nullptr) == 0 ? 0 : 1);
        int nStatus = 0;
        return helper > 0 && waitpid(helper, &nStatus, 0) == helper && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
    }

private:
    bool BecomeUser() const { return !m_bAsNobody || (setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0); }

    static constexpr uid_t NOBODY = 65534;
    bool m_bAsNobody;
    pid_t m_pid = -1;
};
}

// A connection the terminal has no thread for (the process limit reached)
// is refused; the terminal goes on serving the others and those that come
// once threads are to be had again.
TEST_F(DevicesTest, TheTerminalRefusesAConnectionItHasNoThreadForAndServesOn)
{
    // The process limit binds every user but the superuser: the terminal
    // runs as one whose processes it counts.
    const bool bSuperuser = geteuid() == 0;
    if (bSuperuser) {
        std::error_code ec;
        lchown(Root().c_str(), 65534, 65534);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Root(), ec))
            lchown(entry.path().c_str(), 65534, 65534);
    }
    CProcessOfUser terminal(bSuperuser);
    ASSERT_TRUE(terminal.Start({std::string(TVR_BIN_DIR) + "/terminald", "--foreground", Root().string()}));
    for (int i = 0; i < 20000 && !TerminalListens(); ++i) usleep(1000);
    ASSERT_TRUE(TerminalListens());
    rlimit limit{};  // the terminal's, inherited from here
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &limit), 0);
    ASSERT_TRUE(terminal.LimitProcesses({1, limit.rlim_max}));  // its user has a process: no thread more
    // Its clients are its user's processes too: the root is theirs.
    EXPECT_EQ(terminal.Command("ping", 5000), "error: the terminal cannot be reached\n");
    EXPECT_TRUE(terminal.Running()) << "the terminal ended";
    ASSERT_TRUE(terminal.LimitProcesses(limit));
    EXPECT_EQ(terminal.Command("ping", 5000), "pong\n");
    EXPECT_TRUE(terminal.Running());  // the answer was its own
}
