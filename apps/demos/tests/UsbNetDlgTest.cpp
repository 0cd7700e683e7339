// The USB / network switch driven against the simulated terminal's "PIC1:".
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Resources.h"
#include "UsbNetDlg.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

namespace {
class UsbNetDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterDemosResources();
        TerminalClearLog();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }
    void Start()
    {
        RunOnUiThread([this] {
            CUSBNetDlg dlg;
            m_nResult = int(dlg.DoModal());
        });
    }
    std::wstring Status()
    {
        WCHAR sz[64] = {};
        GetDlgItemTextW(m_hDlg, IDC_STATUS, sz, 64);
        return sz;
    }
    bool IsChecked(int nId) { return IsDlgButtonChecked(m_hDlg, nId) == BST_CHECKED; }
    // A click while the dialog pauses on the clock: move time on until it is idle.
    void Click(int nId)
    {
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(GetDlgItem(m_hDlg, nId)));
        do {
            TerminalClock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (!UiWaitIdle(20));
    }

    HWND m_hDlg = nullptr;
    int m_nResult = -1;
};

std::vector<std::string> Requests()
{
    std::vector<std::string> requests;
    for (const std::string& line : TerminalLog("PIC1")) {
        const size_t nAt = line.find("ioctl");
        requests.push_back(nAt == std::string::npos ? line : line.substr(nAt));
    }
    return requests;
}
}

TEST_F(UsbNetDlgTest, ShowsTheDriversModeAndRunsTheWholeSequenceOnEachChoice)
{
    Start();
    m_hDlg = WaitForWindow(L"USB NET");
    ASSERT_NE(m_hDlg, nullptr);
    EXPECT_EQ(Status(), L"Current State: USB");
    EXPECT_TRUE(IsChecked(IDC_USE_USB));
    EXPECT_EQ(Requests(), std::vector<std::string>{"ioctl 0xE in=0 out=1"});

    TerminalClearLog();
    Click(IDC_USE_NET);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ioctl 0x1 in=0 out=0", "ioctl 0x12 in=1 out=0 data=01",
                                                    "ioctl 0x1 in=1 out=0 data=01"}));
    EXPECT_EQ(Status(), L"Current State: NET");
    EXPECT_FALSE(IsChecked(IDC_USE_USB));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_USE_USB)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_hDlg, IDOK)));

    // USB, twice: the mode already shown is switched to all over again.
    for (int i = 0; i < 2; ++i) {
        TerminalClearLog();
        Click(IDC_USE_USB);
        EXPECT_EQ(Requests(), (std::vector<std::string>{"ioctl 0x1 in=0 out=0", "ioctl 0x12 in=0 out=0",
                                                        "ioctl 0x1 in=1 out=0 data=01"}))
            << i;
        EXPECT_EQ(Status(), L"Current State: USB");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_hDlg, IDC_USE_NET)));
    }
}

TEST_F(UsbNetDlgTest, WithoutTheDriverOpensAfterThreeTriesAsUsb)
{
    TerminalCommand("driver PIC1 vanish");
    TerminalClearLog();   // the mode change is logged too: count only the tries
    const int64_t nStart = TerminalClock::NowMs();
    Start();
    // The dialog waits on the terminal's clock between its tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOADED_HOST_MS);
    while ((m_hDlg = UiFindTopLevel(L"USB NET")) == nullptr && std::chrono::steady_clock::now() < deadline) {
        if (IsThreadBlockedInWait(UiThreadId())) TerminalClock::Advance(10);
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(m_hDlg, nullptr);
    // Three tries, with the pauses between them on the clock (moved in
    // steps, so only the least is sure).
    EXPECT_GE(TerminalClock::NowMs() - nStart, 900);
    const std::vector<std::string> tries = Requests();
    EXPECT_EQ(tries.size(), 3u);
    for (const std::string& line : tries) EXPECT_NE(line.find("open refused (vanished)"), std::string::npos) << line;
    Idle();
    EXPECT_EQ(Status(), L"Current State: USB");
    TerminalClearLog();

    // The switch does nothing, but says what it was asked for.
    Click(IDC_USE_NET);
    EXPECT_EQ(Status(), L"Current State: NET");
    for (const std::string& request : Requests()) EXPECT_EQ(request.find("ioctl"), std::string::npos) << request;
}
