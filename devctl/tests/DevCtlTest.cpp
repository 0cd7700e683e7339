/*
 * Tests libDevCtl.so's model identification, version strings, screen angles, vibrator, USB mode
 * and Winsock lifetime on a simulated terminal. Each test sets terminal values, MainMenu.ini or
 * the registry first and then loads the library, because the model is read once at load. The
 * fixture writes the CamerasVersion key and counts identity requests in the SNX1 driver log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "UtilBase.h"
#include "../../platform/services/utilbase/UtilBaseTesting.h"
#include "bluetooth/Bluetooth.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace fs = std::filesystem;

namespace {
class DevCtlTest : public TerminalTest
{
protected:
    void SetCamerasVersion(const char* pszValue)
    {
        // Rewrites the whole file with a single [BASE] section, CRLF line ends.
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=" << pszValue << "\r\n";
    }
    int IdentityRequests()
    {
        int n = 0;
        // Each driver log line containing "ioctl 0x1 " counts as one identity request.
        for (const auto& line : TerminalLog("SNX1"))
            if (line.find("ioctl 0x1 ") != std::string::npos) ++n;
        return n;
    }
};
}

TEST_F(DevCtlTest, ModelFromIdentityIsCachedAtLoad)
{
    TerminalSet("model", "QK3C");
    fs::remove(Host("Windows/MainMenu.ini"));
    CDevCtlLibrary devctl;
    EXPECT_EQ(devctl.Call<int>("DEV_GetModel"), 5);
    EXPECT_EQ(devctl.Call<int>("DEV_GetModel"), 5);
    // Two DEV_GetModel calls cost one request in total.
    EXPECT_EQ(IdentityRequests(), 1);  // read once, when the library loaded
    int nMask = 0;
    devctl.Call<int>("DEV_GetModulesInfo", &nMask);
    EXPECT_EQ(nMask, 0xF1B);
    // A null mask pointer returns 0.
    EXPECT_EQ(devctl.Call<int>("DEV_GetModulesInfo", static_cast<int*>(nullptr)), 0);
}

TEST_F(DevCtlTest, ModelLookupTable)
{
    // The identity decides when it is known. For "ZZZZ" or "none" the CamerasVersion key decides,
    // and an empty key falls back to 1. Keys are matched case-sensitively: "sentravo3" gives 0 and
    // one message box per ask.
    const struct { const char* pszIdentity; const char* pszKey; int nCode; int nBoxes; } cases[] = {
        {"QK2D", "", 1, 0},           {"QK2W", "", 2, 0},
        {"RWVV", "", 20, 0},          {"P52A", "", 15, 0},
        {"KT6K", "", 30, 0},          {"ZZZZ", "SENTRAVO221", 15, 0},
        {"none", "KESTRANE", 10, 0},  {"none", "SENTRAVO2WET", 2, 0},
        {"ZZZZ", "", 1, 0},           {"none", "sentravo3", 0, 1},  // case matters: the box, and 0
        {"none", "GREYFINVV", 20, 0}, {"none", "KT6000", 30, 0},
    };
    for (const auto& c : cases) {
        TerminalSet("model", c.pszIdentity);
        SetCamerasVersion(c.pszKey);
        UtilBaseRecordedBoxes();
        CDevCtlLibrary devctl;
        EXPECT_EQ(devctl.Call<int>("DEV_GetModel"), c.nCode) << c.pszIdentity << " " << c.pszKey;
        const auto boxes = UtilBaseRecordedBoxes();
        // The library's own start-up asked once too.
        EXPECT_EQ(boxes.size(), size_t(c.nBoxes * 2)) << c.pszKey;
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, L"unknown camera version");
        }
    }
}

TEST_F(DevCtlTest, NoIdentityAndNoKeyAnswersOneWithAnEmptyCache)
{
    TerminalSet("model", "none");
    fs::remove(Host("Windows/MainMenu.ini"));
    CDevCtlLibrary devctl;
    EXPECT_EQ(devctl.Call<int>("DEV_GetModel"), 1);
    // The mask starts at -1 so the test can see it overwritten with 0.
    int nMask = -1;
    devctl.Call<int>("DEV_GetModulesInfo", &nMask);
    EXPECT_EQ(nMask, 0);
}

TEST_F(DevCtlTest, SoftwareVersionSlots)
{
    TerminalSet("model", "QK2D");
    TerminalSet("hwversion", "H2.1");
    const WCHAR szBuild[] = L"Build 5.0.1";
    REG_SetValue(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", L"SystemBuilt", REG_SZ,
                 reinterpret_cast<const BYTE*>(szBuild), sizeof szBuild);
    CDevCtlLibrary devctl;
    DEV_SOFTWARE_VERSION version{};
    // Pre-filled so the test can see that a missing "Version" leaves this slot untouched.
    wcscpy(version.szApplication, L"left alone");
    devctl.Call<void>("DEV_GetSoftwareVersion", &version);
    EXPECT_STREQ(version.szHardware, L"H2.1");
    EXPECT_STREQ(version.szSystem, L"Build 5.0.1");
    EXPECT_STREQ(version.szApplication, L"left alone");  // "Version" is missing: the slot is untouched
    // A null structure pointer must be accepted without a crash.
    devctl.Call<void>("DEV_GetSoftwareVersion", static_cast<DEV_SOFTWARE_VERSION*>(nullptr));
}

TEST_F(DevCtlTest, ScreenAnglesVibratorAndUsbMode)
{
    const struct { const char* pszAngle; int nNarrow, nWide; } cases[] = {
        {"90", 1, 4}, {"270", 4, 0}, {"45", 4, 0}, {"0", 0, 4}, {"180", 2, 4}, {nullptr, 4, 0}};
    TerminalSet("model", "QK2D");
    CDevCtlLibrary devctl;
    for (const auto& c : cases) {
        std::ofstream ini(Host("Windows/MainMenu.ini"));
        ini << "[BASE]\r\n";
        if (c.pszAngle) ini << "ScreenAngle=" << c.pszAngle << "\r\n";
        ini.close();
        EXPECT_EQ(devctl.Call<int>("DISP_GetNarrowScreenAngle"), c.nNarrow) << (c.pszAngle ? c.pszAngle : "missing");
        EXPECT_EQ(devctl.Call<int>("DISP_GetWideScreenAngle"), c.nWide);
    }
    devctl.Call<void>("DISP_RotateScreen", 4);
    // Rotating to 4 sets the current angle that DISP_GetCurrScreenAngle reports.
    EXPECT_EQ(devctl.Call<int>("DISP_GetCurrScreenAngle"), 4);
    // Both vibrator calls return 1 and drive terminal value "led.1".
    EXPECT_EQ(devctl.Call<int>("VIBRA_Start"), 1);
    EXPECT_EQ(TerminalGetLong("led.1"), 1);
    EXPECT_EQ(devctl.Call<int>("VIBRA_Stop"), 1);
    EXPECT_EQ(TerminalGetLong("led.1"), 0);
    // Model 1: no USB network mode, and the power driver is not asked.
    TerminalClearLog();
    // The flag is set so that a 0 result comes from the model check and not from the flags; the
    // empty PWI1 log proves the driver was never asked.
    TerminalSet("power.flags", 0x10);
    EXPECT_EQ(devctl.Call<int>("USB_IsInLANMode"), 0);
    EXPECT_TRUE(TerminalLog("PWI1").empty());
}

TEST_F(DevCtlTest, UsbNetworkModeOnModelFive)
{
    TerminalSet("model", "QK3C");
    TerminalSet("power.flags", 0x10);
    CDevCtlLibrary devctl;
    // On model 5 flag 0x10 reports LAN mode; with the power driver gone the answer is 0.
    EXPECT_EQ(devctl.Call<int>("USB_IsInLANMode"), 1);
    TerminalCommand("driver PWI1 vanish");
    EXPECT_EQ(devctl.Call<int>("USB_IsInLANMode"), 0);
}

TEST_F(DevCtlTest, WinsockIsStartedForAsLongAsTheLibraryIsLoaded)
{
    // WSACleanup is repeated until it fails, undoing every earlier WSAStartup in this process.
    while (WSACleanup() == 0) {
    }  // whatever earlier tests of this process left started
    auto socketOpens = [] {
        const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
        if (s == INVALID_SOCKET) return false;
        closesocket(s);
        return true;
    };
    // Without the library loaded, socket creation must fail.
    ASSERT_FALSE(socketOpens());
    {
        CDevCtlLibrary devctl;
        EXPECT_TRUE(socketOpens());
    }
    EXPECT_FALSE(socketOpens());
    // After the library unloads, Winsock is no longer started, with the error WSANOTINITIALISED.
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}
