// The command line's actions: which device calls are made, in which order,
// with which waits, followed through a recording stand-in of the calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"

namespace {
// A fixed non-null handle; HangupConnection compares against it, so a test can tell the looked-up
// connection being hung up from a null one.
HRASCONN const CONNECTION = reinterpret_cast<HRASCONN>(0x1234);

// Each call appends a short text to m_calls in call order, so one vector comparison checks which
// calls ran, their order and every wait. Calls outside the command line's path are recorded as
// "unexpected ...", so they show up as a mismatch.
class CRecordingCalls : public CRadioCalls
{
public:
    // Returned by GetWirelessPowerState for module 2 only; every other module reads as 0.
    int m_nGprsState = 0;
    // Returned by each GetEntryConnection lookup; nullptr stands for an entry without a
    // connection.
    HRASCONN m_hConnection = nullptr;
    std::vector<std::string> m_calls;
    // Filled by Dial, so a test can check the user and password that reached it.
    std::wstring m_user, m_password;

    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        Record("power " + std::to_string(nModuleId) + (bOn ? " on" : " off"));
        return 1;
    }
    int GetWirelessPowerState(int nModuleId) override
    {
        Record("state " + std::to_string(nModuleId));
        return nModuleId == 2 ? m_nGprsState : 0;
    }
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override
    {
        Record("lookup " + Narrow(pszEntry));
        return m_hConnection;
    }
    int HangupConnection(HRASCONN hConnection) override
    {
        Record(hConnection == CONNECTION ? "hangup connection" : "hangup none");
        return 0;
    }
    int Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword) override
    {
        // A null handle pointer adds a suffix, so a plain "dial GPRS" also shows that Dial got
        // somewhere to store the connection.
        Record("dial " + Narrow(pszEntry) + (phConnection ? "" : " without handle"));
        m_user = pszUser;
        m_password = pszPassword;
        return 0;
    }
    void Wait(DWORD dwMilliseconds) override { Record("wait " + std::to_string(dwMilliseconds)); }
    // The command line never reaches these.
    int CanOpenModulePower(int) override { return Unexpected("can open"); }
    int GetModel() override { return Unexpected("model"); }
    int HangupEntryConnection(const WCHAR*) override { return Unexpected("hang up entry"); }
    int StopConnMgtSvc(int, int) override { return Unexpected("stop keeping"); }
    int WifiInitService() override { return Unexpected("wifi init"); }
    int WifiExitService() override { return Unexpected("wifi exit"); }
    int WifiGetWirelessCardName(WCHAR*, int) override { return Unexpected("wifi card"); }
    void ShowGpsInfo() override { Unexpected("gps info"); }
    void ShowBluetoothInfo() override { Unexpected("bluetooth info"); }
    void ShowGprsInfo() override { Unexpected("gprs info"); }
    void ShowWifiInfo() override { Unexpected("wifi info"); }

private:
    void Record(std::string call) { m_calls.push_back(std::move(call)); }
    // Records the call and returns 0 instead of failing at once, so a stray call appears as a
    // difference in the compared sequence.
    int Unexpected(const char* pszCall)
    {
        Record(std::string("unexpected ") + pszCall);
        return 0;
    }
    // Each wide character is cut to a char, which leaves ASCII names such as "GPRS" unchanged.
    static std::string Narrow(const WCHAR* psz) { return std::string(psz, psz + std::wcslen(psz)); }
};

// The command runs only when the line parses. A line that does not parse returns the recorder's
// calls untouched, which is empty for a fresh recorder.
std::vector<std::string> RunLine(const wchar_t* pszLine, CRecordingCalls& calls)
{
    CommandFields fields;
    if (WirelessCommandLine(pszLine, fields)) RunWirelessCommand(fields, calls);
    return calls.m_calls;
}

using Calls = std::vector<std::string>;
}

