// The service as the simulated terminal hosts it: registered under
// "\Services\DevWatch", loaded by the terminal's services manager, and
// reached by programs through "DMS1:".
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>

#include "DevWatch.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "core/Registry.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
// Each test runs on a fresh simulated terminal from TerminalTest. The service is loaded and
// unloaded through terminal commands, not called directly.
class HostedServiceTest : public TerminalTest
{
protected:
    void TearDown() override
    {
        // Stopping waits for the monitors, which follow the virtual clock.
        std::atomic<bool> bDone{false};
        std::thread stopper([&] {
            // The unload blocks until the monitors end. It therefore runs on its own thread while
            // this one advances the virtual clock 100 ms for every 2 ms of real time.
            TerminalCommand("service unload");
            bDone = true;
        });
        while (!bDone) {
            TerminalClock::Advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stopper.join();
        // Torn down only after the unload thread has joined, so the terminal outlives the service.
        TerminalTest::TearDown();
    }

    static void Register()
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\Services\\DevWatch", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        // sizeof includes the terminating null, so the stored REG_SZ value carries its terminator.
        const WCHAR szDll[] = L"DevWatch.Dll";
        ASSERT_EQ(RegSetValueEx(hKey, L"Dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(szDll), sizeof szDll),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }

    // One request on a handle opened for it, as DevCtl sends them; -1 when
    // the request failed, else the output byte (0xA5 when none was written).
    static int Request(DWORD dwCode, std::initializer_list<BYTE> input, DWORD cbOutput)
    {
        HANDLE h = CreateFile(L"DMS1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // -2 separates a DMS1: that cannot be opened from a request that was refused.
        if (h == INVALID_HANDLE_VALUE) return -2;
        std::vector<BYTE> in(input);
        // Left unchanged when nothing is written, so the caller can tell "no output" apart from a
        // written value.
        BYTE out = 0xA5;
        // Empty input and a zero output size are passed as null pointers, so a request with
        // cbOutput 0 reaches the service with no buffer at all.
        const BOOL bOk = DeviceIoControl(h, dwCode, in.empty() ? nullptr : in.data(), DWORD(in.size()),
                                         cbOutput ? &out : nullptr, cbOutput, nullptr, nullptr);
        CloseHandle(h);
        return bOk ? out : -1;
    }

    // Checks the condition up to twenty times, 5 ms apart, per virtual second, for up to 60
    // virtual seconds. It then waits up to 30 real seconds without moving the clock, and returns
    // false only if the condition never held.
    static bool AdvanceUntil(const std::function<bool()>& done)
    {
        for (int nSeconds = 0; nSeconds < 60; ++nSeconds) {
            for (int i = 0; i < 20; ++i) {
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            TerminalClock::Advance(1000);
        }
        // What is due by now may still take a loaded machine a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};
}

TEST_F(HostedServiceTest, UnregisteredServiceLeavesTheTerminalsOwnAnswers)
{
    EXPECT_EQ(TerminalCommand("service load"), "error: the service did not load: not registered\n");
    // With no service loaded, the request still succeeds but writes no byte.
    EXPECT_EQ(Request(DMS_IOCTL_START_KEEPING, {}, 0), 0xA5);
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 1) << "answered from the terminal's state";
}

TEST_F(HostedServiceTest, RegisteredServiceAnswersDms1AndKeepsTheLink)
{
    Register();
    ASSERT_EQ(TerminalCommand("service load"), "loaded\n");
    EXPECT_EQ(TerminalCommand("service"), "loaded\n");

    EXPECT_EQ(Request(DMS_IOCTL_IS_KEEPING, {}, 0), -1) << "the service wants an output buffer";
    EXPECT_EQ(Request(DMS_IOCTL_IS_KEEPING, {}, 1), 0);
    EXPECT_EQ(Request(DMS_IOCTL_START_KEEPING, {}, 0), 0xA5);
    EXPECT_EQ(Request(DMS_IOCTL_IS_KEEPING, {}, 1), 1);
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 0) << "the terminal's stand-in was not asked";

    // With the modem on, the service's keeping classifies it at its next turn.
    ASSERT_TRUE(TerminalSet("power.flags", 0x08));
    // The keep state is polled through DMS1: itself until it reaches 7.
    EXPECT_TRUE(AdvanceUntil([] { return Request(DMS_IOCTL_KEEP_STATE, {}, 1) == 7; }));
    // Both stop bytes are set, and the next check waits for the service to clear power.flags.
    EXPECT_EQ(Request(DMS_IOCTL_STOP_KEEPING, {1, 1}, 0), 0xA5);
    EXPECT_TRUE(AdvanceUntil([] { return TerminalGetLong("power.flags") == 0; })) << "the service powered it off";
}

TEST_F(HostedServiceTest, CableAndPowerKeyOfTheTerminalReachTheService)
{
    Register();
    ASSERT_EQ(TerminalCommand("service load"), "loaded\n");
    auto logged = [](const char* pszLine) {
        // The log file is reread on every call, so lines written by the service's threads since
        // the last read are found.
        std::ifstream in(HostStateFolder() / "RetailMsg.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str().find(pszLine) != std::string::npos;
    };
    ASSERT_TRUE(TerminalSet("usb.cable", 1));
    // The cable change reaches the service's cable monitor, which this test sees only through its
    // log line.
    EXPECT_TRUE(AdvanceUntil([&] { return logged("usbDiskMgt...............OpenPCOTGEvent"); }));
    ASSERT_TRUE(TerminalSet("usb.cable", 0));
    EXPECT_TRUE(AdvanceUntil([&] { return logged("usbDiskMgt...............ClosePCOTGEvent"); }));
    // The command must give some answer. The test then waits for the service's thread to log the
    // key.
    EXPECT_NE(TerminalCommand("key power down"), "");
    EXPECT_TRUE(AdvanceUntil([&] { return logged("Shutdwon_Thread...............ShutKeyEvent"); }));
}
