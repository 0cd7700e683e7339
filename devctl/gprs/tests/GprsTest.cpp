/*
 * Tests the library's GPRS dial-entry and connection calls against the simulated phone module,
 * going through exported functions looked up by name. Each test first writes an entry with
 * CreateGprsEntry. It then either reads the entry back as a RASENTRY, a block of settings and
 * stored dial params, or dials it and follows the link through the connection queries until it is
 * hung up. The dialing location is set up and read back straight in the registry, so the test sees
 * what creating an entry rewrote there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "../../tests/DevCtlLibrary.h"
#include "DevCtl.h"
#include "core/Registry.h"
#include "core/testing/WaitUntil.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"
#include "ras/Ras.h"

namespace {
class GprsTest : public TerminalTest
{
protected:
    // Always creates the entry named "GPRS" with the number "*99#", the cmnet APN command and "G"
    // for all three location formats. Only the device, user and password vary, and its result is
    // the library's return code.
    int CreateGprsEntry(const WCHAR* pszDevice = L"SW ATPPP Modem", const WCHAR* pszUser = nullptr,
                        const WCHAR* pszPassword = nullptr)
    {
        return m_devctl.Call<int>("GPRS_CreateDialEntry", L"GPRS", pszDevice, L"*99#", L"+cgdcont=1,\"IP\",\"cmnet\"",
                                  L"G", L"G", L"G", pszUser, pszPassword, static_cast<const WCHAR*>(nullptr));
    }
    // Dials through GPRS_Dial with no window and checks that it returns 0. The handle is returned
    // even if the call failed, so callers check it themselves.
    HRASCONN Dial(const WCHAR* pszEntry, const WCHAR* pszUser = nullptr, const WCHAR* pszPassword = nullptr)
    {
        HRASCONN hConnection = reinterpret_cast<HRASCONN>(0x55);
        const WCHAR* pszNone = nullptr;
        EXPECT_EQ(m_devctl.Call<int>("GPRS_Dial", static_cast<HWND>(nullptr), &hConnection, pszEntry, L"*99#", pszNone,
                                     pszUser, pszPassword, pszNone),
                  0);
        return hConnection;
    }
    // The terminal dials over a real line on a thread of its own.
    static bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done); }
    CDevCtlLibrary m_devctl;
};

// The dialing location 1 as the platform keeps it: eight strings.
void WriteLocation(const std::wstring& callWaiting)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Dial", 0, nullptr, 0, 0, nullptr, &hKey, &dwDisposition),
              ERROR_SUCCESS);
    const DWORD dwCurrent = 1;
    RegSetValueEx(hKey, L"CurrentLoc", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwCurrent), sizeof dwCurrent);
    RegCloseKey(hKey);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Dial\\Locations", 0, nullptr, 0, 0, nullptr, &hKey,
                             &dwDisposition),
              ERROR_SUCCESS);
    // Exactly eight strings: name, local, long-distance and international formats, area code, call
    // waiting, then two more. The trailing "||" ends the last string and the whole multi-string.
    const std::wstring location = L"Work|9,G|9,1FG|9,011,EFG|425|" + callWaiting + L"|1|3||";
    std::wstring multi = location;
    // Turning each '|' into a NUL makes the REG_MULTI_SZ layout; the size written counts every
    // character, including the final two NULs.
    for (auto& c : multi)
        if (c == L'|') c = L'\0';
    RegSetValueEx(hKey, L"1", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                  DWORD(multi.size() * sizeof(WCHAR)));
    RegCloseKey(hKey);
}

std::wstring ReadLocation()
{
    HKEY hKey = nullptr;
    // An empty string when the key is missing, which can never equal any location written by
    // WriteLocation.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Dial\\Locations", 0, 0, &hKey) != ERROR_SUCCESS) return {};
    WCHAR sz[256] = {};
    // One WCHAR is left unread so the zeroed buffer always keeps a terminator.
    DWORD cb = sizeof sz - sizeof(WCHAR);
    DWORD dwType = 0;
    RegQueryValueEx(hKey, L"1", nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
    RegCloseKey(hKey);
    // Keeps every character the registry returned, NULs included, and maps them back to '|' so the
    // result compares directly with WriteLocation's form.
    std::wstring text(sz, cb / sizeof(WCHAR));
    for (auto& c : text)
        if (c == L'\0') c = L'|';
    return text;
}
}

TEST_F(GprsTest, CreateDialEntryWritesEntryModemBlockLocationAndParams)
{
    // Refused before anything is written.
    WriteLocation(L"noCW");
    // An empty device name is refused, and the unchanged location proves the refusal comes before
    // anything is written.
    EXPECT_EQ(CreateGprsEntry(L""), 610);
    EXPECT_EQ(ReadLocation(), L"Work|9,G|9,1FG|9,011,EFG|425|noCW|1|3||");

    ASSERT_EQ(CreateGprsEntry(L"SW ATPPP Modem", L"user", L"pass"), 0);
    RASENTRY entry;
    // Filling with 0xA5 means any field or byte the call leaves alone shows up as non-zero;
    // config[683] == 0 checks that the block is written to its last byte.
    std::memset(&entry, 0xA5, sizeof entry);
    entry.dwSize = sizeof entry;
    BYTE config[684];
    std::memset(config, 0xA5, sizeof config);
    ASSERT_EQ(m_devctl.Call<int>("GPRS_GetEntryProperties", L"GPRS", &entry, config), 0);
    EXPECT_EQ(entry.dwfOptions, 0x00400010u);
    EXPECT_EQ(entry.dwfNetProtocols, 4u);
    EXPECT_EQ(entry.dwFramingProtocol, 1u);
    EXPECT_STREQ(entry.szLocalPhoneNumber, L"*99#");
    EXPECT_STREQ(entry.szAreaCode, L"");
    EXPECT_STREQ(entry.szDeviceType, L"modem");
    EXPECT_STREQ(entry.szDeviceName, L"SW ATPPP Modem");
    const BYTE head[] = {0x30, 0, 0, 0, 120, 0, 0, 0, 0x10, 0, 0, 0, 0x00, 0x4B, 0, 0, 0, 0, 8, 0, 0, 0, '+', 0, 'c', 0};
    EXPECT_EQ(std::memcmp(config, head, sizeof head), 0);
    EXPECT_EQ(config[683], 0);

    // The current location takes the three formats; "noCW" is written back empty.
    EXPECT_EQ(ReadLocation(), L"Work|G|G|G|425||1|3||");

    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    wcscpy(params.szEntryName, L"GPRS");
    ASSERT_EQ(m_devctl.Call<int>("GPRS_GetEntryDialParams", &params), 0);
    EXPECT_STREQ(params.szUserName, L"user");
    EXPECT_STREQ(params.szPassword, L"");  // stored without its password

    // A missing entry: the platform's answer, the block still copied (zeros).
    std::memset(config, 0xA5, sizeof config);
    // The unknown entry still zeroes the block, so a caller's buffer never keeps stale bytes.
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetEntryProperties", L"Other", &entry, config), 623);
    EXPECT_EQ(config[0], 0);
}

TEST_F(GprsTest, DialTestHangUpOnTheSimulatedModule)
{
    ASSERT_EQ(CreateGprsEntry(L"SW ATPPP Modem", L"user"), 0);
    // An empty user keeps the stored one; a given password is not kept.
    HRASCONN hConnection = Dial(L"GPRS", L"", L"once");
    ASSERT_NE(hConnection, nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_devctl.Call<int>("GPRS_IsConnected", hConnection) == 1; }));
    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    wcscpy(params.szEntryName, L"GPRS");
    ASSERT_EQ(m_devctl.Call<int>("GPRS_GetEntryDialParams", &params), 0);
    EXPECT_STREQ(params.szUserName, L"user");
    EXPECT_STREQ(params.szPassword, L"");

    EXPECT_EQ(m_devctl.Call<int>("GPRS_IsEntryConnected", L"GPRS"), 1);
    EXPECT_EQ(m_devctl.Call<int>("MTC_IsConnected"), 1);
    EXPECT_EQ(m_devctl.Call<HRASCONN>("GPRS_GetEntryConnection", L"GPRS"), hConnection);
    // Entry lookup matches the exact name: "gprs" and "Gprs" find nothing next to "GPRS".
    EXPECT_EQ(m_devctl.Call<HRASCONN>("GPRS_GetEntryConnection", L"gprs"), nullptr);  // letter case counts
    EXPECT_EQ(m_devctl.Call<int>("GPRS_IsEntryConnected", L"Gprs"), 0);
    WCHAR szIp[16] = L"";
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetConnectionIP", hConnection, szIp), 1);
    EXPECT_STREQ(szIp, L"10.64.64.64");
    int nCount = -1;
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetConnectionsNum", &nCount), 1);
    EXPECT_EQ(nCount, 1);

    // A link the network drops is listed, not connected, and has no address.
    ASSERT_TRUE(TerminalSet("modem.online", 0));
    ASSERT_TRUE(WaitFor([&] { return m_devctl.Call<int>("GPRS_IsConnected", hConnection) == 0; }));
    EXPECT_EQ(m_devctl.Call<HRASCONN>("GPRS_GetEntryConnection", L"GPRS"), hConnection);
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetConnectionIP", hConnection, szIp), 0);

    EXPECT_EQ(m_devctl.Call<int>("GPRS_HangupEntryConnection", L"GPRS"), 0);
    EXPECT_EQ(m_devctl.Call<HRASCONN>("GPRS_GetEntryConnection", L"GPRS"), nullptr);
    // Hanging up an entry with no link still answers 0, while hanging up the now-gone handle gives
    // a different code.
    EXPECT_EQ(m_devctl.Call<int>("GPRS_HangupEntryConnection", L"GPRS"), 0);  // none: as a hang-up
    EXPECT_EQ(m_devctl.Call<int>("GPRS_HangupConnection", hConnection), 6);
    EXPECT_EQ(m_devctl.Call<int>("GPRS_IsConnected", static_cast<HRASCONN>(nullptr)), 0);
}

TEST_F(GprsTest, MoreThanTenConnectionsCannotBeListed)
{
    ASSERT_EQ(CreateGprsEntry(), 0);
    // With dials that never answer, each one stays listed, so the count grows by one per dial.
    ASSERT_TRUE(TerminalSet("modem.dial", "silent"));
    std::vector<HRASCONN> connections;
    for (int i = 0; i < 10; ++i) connections.push_back(Dial(L"GPRS"));
    int nCount = -1;
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetConnectionsNum", &nCount), 1);
    EXPECT_EQ(nCount, 10);
    connections.push_back(Dial(L"GPRS"));
    // An eleventh listed link makes the count call fail and the entry lookup give nothing, yet
    // every handle, the eleventh too, still hangs up with 0.
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetConnectionsNum", &nCount), 0);
    EXPECT_EQ(m_devctl.Call<HRASCONN>("GPRS_GetEntryConnection", L"GPRS"), nullptr);
    for (HRASCONN hConnection : connections) EXPECT_EQ(m_devctl.Call<int>("GPRS_HangupConnection", hConnection), 0);
    EXPECT_EQ(m_devctl.Call<int>("GPRS_GetConnectionsNum", &nCount), 1);
    EXPECT_EQ(nCount, 0);
}