TEST(WirelessCommands, PowerSwitchesOfTheRadios)
{
    const struct {
        const wchar_t* pszLine;
        Calls expected;
    } cases[] = {
        {L"gps on", {"power 1 on", "wait 200"}},
        {L"GPS OFF", {"power 1 off", "wait 200"}},
        {L"gps standby", {"wait 200"}},        // GPS waits after any word
        {L"wifi on", {"power 3 on", "wait 200"}},
        {L"wifi off", {"power 3 off", "wait 200"}},
        {L"wifi standby", {}},
        {L"bluetooth on", {"power 4 on", "wait 200"}},
        {L"Bluetooth Off", {"power 4 off", "wait 200"}},
        {L"bluetooth standby", {}},            // returns at once
        {L"wifi", {}},                          // one field: nothing at all
        {L"radio on", {}},
        {L"gps onn", {"wait 200"}},             // exact words only
    };
    for (const auto& c : cases) {
        // A fresh recorder per case keeps one line's calls out of the next line's expected
        // sequence.
        CRecordingCalls calls;
        EXPECT_EQ(RunLine(c.pszLine, calls), c.expected) << std::wstring(c.pszLine).size() << " chars";
    }
}

// Every GPRS action starts with the lookup of entry "GPRS". For example, "gprs off" with a
// connection records hangup, wait 1000, power 2 off, then wait 200. A dial on a connected entry
// stops after reading the modem's state.
TEST(WirelessCommands, GprsActionsLookUpTheEntryFirst)
{
    const struct {
        const wchar_t* pszLine;
        int nGprsState;
        bool bConnected;
        Calls expected;
    } cases[] = {
        {L"gprs on", 0, false, {"lookup GPRS", "power 2 on", "wait 3000"}},
        {L"gprs off", 1, false, {"lookup GPRS", "power 2 off", "wait 200"}},
        {L"gprs off", 1, true, {"lookup GPRS", "hangup connection", "wait 1000", "power 2 off", "wait 200"}},
        {L"gprs hangup", 1, true, {"lookup GPRS", "hangup connection", "wait 2000"}},
        {L"gprs hangup", 1, false, {"lookup GPRS", "hangup none", "wait 2000"}},
        // Dial: a modem that is off is powered and given time first.
        {L"gprs dial", 0, false, {"lookup GPRS", "state 2", "power 2 on", "wait 5000", "dial GPRS", "wait 2000"}},
        {L"gprs dial", 1, false, {"lookup GPRS", "state 2", "dial GPRS", "wait 2000"}},
        {L"gprs dial", 1, true, {"lookup GPRS", "state 2"}},
        {L"gprs connect", 1, true, {"lookup GPRS"}},
    };
    for (const auto& c : cases) {
        CRecordingCalls calls;
        // The modem state is what the dial cases read through "state 2"; 0 makes the dial power
        // module 2 first and wait 5000.
        calls.m_nGprsState = c.nGprsState;
        calls.m_hConnection = c.bConnected ? CONNECTION : nullptr;
        EXPECT_EQ(RunLine(c.pszLine, calls), c.expected) << std::wstring(c.pszLine).size() << " chars, modem "
                                                      << c.nGprsState << ", connected " << c.bConnected;
    }
}

TEST(WirelessCommands, DialInCapitalsPassesUserAndPasswordLowered)
{
    CRecordingCalls calls;
    calls.m_nGprsState = 1;
    // Upper-case words still match, and the entry name stays "GPRS" in the lookup and the dial.
    EXPECT_EQ(RunLine(L"GPRS DIAL WebUser Secret9", calls), (Calls{"lookup GPRS", "state 2", "dial GPRS", "wait 2000"}));
    // The user word reaches Dial lowered: "WebUser" arrives as "webuser".
    EXPECT_EQ(calls.m_user, L"webuser");
    EXPECT_EQ(calls.m_password, L"secret9");

    // Without them the stored values are kept: empty texts are passed.
    CRecordingCalls plain;
    plain.m_nGprsState = 1;
    RunLine(L"gprs dial", plain);
    // With no user or password words, Dial is still called with empty texts, which the recorder
    // stores as "".
    EXPECT_EQ(plain.m_user, L"");
    EXPECT_EQ(plain.m_password, L"");
}
