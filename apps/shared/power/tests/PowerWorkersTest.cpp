// Each worker's calls, in order, on a recording stand-in of a program's calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PowerWorkers.h"

namespace {
// Turns every call into one text line in m_calls, so a case can compare the whole sequence and its
// order at once; both hardware calls return 1, which the workers ignore.
class CRecordingCalls final : public CPowerSwitchCalls
{
public:
    explicit CRecordingCalls(const WCHAR* pszEntry) : m_pszEntry(pszEntry) {}
    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        m_calls.push_back("power " + std::to_string(nModuleId) + (bOn ? " on" : " off"));
        return 1;
    }
    int HangupEntryConnection(const WCHAR* pszEntry) override
    {
        // The wide name is narrowed one character at a time, which keeps the plain ASCII entry
        // names used here intact.
        m_calls.push_back("hang up " + std::string(pszEntry, pszEntry + wcslen(pszEntry)));
        return 1;
    }
    void Wait(DWORD dwMilliseconds) override { m_calls.push_back("wait " + std::to_string(dwMilliseconds)); }
    const WCHAR* GprsEntryName() const override { return m_pszEntry; }

    std::vector<std::string> m_calls;

private:
    const WCHAR* m_pszEntry;
};
}

TEST(PowerWorkers, EachSwitchMakesItsCallsInOrder)
{
    using Calls = std::vector<std::string>;
    // Module numbers in the expected lines follow the worker's constants: 2 GPRS, 3 Wi-Fi, 4
    // Bluetooth.
    const struct { DWORD (*pfnWorker)(LPVOID); Calls expected; } cases[] = {
        {PowerOnBluetoothProc, {"power 4 on"}},
        {PowerOffWifiProc, {"power 3 off"}},
        {PowerOnWifiProc, {"power 3 on"}},
        {PowerOffGprsProc, {"power 2 off"}},
        {HangupGprsProc, {"hang up GPRS", "wait 500", "power 2 off"}},
    };
    for (const auto& c : cases) {
        // A fresh recorder per case, so no worker sees an earlier worker's calls.
        CRecordingCalls calls(L"GPRS");
        // Passed as the base pointer, the form the worker casts its argument back to.
        EXPECT_EQ(c.pfnWorker(static_cast<CPowerSwitchCalls*>(&calls)), 0u);
        EXPECT_EQ(calls.m_calls, c.expected);
    }
}

TEST(PowerWorkers, HangupTakesTheProgramsOwnEntry)
{
    // A name with a space shows that the program's entry is passed on whole, not a fixed "GPRS".
    CRecordingCalls calls(L"My connection");
    HangupGprsProc(static_cast<CPowerSwitchCalls*>(&calls));
    EXPECT_EQ(calls.m_calls.front(), "hang up My connection");
}
