#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
class PowerTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        TerminalSet("model", "QK2D");
        m_devctl = std::make_unique<CDevCtlLibrary>();
        TerminalClearLog();
    }
    void TearDown() override
    {
        m_devctl.reset();
        TerminalTest::TearDown();
    }

    // Runs a call that sleeps on the terminal clock, advancing virtual time
    // in small steps until it returns. Time moves only while the call waits
    // on the clock: however long a busy host keeps it from one request to
    // its next wait, the pauses between its requests are the call's own.
    template <typename F>
    int RunAdvancing(F&& call)
    {
        std::atomic<bool> bDone{false};
        int nResult = -99;
        const unsigned nWaitingBefore = CountThreadsWaiting(nullptr);
        std::thread worker([&] {
            nResult = call();
            bDone = true;
        });
        while (!bDone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (CountThreadsWaiting(nullptr) > nWaitingBefore) TerminalClock::Advance(50);
        }
        worker.join();
        return nResult;
    }

    struct Request {
        long nTimeMs;
        std::string text;
    };
    // Requests of the power, stack and SD-host drivers, in order, with their times.
    std::vector<Request> Requests()
    {
        std::vector<Request> requests;
        std::istringstream log(TerminalCommand("log"));
        for (std::string line; std::getline(log, line);) {
            const size_t nSpace = line.find(' ');
            const std::string text = line.substr(nSpace + 1);
            if (text.rfind("SDH2: ioctl", 0) == 0) continue;  // the "power D0" line says it better
            requests.push_back({std::stol(line.substr(0, nSpace)), text});
        }
        return requests;
    }

    std::unique_ptr<CDevCtlLibrary> m_devctl;
};
}

TEST_F(PowerTest, BatteryThresholdsAtTheirBoundaries)
{
    const struct { int nId, nMillivolts, nCanOpen, nNeedClose; } cases[] = {
        {3, 3680, 0, 0}, {3, 3681, 1, 0}, {3, 3650, 0, 1}, {3, 3651, 0, 0},
        {10, 3850, 0, 0}, {10, 3851, 1, 0}, {10, 3700, 0, 1}, {2, 3751, 1, 0},
        {9, 3700, 0, 0}, {9, 3620, 0, 1}, {0, 3900, 0, 0}, {11, 3000, 0, 0},
    };
    for (const auto& c : cases) {
        TerminalSet("battery.voltage", c.nMillivolts);
        EXPECT_EQ(m_devctl->Call<int>("PW_CanOpenModulePower", c.nId), c.nCanOpen) << c.nId << " at " << c.nMillivolts;
        EXPECT_EQ(m_devctl->Call<int>("PW_CanTurnModulePowerOn", c.nId), c.nCanOpen);
        EXPECT_EQ(m_devctl->Call<int>("PW_NeedCloseModulePower", c.nId), c.nNeedClose) << c.nId << " at " << c.nMillivolts;
    }
    // On the backup battery nothing may open and everything must close.
    TerminalSet("battery.voltage", 3900);
    EXPECT_EQ(m_devctl->Call<int>("PW_SwitchBattery", 1), 1);
    EXPECT_EQ(m_devctl->Call<int>("PW_IsBackupBatteryOn"), 1);
    EXPECT_EQ(m_devctl->Call<int>("PW_NeedCloseModulePower", 0), 1);
    EXPECT_EQ(m_devctl->Call<int>("PW_CanOpenModulePower", 10), 0);
}

TEST_F(PowerTest, BatteryReadings)
{
    TerminalSet("battery.percent", 42);
    TerminalSet("battery.voltage", 3712);
    TerminalSet("battery.charging", 1);
    TerminalSet("battery.backup-voltage", 3100);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetPowerPercent"), 42);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetPowerVoltage"), 3712);
    EXPECT_EQ(m_devctl->Call<int>("PW_IsBatteryCharging"), 1);
    EXPECT_EQ(m_devctl->Call<int>("PW_IsDoubleBattery"), 1);
    EXPECT_EQ(m_devctl->Call<int>("PW_OpenSymbolBarcode"), 0);
}

TEST_F(PowerTest, WifiOnAndOffSequencesWithTheirPauses)
{
    EXPECT_EQ(RunAdvancing([&] { return m_devctl->Call<int>("PW_OpenWirelessPower", 3, 1); }), 1);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "PWI1: ioctl 0xB in=1 out=0 data=00");
    EXPECT_EQ(requests[1].text, "SDH2: power D0");
    // The clock runs on while the caller gets from one request to its wait,
    // and more so on a loaded machine: the bound only tells one pause of six
    // seconds from a longer sequence.
    EXPECT_GE(requests[1].nTimeMs - requests[0].nTimeMs, 6000);
    EXPECT_LT(requests[1].nTimeMs - requests[0].nTimeMs, 9000);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetWirelessPowerState", 3), 1);

    TerminalClearLog();
    EXPECT_EQ(RunAdvancing([&] { return m_devctl->Call<int>("PW_TurnOnWirelessModule", 3, 0); }), 1);
    requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "SDH2: power D4");
    EXPECT_EQ(requests[1].text, "PWI1: ioctl 0xB in=0 out=0");
    EXPECT_GE(requests[1].nTimeMs - requests[0].nTimeMs, 1000);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetWirelessPowerState", 3), 0);
}

