// CUDiskMsgDlg on the headless screen with fake USB modes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Resources.h"
#include "UDiskMsgDlg.h"
#include "ui/testing/UiFixture.h"

namespace {
// int rather than bool because the fakes return the flag as an int.
std::atomic<int> s_bActiveSync{0};
std::atomic<int> s_bLan{0};
// Entries are positional: the first reports ActiveSync, the second LAN.
const UsbModeCalls FAKE_MODES = {[] { return s_bActiveSync.load(); }, [] { return s_bLan.load(); }};

class UDiskMsgDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_bActiveSync = 0;
        s_bLan = 0;
    }
    HWND Open()
    {
        RunOnUiThread([this] { m_dialog.DoModal(); });
        HWND hDlg = WaitForWindow(L"USB");
        EXPECT_NE(hDlg, nullptr);
        Idle();
        return hDlg;
    }
    static std::wstring Text(HWND hDlg)
    {
        WCHAR sz[64] = {};
        GetDlgItemText(hDlg, IDC_MSG_TEXT, sz, 64);
        return sz;
    }
    CUDiskMsgDlg m_dialog{FAKE_MODES};
};
}

// The dialog checks every 800 ms. After four ticks (3200 ms) it still shows the inserted text. A
// flag raised then shows at the next tick, and the dialog closes one tick after that.
TEST_F(UDiskMsgDlgTest, DesktopSyncShowsAtTheNextTickAndClosesOneTickLater)
{
    HWND hDlg = Open();
    EXPECT_EQ(Text(hDlg), L"USB Inserted...");
    Advance(3'200);
    s_bActiveSync = 1;
    Advance(800);
    EXPECT_EQ(Text(hDlg), L"ActiveSync Mode");
    EXPECT_EQ(m_dialog.Mode(), CUDiskMsgDlg::MODE_ACTIVESYNC);
    EXPECT_TRUE(IsWindow(hDlg));
    Advance(800);
    EXPECT_TRUE(Finish());
}

TEST_F(UDiskMsgDlgTest, MassStorageStaysUntilTheNetworkModeComesUp)
{
    HWND hDlg = Open();
    // Seven ticks with no mode leave the inserted text. The eighth tick switches to the locked U
    // Disk text. After that, neither time nor Escape closes it; only the LAN flag moves it on.
    Advance(7 * 800);
    EXPECT_EQ(Text(hDlg), L"USB Inserted...") << "seven ticks";
    Advance(800);
    EXPECT_EQ(Text(hDlg), L"U Disk Mode. Locked !");
    Advance(60'000);
    EXPECT_TRUE(IsWindow(hDlg));
    EXPECT_EQ(Text(hDlg), L"U Disk Mode. Locked !");

    UiKey(VK_ESCAPE);
    Idle();
    EXPECT_TRUE(IsWindow(hDlg)) << "keys never close it";

    s_bLan = 1;
    Advance(800);
    EXPECT_EQ(Text(hDlg), L"LAN Mode");
    Advance(800);
    EXPECT_TRUE(Finish());
}
