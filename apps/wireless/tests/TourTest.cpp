// A tour of the dialog as a user takes it on a fresh terminal: each module's
// picture tapped on, then off, and the terminal reporting the module's power
// as `termctl get module.NAME` shows it. The clock runs all along; every wait
// polls with a generous deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "LoadedDevCtl.h"
#include "UtilBase.h"
#include "WirelessDlg.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

void UiInstallUtilBasePresenter();

namespace {
class WirelessTour : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiInstallUtilBasePresenter();
        UiSetMessageBoxAnswer(IDOK);
        RegisterWirelessResources();
        m_clock = std::jthread([](std::stop_token stop) {
            while (!stop.stop_requested()) {
                TerminalClock::Advance(2);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        if (m_calls) Within([this] { return m_calls->m_nInProgress == 0; });
        m_calls.reset();
        m_clock = {};
        UiTest::TearDown();
    }
    static bool Within(const std::function<bool()>& done, int nSeconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    static std::string Module(const char* pszName)
    {
        return TerminalCommand(std::string("get module.") + pszName);
    }

    std::unique_ptr<CLoadedDevCtlCalls> m_calls;
    HWND m_hDlg = nullptr;
    std::jthread m_clock;
};
}

TEST_F(WirelessTour, EachModuleIsSwitchedOnAndOffFromItsPicture)
{
    TerminalSet("model", "QK2D");
    m_calls = std::make_unique<CLoadedDevCtlCalls>();
    RunOnUiThread([this] {
        CWirelessDlg dlg(*m_calls);
        dlg.DoModal();
    });
    m_hDlg = WaitForWindow(L"Wireless");
    ASSERT_NE(m_hDlg, nullptr);
    const struct {
        UINT nId;
        const char* pszModule;
    } modules[] = {{IDC_SWITCH_GPS, "gps"},
                   {IDC_SWITCH_BLUETOOTH, "bluetooth"},
                   {IDC_SWITCH_WIFI, "wifi"},
                   {IDC_SWITCH_GPRS, "gprs"}};
    for (const auto& m : modules) {
        for (const char* pszState : {"on\n", "off\n"}) {
            // A slow switch leaves the dialog disabled under its progress
            // window until the module has settled.
            ASSERT_TRUE(Within([&] { return IsWindowEnabled(m_hDlg) != FALSE; })) << m.pszModule;
            RECT rc{};
            GetWindowRect(GetDlgItem(m_hDlg, int(m.nId)), &rc);
            UiTap((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            EXPECT_TRUE(Within([&] { return Module(m.pszModule) == pszState; }))
                << m.pszModule << " " << pszState << " " << Module(m.pszModule);
        }
    }
    EXPECT_TRUE(Within([&] { return IsWindowEnabled(m_hDlg) != FALSE; }));
    EXPECT_TRUE(Within([] { return TerminalGetLong("power.flags") == 0; }));
}

TEST_F(WirelessTour, GpsAndGprsDialogsOpenOnTheScreenAndCloseFromTheirButtons)
{
    TerminalSet("model", "QK2D");
    TerminalSet("battery.voltage", 3900);
    TerminalSet("power.flags", 0x02 | 0x08);   // GPS and GPRS powered
    m_calls = std::make_unique<CLoadedDevCtlCalls>();
    m_calls->m_bShowDialogs = true;
    RunOnUiThread([this] {
        CWirelessDlg dlg(*m_calls);
        dlg.DoModal();
    });
    m_hDlg = WaitForWindow(L"Wireless");
    ASSERT_NE(m_hDlg, nullptr);
    UiRecordedMessageBoxes();
    const auto tapOn = [](HWND hWnd, const wchar_t* pszText) {
        const HWND hButton = UiFindChildByText(hWnd, pszText);
        EXPECT_NE(hButton, nullptr) << pszText;
        return Within([&] { return IsWindowEnabled(hButton) != FALSE; }) && UiTapWindow(hButton);
    };
    const auto opened = [](const wchar_t* pszCaption, HWND hBehind) {
        HWND hDlg = nullptr;
        EXPECT_TRUE(Within([&] {
            hDlg = UiFindTopLevel(pszCaption);
            return hDlg != nullptr && hDlg != hBehind;
        })) << "no " << pszCaption;
        return hDlg;
    };
    // Every button on the screen, where a tap reaches it: the dialogs keep
    // Enter, Escape and Break from closing them.
    UiTapWindow(GetDlgItem(m_hDlg, IDC_INFO_GPS));
    const HWND hGps = opened(L"GPS", m_hDlg);
    EXPECT_EQ(UiCaptionOverflows(hGps), std::vector<std::wstring>{});
    EXPECT_TRUE(tapOn(hGps, L"Quit"));
    EXPECT_TRUE(Within([&] { return !IsWindow(hGps); }));

    ASSERT_TRUE(Within([&] { return IsWindowEnabled(m_hDlg) != FALSE; }));
    UiTapWindow(GetDlgItem(m_hDlg, IDC_INFO_GPRS));
    const HWND hStatus = opened(L"GPRS", m_hDlg);
    EXPECT_EQ(UiCaptionOverflows(hStatus), std::vector<std::wstring>{});
    EXPECT_TRUE(tapOn(hStatus, L"Connection.."));
    const HWND hConnection = opened(L"GPRS Connection", hStatus);
    EXPECT_EQ(UiCaptionOverflows(hConnection), std::vector<std::wstring>{});
    // The on-screen keyboard comes up over the lower part with the first
    // edit's focus; its return key (bottom right) puts it away.
    UiTap(220, 305);
    RECT rcQuit{};
    GetWindowRect(UiFindChildByText(hConnection, L"Quit"), &rcQuit);
    const POINT ptQuit{(rcQuit.left + rcQuit.right) / 2, (rcQuit.top + rcQuit.bottom) / 2};
    EXPECT_TRUE(Within([&] { return WindowFromPoint(ptQuit) == UiFindChildByText(hConnection, L"Quit"); }));
    EXPECT_TRUE(tapOn(hConnection, L"Quit"));
    EXPECT_TRUE(Within([&] { return !IsWindow(hConnection); }));
    EXPECT_TRUE(tapOn(hStatus, L"Quit"));
    EXPECT_TRUE(Within([&] { return !IsWindow(hStatus); }));
}