TEST_F(PowerTest, WifiOnModelFiveSendsNoSdHostRequest)
{
    m_devctl.reset();  // unloaded, so the next load reads the model afresh
    TerminalSet("model", "QK3C");
    CDevCtlLibrary model5;
    TerminalClearLog();
    EXPECT_EQ(RunAdvancing([&] { return model5.Call<int>("PW_OpenWirelessPower", 3, 1); }), 1);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "PWI1: ioctl 0xB in=1 out=0 data=00");
}

TEST_F(PowerTest, GpsOnWithBluetoothOnSwitchesBluetoothOffFirst)
{
    ASSERT_EQ(RunAdvancing([&] { return m_devctl->Call<int>("PW_OpenWirelessPower", 4, 1); }), 1);
    EXPECT_EQ(TerminalGetLong("bt.stack"), 1);
    TerminalClearLog();
    ASSERT_EQ(RunAdvancing([&] { return m_devctl->Call<int>("PW_OpenWirelessPower", 1, 1); }), 1);
    const auto requests = Requests();
    std::vector<std::string> texts;
    for (const auto& r : requests) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "PWI1: ioctl 0xE in=0 out=1",                           // is Bluetooth on?
                         "BTD0: ioctl 0x1040008 in=10 out=0 data=63006100720064000000",  // stack stopped
                         "PWI1: ioctl 0xD in=0 out=0",                           // then its power
                         "PWI1: ioctl 0xC in=1 out=0 data=00",                   // then GPS on
                     }));
    MODULE_POWER_STATE state{};
    ASSERT_EQ(m_devctl->Call<int>("PW_GetModulePowerState", &state), 1);
    EXPECT_EQ(state.gps, 1);
    EXPECT_EQ(state.bluetooth, 0);
}

TEST_F(PowerTest, OtherIdsAndAMissingDriver)
{
    EXPECT_EQ(m_devctl->Call<int>("PW_OpenWirelessPower", 5, 1), 0);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetWirelessPowerState", 5), -1);
    EXPECT_TRUE(Requests().empty());
    TerminalCommand("driver PWI1 vanish");
    EXPECT_EQ(m_devctl->Call<int>("PW_OpenWirelessPower", 2, 1), 0);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetWirelessPowerState", 1), -1);
    EXPECT_EQ(m_devctl->Call<int>("PW_OpenBackLight", 1), 0);
    // A driver that refuses its requests is a failure too, not "everything off".
    TerminalCommand("driver PWI1 fail");
    MODULE_POWER_STATE state{1, 1, 1, 1};
    EXPECT_EQ(m_devctl->Call<int>("PW_GetModulePowerState", &state), 0);
    EXPECT_EQ(m_devctl->Call<int>("PW_GetModulePowerState", static_cast<MODULE_POWER_STATE*>(nullptr)), 0);
    // The lock was released on every path: another process can take it at once.
    HANDLE hMutex = CreateMutex(nullptr, FALSE, L"POWER_COM_MUTEX");
    EXPECT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}

TEST_F(PowerTest, ConcurrentRequestTimesOutHonestlyWhileWifiHoldsTheLock)
{
    // Another process switches Wi-Fi on and holds the lock for six seconds.
    const pid_t child = fork();
    if (child == 0) {
        CDevCtlLibrary other;
        _exit(other.Call<int>("PW_OpenWirelessPower", 3, 1) == 1 ? 0 : 1);
    }
    // Wait until the other process holds the lock.
    HANDLE hMutex = CreateMutex(nullptr, FALSE, L"POWER_COM_MUTEX");
    for (int i = 0; i < 6000; ++i) {
        if (WaitForSingleObject(hMutex, 0) == WAIT_TIMEOUT) break;
        ReleaseMutex(hMutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This process's request waits 5000 ms and fails; nothing of it reaches the driver.
    const int nResult = RunAdvancing([&] { return m_devctl->Call<int>("PW_OpenWirelessPower", 2, 1); });
    EXPECT_EQ(nResult, 0);
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        TerminalClock::Advance(50);
    }
    MODULE_POWER_STATE state{};
    ASSERT_EQ(m_devctl->Call<int>("PW_GetModulePowerState", &state), 1);
    EXPECT_EQ(state.wifi, 1);
    EXPECT_EQ(state.gprs, 0);
    CloseHandle(hMutex);
}
