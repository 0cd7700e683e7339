// A tour of the launcher as a user takes it on a fresh terminal: each
// demonstration reached through its icon shows what the terminal's devices
// report over the serial and card calls of the loaded DevCtl. The clock
// runs all along; every wait polls for the value with a generous deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "DemosDlg.h"
#include "LoadedDemosCalls.h"
#include "core/Clock.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

namespace {
class DemosTour : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterDemosResources();
        m_clock = std::jthread([](std::stop_token stop) {
            while (!stop.stop_requested()) {
                TerminalClock::Advance(2);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void TearDown() override
    {
        for (HWND hWnd : UiTopLevelWindows()) PostMessageW(hWnd, WM_CLOSE, 0, 0);
        Within([] { return UiTopLevelWindows().empty(); });
        EXPECT_TRUE(Finish());
        m_calls.reset();
        m_clock = {};
        UiTest::TearDown();
    }
    // Polls in real time until the condition holds or many seconds pass.
    static bool Within(const std::function<bool()>& done, int nSeconds = 20)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    static std::wstring Text(HWND hDlg, int nId)
    {
        WCHAR sz[4096] = {};
        GetDlgItemTextW(hDlg, nId, sz, 4096);
        return sz;
    }
    // Taps an icon and waits for the demonstration it opens.
    HWND OpenDemonstration(UINT nIcon, const wchar_t* pszCaption)
    {
        RECT rc{};
        GetWindowRect(GetDlgItem(m_hLauncher, int(nIcon)), &rc);
        UiTap((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        HWND hDemo = nullptr;
        EXPECT_TRUE(Within([&] {
            hDemo = UiFindTopLevel(pszCaption);
            return hDemo != nullptr && hDemo != m_hLauncher;
        })) << "icon " << nIcon;
        return hDemo;
    }
    void CloseDemonstration(HWND hDemo)
    {
        PostMessageW(hDemo, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Within([&] { return !IsWindow(hDemo); }));
    }

    std::unique_ptr<CLoadedDemosCalls> m_calls;
    HWND m_hLauncher = nullptr;
    // The terminal's clock runs all along, also while the test thread waits
    // on a window whose thread pauses on the clock.
    std::jthread m_clock;
};
}

TEST_F(DemosTour, CardAndBarcodeDemonstrationsShowWhatTheTerminalReads)
{
    TerminalSet("barcode.code", "4006381333931");
    TerminalSet("card.track1", "B4111111111111111^DOE/JOHN^2512");
    TerminalSet("card.track2", "4111111111111111=2512101");
    m_calls = std::make_unique<CLoadedDemosCalls>();
    m_calls->m_nModel = 5;   // a terminal with the stripe reader and the barcode engine
    RunOnUiThread([this] {
        CDemosDlg dlg(*m_calls);
        dlg.DoModal();
    });
    m_hLauncher = WaitForWindow(L"Demos");
    ASSERT_NE(m_hLauncher, nullptr);

    // The card demonstration: the tracks of a swipe.
    HWND hDemo = OpenDemonstration(IDC_ICON_MAGSWIPE, L"Card");
    ASSERT_NE(hDemo, nullptr);
    EXPECT_EQ(TerminalCommand("swipe"), "swiped\n");
    EXPECT_TRUE(Within([&] {
        return Text(hDemo, IDC_READ_DATA) == L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101";
    })) << Text(hDemo, IDC_READ_DATA);
    CloseDemonstration(hDemo);

    // The barcode demonstration: the engine's code at a pull of the trigger.
    hDemo = OpenDemonstration(IDC_ICON_BARCODE, L"SymbolBarcode");
    ASSERT_NE(hDemo, nullptr);
    UiKeyDown(38);
    EXPECT_TRUE(Within([&] { return Text(hDemo, IDC_BARCODE_TEXT) == L"001: 4006381333931\r\n"; }))
        << Text(hDemo, IDC_BARCODE_TEXT);
    UiKeyUp(38);
    CloseDemonstration(hDemo);
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
}
