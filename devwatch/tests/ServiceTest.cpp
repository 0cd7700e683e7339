// The service as the services manager runs it: loaded afresh on a fresh
// terminal, its monitors started and stopped, its control codes answered,
// and link keeping acting on the simulated modem through DevCtl.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "DevWatch.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Notify.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"
#include "core/testing/RetailLog.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"
#include "ui/UiTesting.h"

namespace {
void SetBaseKey(const WCHAR* pszKey, bool bValue)
{
    CIniFile ini(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
    ini.SetBool(L"BASE", pszKey, bValue);
    ASSERT_TRUE(ini.Save());
}

class ServiceTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        m_pLibrary = dlopen((std::string(TVR_BIN_DIR) + "/libDevWatch.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pLibrary, nullptr) << dlerror();
        m_pfnInit = Bind<decltype(&DMS_Init)>("DMS_Init");
        m_pfnDeinit = Bind<decltype(&DMS_Deinit)>("DMS_Deinit");
        m_pfnIoControl = Bind<decltype(&DMS_IOControl)>("DMS_IOControl");
    }
    void TearDown() override
    {
        if (m_bRunning) Stop();
        if (m_pLibrary) dlclose(m_pLibrary);
        TerminalTest::TearDown();
    }
    template <typename F>
    F Bind(const char* pszName)
    {
        void* p = dlsym(m_pLibrary, pszName);
        EXPECT_NE(p, nullptr) << pszName;
        return reinterpret_cast<F>(p);
    }
    void Start()
    {
        ASSERT_EQ(m_pfnInit(0), 1u);
        m_bRunning = true;
    }
    // A worker may be inside a DevCtl call that waits on the terminal's
    // clock (a phone module that does not answer), so the clock keeps moving
    // while the service stops.
    BOOL Stop()
    {
        std::atomic<int> nResult{-1};
        std::thread stopper([&] { nResult = m_pfnDeinit(1); });
        while (nResult < 0) {
            TerminalClock::Advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stopper.join();
        m_bRunning = false;
        return nResult;
    }
    BOOL Control(DWORD dwCode, std::initializer_list<BYTE> input, BYTE* pOutput = nullptr, DWORD cbOutput = 0,
                 DWORD* pcbActual = nullptr)
    {
        std::vector<BYTE> bytes(input);
        return m_pfnIoControl(1, dwCode, bytes.empty() ? nullptr : bytes.data(), DWORD(bytes.size()), pOutput,
                              cbOutput, pcbActual);
    }
    BYTE KeepState()
    {
        BYTE state = 0xA5;
        EXPECT_TRUE(Control(DMS_IOCTL_KEEP_STATE, {}, &state, 1));
        return state;
    }
    // Advances the virtual clock a second at a time until the condition holds
    // or dwLimitMs have passed (the monitors run on their own threads, so
    // each step gets a moment of real time to act).
    bool AdvanceUntil(const std::function<bool()>& done, DWORD dwLimitMs = 60'000)
    {
        for (DWORD dwElapsed = 0; dwElapsed < dwLimitMs; dwElapsed += 1000) {
            for (int i = 0; i < 20; ++i) {
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            TerminalClock::Advance(1000);
        }
        // The time allowed has passed: what is due now may still take a
        // loaded machine a while in real time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void* m_pLibrary = nullptr;
    decltype(&DMS_Init) m_pfnInit = nullptr;
    decltype(&DMS_Deinit) m_pfnDeinit = nullptr;
    decltype(&DMS_IOControl) m_pfnIoControl = nullptr;
    bool m_bRunning = false;
};
}

TEST_F(ServiceTest, StreamCallsOtherThanControlAreRefused)
{
    EXPECT_EQ(Bind<decltype(&DMS_Open)>("DMS_Open")(1, 0, 0), 1u);
    EXPECT_EQ(Bind<decltype(&DMS_Close)>("DMS_Close")(1), 1);
    BYTE buffer[4] = {};
    EXPECT_EQ(Bind<decltype(&DMS_Read)>("DMS_Read")(1, buffer, 4), DWORD(-1));
    EXPECT_EQ(Bind<decltype(&DMS_Write)>("DMS_Write")(1, buffer, 4), DWORD(-1));
    EXPECT_EQ(Bind<decltype(&DMS_Seek)>("DMS_Seek")(1, 0, 0), DWORD(-1));
}

TEST_F(ServiceTest, ControlCodesCheckTheirBuffers)
{
    BYTE out = 0xA5;
    DWORD cbActual = 0xDEAD;
    EXPECT_FALSE(Control(DMS_IOCTL_IS_KEEPING, {}, &out, 0, &cbActual));
    EXPECT_FALSE(Control(DMS_IOCTL_KEEP_STATE, {}, &out, 0, &cbActual));
    EXPECT_FALSE(Control(DMS_IOCTL_KEEP_STATE, {}, nullptr, 1, &cbActual));
    EXPECT_EQ(out, 0xA5);
    EXPECT_EQ(cbActual, 0xDEADu);
    EXPECT_FALSE(Control(DMS_IOCTL_PAUSE_NETWORK_TIME, {}));
    EXPECT_FALSE(Control(6, {1}, &out, 1));
    EXPECT_FALSE(Control(0, {}, &out, 1));

    EXPECT_TRUE(Control(DMS_IOCTL_IS_KEEPING, {}, &out, 1, &cbActual));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(cbActual, 1u);
    EXPECT_TRUE(Control(DMS_IOCTL_START_KEEPING, {}));
    EXPECT_TRUE(Control(DMS_IOCTL_IS_KEEPING, {}, &out, 1));
    EXPECT_EQ(out, 1);
    cbActual = 0xDEAD;
    EXPECT_TRUE(Control(DMS_IOCTL_STOP_KEEPING, {}, nullptr, 0, &cbActual));
    EXPECT_EQ(cbActual, 0u);
    EXPECT_TRUE(Control(DMS_IOCTL_IS_KEEPING, {}, &out, 1));
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(Control(DMS_IOCTL_PAUSE_NETWORK_TIME, {1}));
    EXPECT_NE(RetailLog().find("DMS_IOControl : IOCTL_ENABLE_GET_GPRS_TIME"), std::string::npos);
}

TEST_F(ServiceTest, LoadingCleansUpPiledUpNotificationsOnce)
{
    for (LONG nEvent = 1; nEvent <= 9; ++nEvent) ASSERT_TRUE(CeRunAppAtEvent(L"repllog.exe", nEvent));
    ASSERT_TRUE(CeRunAppAtEvent(L"sync.exe", NOTIFICATION_EVENT_TIME_CHANGE));
    ASSERT_TRUE(CeRunAppAtEvent(L"sync.exe", NOTIFICATION_EVENT_WAKEUP));
    ASSERT_TRUE(CeRunAppAtEvent(L"repllog.exe", NOTIFICATION_EVENT_TZ_CHANGE));
    auto count = [] {
        DWORD nCount = 0;
        CeGetUserNotificationHandles(nullptr, 0, &nCount);
        return nCount;
    };
    ASSERT_EQ(count(), 12u);
    // The clean-up pauses on the terminal's clock between its two steps.
    std::atomic<int> nResult{-1};
    std::thread starter([&] { nResult = int(m_pfnInit(0)); });
    while (nResult < 0) {
        TerminalClock::Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    starter.join();
    m_bRunning = true;
    EXPECT_EQ(nResult, 1);
    // Only the other program's two and the cable event's one are left.
    EXPECT_EQ(count(), 3u);
    const std::string log = RetailLog();
    EXPECT_NE(log.find("CeGetUserNotificationHandles = 12"), std::string::npos);
    EXPECT_NE(log.find("CeGetUserNotificationHandles = 3"), std::string::npos);

    // A second start in the same load leaves them alone.
    EXPECT_EQ(Stop(), 1);
    for (LONG nEvent = 1; nEvent <= 9; ++nEvent) ASSERT_TRUE(CeRunAppAtEvent(L"repllog.exe", nEvent));
    Start();
    EXPECT_EQ(count(), 11u);
}

TEST_F(ServiceTest, StopsEveryMonitorItStarted)
{
    // The platform's cable and power-key events exist: those monitors run too.
    HANDLE hOpen = CreateEvent(nullptr, FALSE, FALSE, L"OPENPCOTGEVENT");
    HANDLE hClose = CreateEvent(nullptr, FALSE, FALSE, L"CLOSEPCOTGEVENT");
    HANDLE hKey = CreateEvent(nullptr, FALSE, FALSE, L"ShutdownNotifyEvent");
    SetBaseKey(L"USBLock", true);
    Start();
    ASSERT_TRUE(SetEvent(hOpen));
    EXPECT_TRUE(AdvanceUntil([] { return RetailLog().find("usbDiskMgt...............WAIT_TIMEOUT") != std::string::npos; }));
    EXPECT_NE(RetailLog().find("usbDiskMgt...............OpenPCOTGEvent"), std::string::npos);
    EXPECT_TRUE(AdvanceUntil([] { return UiFindTopLevel(L"USB") != nullptr; }, 0)) << "the cable dialog";
    ASSERT_TRUE(SetEvent(hClose));
    EXPECT_TRUE(AdvanceUntil([] { return UiFindTopLevel(L"USB") == nullptr; }, 3'000)) << "closed 800 ms after the pull";
    ASSERT_TRUE(SetEvent(hOpen));  // plugged again: the dialog is still up when the service stops
    EXPECT_TRUE(AdvanceUntil([] { return UiFindTopLevel(L"USB") != nullptr; }, 3'000));

    EXPECT_EQ(Stop(), 1);
    EXPECT_EQ(UiFindTopLevel(L"USB"), nullptr);
    const std::string log = RetailLog();
    EXPECT_NE(log.find("UsbDisk_Thread...............Quit"), std::string::npos);
    EXPECT_NE(log.find("Shutdwon_Thread...............Quit"), std::string::npos);
    EXPECT_NE(log.find("PlaySound: played alias:SystemQuestion"), std::string::npos) << "the plug's sound";
    EXPECT_NE(log.find("DMS_Deinit...............End"), std::string::npos);
    // Every worker has ended: its events are gone with the service's handles.
    for (const WCHAR* pszName : {L"BatteryMgtThreadQuitEvent", L"GprsConnMgtThreadQuitEvent",
                                 L"usbDiskMgtThreadQuitEvent", L"ShutdownMgtThreadQuitEvent"}) {
        EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, pszName), nullptr);
    }
    CloseHandle(hOpen);
    CloseHandle(hClose);
    CloseHandle(hKey);
}

TEST_F(ServiceTest, CablePluggedAndPulledWithinTheQuietTimeShowsNothing)
{
    HANDLE hOpen = CreateEvent(nullptr, FALSE, FALSE, L"OPENPCOTGEVENT");
    HANDLE hClose = CreateEvent(nullptr, FALSE, FALSE, L"CLOSEPCOTGEVENT");
    SetBaseKey(L"USBLock", true);
    Start();
    auto logged = [](const char* pszLine) { return RetailLog().find(pszLine) != std::string::npos; };
    // Both signalled before the worker looks: it takes them in turn, with no
    // quiet time between.
    ASSERT_TRUE(SetEvent(hOpen));
    ASSERT_TRUE(SetEvent(hClose));
    ASSERT_TRUE(AdvanceUntil([&] { return logged("ClosePCOTGEvent"); }, 0));
    EXPECT_TRUE(logged("OpenPCOTGEvent"));
    EXPECT_TRUE(AdvanceUntil([&] { return logged("usbDiskMgt...............WAIT_TIMEOUT"); }, 3'000));
    EXPECT_EQ(UiFindTopLevel(L"USB"), nullptr);
    EXPECT_FALSE(logged("PlaySound"));
    CloseHandle(hOpen);
    CloseHandle(hClose);
}

TEST_F(ServiceTest, WithoutHasRtcTheClockMonitorNeverRuns)
{
    SetBaseKey(L"HasRTC", false);
    Start();
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, L"RtcMgtThreadEvent"), nullptr);
    HANDLE hBattery = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"BatteryMgtThreadEvent");
    EXPECT_NE(hBattery, nullptr);
    CloseHandle(hBattery);
}

TEST_F(ServiceTest, KeepingTakesThePoweredModemAndStopsByTheTwoBytes)
{
    const struct { std::initializer_list<BYTE> stop; long nFlagsAfter; } cases[] = {
        {{1}, 0x00},     // fewer than two bytes: hang up and power off
        {{1, 0}, 0x08},  // hang up only: the modem stays powered
    };
    Start();
    for (const auto& c : cases) {
        ASSERT_TRUE(TerminalSet("power.flags", 0x08));  // the GPRS modem is on
        ASSERT_TRUE(Control(DMS_IOCTL_START_KEEPING, {}));
        ASSERT_TRUE(AdvanceUntil([&] { return KeepState() == 7; })) << int(KeepState());
        ASSERT_TRUE(Control(DMS_IOCTL_STOP_KEEPING, c.stop));
        ASSERT_TRUE(AdvanceUntil([&] { return KeepState() == 0; }));
        EXPECT_EQ(TerminalGetLong("power.flags"), c.nFlagsAfter) << c.stop.size() << " stop bytes";
    }
}

TEST_F(ServiceTest, PowerKeyShowsTheShutdownDialogOnceAndStopClosesIt)
{
    HANDLE hKey = CreateEvent(nullptr, FALSE, FALSE, L"ShutdownNotifyEvent");
    Start();
    auto countDialogs = [] {
        int n = 0;
        for (HWND hWnd : UiTopLevelWindows()) {
            WCHAR szCaption[32] = {};
            GetWindowText(hWnd, szCaption, 32);
            if (std::wstring(szCaption) == L"Shutdown" && IsWindowVisible(hWnd)) ++n;
        }
        return n;
    };
    auto keyEvents = [] {
        const std::string log = RetailLog();
        size_t n = 0;
        for (size_t at = log.find("ShutKeyEvent"); at != std::string::npos; at = log.find("ShutKeyEvent", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(SetEvent(hKey));  // within 1.5 s of the monitor's start: a bounce
    ASSERT_TRUE(AdvanceUntil([&] { return keyEvents() == 1; }, 0));
    EXPECT_EQ(countDialogs(), 0);

    TerminalClock::Advance(1500);
    ASSERT_TRUE(SetEvent(hKey));
    EXPECT_TRUE(AdvanceUntil([&] { return countDialogs() == 1; }, 0));
    TerminalClock::Advance(1000);
    ASSERT_TRUE(SetEvent(hKey));  // 1 s later, and the dialog is open anyway
    ASSERT_TRUE(AdvanceUntil([&] { return keyEvents() == 3; }, 0));
    EXPECT_EQ(countDialogs(), 1);

    EXPECT_EQ(Stop(), 1);
    EXPECT_EQ(countDialogs(), 0);
    EXPECT_NE(RetailLog().find("Shutdwon_Thread.........g_pShutdwonDlg WM_CLOSE"), std::string::npos);
    CloseHandle(hKey);
}

TEST_F(ServiceTest, VeryLowBatteryShowsTheLargeAlarmUntilTheVoltageRecovers)
{
    Start();
    ASSERT_TRUE(TerminalSet("battery.voltage", 3550));
    EXPECT_TRUE(AdvanceUntil([] { return UiFindTopLevel(L"Battery Low") != nullptr; }, 20'000));
    ASSERT_TRUE(TerminalSet("battery.voltage", 3900));
    EXPECT_TRUE(AdvanceUntil([] { return UiFindTopLevel(L"Battery Low") == nullptr; }, 20'000));
    EXPECT_EQ(UiFindTopLevel(L"Battery"), nullptr);
}

TEST_F(ServiceTest, StoppingTheServiceHangsUpAndPowersOffAKeptModem)
{
    Start();
    ASSERT_TRUE(TerminalSet("power.flags", 0x08));
    ASSERT_TRUE(Control(DMS_IOCTL_START_KEEPING, {}));
    ASSERT_TRUE(AdvanceUntil([&] { return KeepState() == 7; }));
    EXPECT_EQ(Stop(), 1);
    EXPECT_EQ(TerminalGetLong("power.flags"), 0) << "the stored bytes (1, 1 at load) apply at stop";
}
