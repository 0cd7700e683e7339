/*
 * Checks the link-keeping exports of the device library against a simulated terminal: starting,
 * stopping and querying the connection management service behind the DMS1 driver. Each test gets a
 * fresh library only after the fixture is set up and the terminal log is cleared, so the logged
 * ioctl requests belong to that test alone. Starting is checked three ways: through the driver
 * request, a terminal setting, and the service entry in the registry, which small helpers read
 * back and change. Several exports are called under both their GPRS_ and MTC_ names and are
 * expected to give the same results.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "UtilBase.h"
#include "core/Registry.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
const WCHAR SERVICE_KEY[] = L"\\Services\\DevWatch";

// Reads one REG_DWORD value of the service entry, so the tests can compare it with the numbers the
// start export writes.
DWORD NumberOf(const WCHAR* pszName)
{
    DWORD dw = 0xDEADBEEF;
    REG_GetValue(HKEY_LOCAL_MACHINE, SERVICE_KEY, pszName, reinterpret_cast<BYTE*>(&dw), sizeof dw);
    return dw;
}

std::wstring TextOf(const WCHAR* pszName)
{
    WCHAR sz[64] = {};
    // The size passed is one WCHAR short of the 64-character buffer. The last character therefore
    // stays zero, and the returned string is terminated even when the stored text fills all 63
    // places.
    REG_GetValue(HKEY_LOCAL_MACHINE, SERVICE_KEY, pszName, reinterpret_cast<BYTE*>(sz), sizeof sz - sizeof(WCHAR));
    return sz;
}

void SetNumber(const WCHAR* pszName, DWORD dw)
{
    REG_SetValue(HKEY_LOCAL_MACHINE, SERVICE_KEY, pszName, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw);
}

class LinkKeepingTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        m_devctl = std::make_unique<CDevCtlLibrary>();
        // Clearing the log after the library is created keeps any requests made while it loads out
        // of the tests' log checks.
        TerminalClearLog();
    }
    void TearDown() override
    {
        // The library is released before the fixture's own teardown runs, while the simulated
        // terminal still exists.
        m_devctl.reset();
        TerminalTest::TearDown();
    }
    std::unique_ptr<CDevCtlLibrary> m_devctl;
};
}

TEST_F(LinkKeepingTest, StartingWritesTheServiceEntryOnlyWhenItHasNoDll)
{
    EXPECT_EQ(m_devctl->Call<int>("GPRS_StartConnMgtSvc"), 1);
    // Starting sends one ioctl 0x1 to DMS1 with no input or output data, and turns the terminal's
    // gprs.keeping setting on.
    EXPECT_EQ(TerminalLog("DMS1"), std::vector<std::string>{"DMS1: ioctl 0x1 in=0 out=0"});
    EXPECT_EQ(TerminalGetLong("gprs.keeping"), 1);
    const struct { const WCHAR* pszName; DWORD dwValue; } numbers[] = {
        {L"Order", 8}, {L"Keep", 1}, {L"Index", 1}, {L"IsEnabled", 1}, {L"UserProcGroup", 2}, {L"Flags", 16}};
    for (const auto& n : numbers) EXPECT_EQ(NumberOf(n.pszName), n.dwValue) << n.pszName;
    EXPECT_EQ(TextOf(L"Prefix"), L"DMS");
    EXPECT_EQ(TextOf(L"FriendlyName"), L"DeviceManagementService");
    EXPECT_EQ(TextOf(L"Dll"), L"DevWatch.Dll");

    // An entry with its "Dll" is left as it is, whatever else it holds.
    SetNumber(L"Order", 9);
    EXPECT_EQ(m_devctl->Call<int>("MTC_StartConnMgtSvc"), 1);
    // Order staying at 9 rather than going back to 8 shows that the existing entry was not
    // rewritten.
    EXPECT_EQ(NumberOf(L"Order"), 9u);

    // Without the service the entry is still written, and the start fails.
    TerminalCommand("driver DMS1 vanish");
    SetNumber(L"Order", 3);
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, SERVICE_KEY, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    // Removing Dll makes the entry count as missing again, so the next start rewrites it.
    RegDeleteValue(hKey, L"Dll");
    RegCloseKey(hKey);
    EXPECT_EQ(m_devctl->Call<int>("GPRS_StartConnMgtSvc"), 0);
    // Order going from 3 back to 8 shows the entry was rewritten, even though the start itself
    // returned 0.
    EXPECT_EQ(NumberOf(L"Order"), 8u);
    EXPECT_EQ(TextOf(L"Dll"), L"DevWatch.Dll");
}

TEST_F(LinkKeepingTest, StoppingSendsTheHangUpAndPowerOffBytes)
{
    // Each flag is sent as one byte, hang-up first and power-off second, and any nonzero value
    // becomes 1. For example, {5, -1} gives the data 0101.
    const struct { int bHangUp, bPowerOff; const char* pszRequest; } cases[] = {
        {1, 0, "DMS1: ioctl 0x2 in=2 out=0 data=0100"},
        {0, 0, "DMS1: ioctl 0x2 in=2 out=0 data=0000"},
        {5, -1, "DMS1: ioctl 0x2 in=2 out=0 data=0101"},
    };
    for (const auto& c : cases) {
        TerminalClearLog();
        EXPECT_EQ(m_devctl->Call<int>("GPRS_StopConnMgtSvc", c.bHangUp, c.bPowerOff), 1);
        EXPECT_EQ(TerminalLog("DMS1"), std::vector<std::string>{c.pszRequest});
    }
    // The MTC_ name reaches the same terminal state, which shows in the gprs.hangup and
    // gprs.poweroff settings.
    EXPECT_EQ(m_devctl->Call<int>("MTC_StopConnMgtSvc", 1, 0), 1);
    EXPECT_EQ(TerminalGetLong("gprs.hangup"), 1);
    EXPECT_EQ(TerminalGetLong("gprs.poweroff"), 0);
}

TEST_F(LinkKeepingTest, StateQueriesAndAnUnreachableService)
{
    EXPECT_EQ(m_devctl->Call<int>("GPRS_IsConnMgtSvcStarted"), 0);  // loaded, keeping off
    m_devctl->Call<int>("GPRS_StartConnMgtSvc");
    // The state query reports the terminal's gprs.keep-state value, here 11, and a nonzero state
    // makes the started query return 1.
    TerminalSet("gprs.keep-state", 11);
    EXPECT_EQ(m_devctl->Call<int>("GPRS_IsConnMgtSvcStarted"), 1);
    EXPECT_EQ(m_devctl->Call<int>("MTC_IsConnMgtSvcStarted"), 1);
    EXPECT_EQ(m_devctl->Call<int>("GPRS_GetConnMgtState"), 11);
    EXPECT_EQ(m_devctl->Call<int>("MTC_GetConnMgtState"), 11);

    // Passing 0 pauses the terminal's time adjustment and passing 1 resumes it; both calls return
    // 1.
    EXPECT_EQ(m_devctl->Call<int>("GPRS_EnableAdjustTime", 0), 1);
    EXPECT_EQ(TerminalGetLong("gprs.time-paused"), 1);
    EXPECT_EQ(m_devctl->Call<int>("GPRS_EnableAdjustTime", 1), 1);
    EXPECT_EQ(TerminalGetLong("gprs.time-paused"), 0);

    // A driver that fails its requests and one that has vanished are treated alike. The state
    // query gives 255 and each of the other exports called here gives 0.
    for (const char* pszMode : {"fail", "vanish"}) {
        TerminalCommand(std::string("driver DMS1 ") + pszMode);
        EXPECT_EQ(m_devctl->Call<int>("GPRS_GetConnMgtState"), 255) << pszMode;
        EXPECT_EQ(m_devctl->Call<int>("GPRS_IsConnMgtSvcStarted"), 0) << pszMode;
        EXPECT_EQ(m_devctl->Call<int>("GPRS_StartConnMgtSvc"), 0) << pszMode;
        EXPECT_EQ(m_devctl->Call<int>("GPRS_StopConnMgtSvc", 1, 1), 0) << pszMode;
        EXPECT_EQ(m_devctl->Call<int>("GPRS_EnableAdjustTime", 1), 0) << pszMode;
    }
}
