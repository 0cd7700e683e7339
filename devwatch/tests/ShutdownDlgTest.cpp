// CShutdownDlg on the headless screen, with fake radios and a fake cable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Resources.h"
#include "ShutdownDlg.h"
#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"

namespace {
// Atomic because the dialog polls this flag through IsPlugged on the UI thread while the test
// thread flips it.
std::atomic<bool> s_bPlugged{false};
std::atomic<int> s_nSwitchOffs{0};
std::atomic<int> s_nKeepStateReads{0};

bool IsPlugged() { return s_bPlugged; }

// The fake entries are matched by position to ShutdownCalls. The first counts keep-state reads and
// answers 0, and the power-state fake answers 0 for every module, so the sequence goes straight to
// switch-off. The last entry counts switch-off requests and reports success.
const ShutdownCalls FAKE_SHUTDOWN_DLG_CALLS = {
    [] {
        ++s_nKeepStateReads;
        return 0;
    },
    [](int, int) { return 1; },
    [](int) { return 0; },
    [](const WCHAR*) { return 0; },
    [](const WCHAR*) { return 1; },
    [](int, int) { return 1; },
    [](DWORD) {},
    [] {
        ++s_nSwitchOffs;
        return true;
    },
};

class ShutdownDlgTest : public UiTest
{
protected:
    // The namespace globals outlive each test, so they are reset here before every test opens the
    // dialog.
    void SetUp() override
    {
        UiTest::SetUp();
        s_bPlugged = false;
        s_nSwitchOffs = 0;
        s_nKeepStateReads = 0;
    }
    // DoModal blocks until the dialog ends, so it runs on the UI thread. Idle lets the dialog's
    // start-up messages run before any control is read.
    HWND Open()
    {
        RunOnUiThread([this] { m_dialog.DoModal(); });
        HWND hDlg = WaitForWindow(L"Shutdown");
        EXPECT_NE(hDlg, nullptr);
        Idle();
        return hDlg;
    }
    // Reads at most 63 characters of the message text plus its terminator.
    static std::wstring Text(HWND hDlg)
    {
        WCHAR sz[64] = {};
        GetDlgItemText(hDlg, IDC_MSG_TEXT, sz, 64);
        return sz;
    }
    static bool IsOkEnabled(HWND hDlg) { return IsWindowEnabled(GetDlgItem(hDlg, IDC_SHUTDOWN_OK)) != FALSE; }

    // A member, so each test gets a fresh dialog that is wired to the fakes and to IsPlugged.
    CShutdownDlg m_dialog{FAKE_SHUTDOWN_DLG_CALLS, IsPlugged};
};
}

TEST_F(ShutdownDlgTest, RefusesWhileTheCableIsPluggedRetestingEveryHalfSecond)
{
    HWND hDlg = Open();
    EXPECT_EQ(Text(hDlg), L"Sure to shutdown?");
    EXPECT_TRUE(IsOkEnabled(hDlg));

    s_bPlugged = true;
    Advance(600);  // the first check comes 100 + 500 ms after the start
    EXPECT_EQ(Text(hDlg), L"Remove USB cab before shutdown!");
    EXPECT_FALSE(IsOkEnabled(hDlg));

    s_bPlugged = false;
    Advance(500);
    EXPECT_EQ(Text(hDlg), L"Sure to shutdown?");
    EXPECT_TRUE(IsOkEnabled(hDlg));

    // Neither Enter nor Escape ends the dialog, so only a tap on Cancel can close it here.
    UiKey(VK_RETURN);
    UiKey(VK_ESCAPE);
    Idle();
    EXPECT_TRUE(IsWindow(hDlg)) << "keys never close it";
    ASSERT_TRUE(UiTapWindow(GetDlgItem(hDlg, IDCANCEL)));
    EXPECT_TRUE(Finish());
    // Cancelling must never reach the switch-off call.
    EXPECT_EQ(s_nSwitchOffs, 0);
}

TEST_F(ShutdownDlgTest, OkRunsTheCloseSequenceAndSwitchesOff)
{
    HWND hDlg = Open();
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hDlg, IDC_SHUTDOWN_PROGRESS)));
    ASSERT_TRUE(UiTapWindow(GetDlgItem(hDlg, IDC_SHUTDOWN_OK)));
    // The close sequence runs apart from the test thread, so the UI is pumped until the switch-off
    // fake is hit. The 30 s deadline keeps the test from hanging if it is never hit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s_nSwitchOffs == 0 && std::chrono::steady_clock::now() < deadline) {
        UiWaitIdle(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Idle();
    EXPECT_EQ(s_nSwitchOffs, 1);
    EXPECT_EQ(s_nKeepStateReads, 1) << "keeping off: asked once";
    // After the sequence, the last step's text stays and the progress bar is shown at its final
    // position 0. Both buttons stay disabled, so nothing can restart or cancel.
    EXPECT_EQ(Text(hDlg), L"Shutdown...");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hDlg, IDC_SHUTDOWN_PROGRESS)));
    EXPECT_EQ(SendDlgItemMessage(hDlg, IDC_SHUTDOWN_PROGRESS, PBM_GETPOS, 0, 0), 0);
    EXPECT_FALSE(IsOkEnabled(hDlg));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDCANCEL)));

    PostMessage(hDlg, WM_CLOSE, 0, 0);  // the terminal would be off by now
    EXPECT_TRUE(Finish());
}
