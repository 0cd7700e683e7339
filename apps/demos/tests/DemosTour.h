// The launcher as a user takes it on a fresh terminal, for the tours: every
// call of the launcher and its demonstrations goes to copies of DevCtl and
// the camera manager loaded for the test, and to PC/SC, on the test's
// terminal. The clock runs all along; every wait polls for the value with a
// generous deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "DemosDlg.h"
#include "DevCtlLibrary.h"
#include "LoadedDemosCalls.h"
#include "btfinger/tests/BtPeer.h"
#include "camera/tests/CameraTestSupport.h"
#include "core/Clock.h"
#include "devices/Terminal.h"
#include "media/Presenter.h"
#include "printer/tests/TestPrinterCalls.h"
#include "smartcard/tests/CardLab.h"
#include "ui/testing/UiFixture.h"

// PC/SC, with the reader's power switched through the barcode engine's
// open as the program does.
class CTourPcsc final : public CLivePcsc
{
public:
    explicit CTourPcsc(CDevCtlLibrary& devctl) : m_devctl(devctl) {}
    int OpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        return m_devctl.Call<int>("SYB_OpenBarcode", pfnCallback, nBaudRate);
    }
    int CloseBarcode() override { return m_devctl.Call<int>("SYB_CloseBarcode"); }

private:
    CDevCtlLibrary& m_devctl;
};

// Every call bound to the loaded libraries: the model and the battery's
// answers too, from the terminal's identity and its battery.
class CTourCalls final : public CLoadedDemosCalls
{
public:
    CTourCalls() { m_printer.m_bRealStack = true; }
    int GetModel() override { return Bind<int (*)()>("DEV_GetModel")(); }
    int CanTurnModulePowerOn(int nModuleId) override
    {
        return Bind<int (*)(int)>("PW_CanTurnModulePowerOn")(nModuleId);
    }
    CCameraDemoCalls& Camera() override { return m_camera; }
    CBtFingerDemoCalls& BtFinger() override { return m_bt; }
    CPrinterDemoCalls& Printer() override { return m_printer; }
    CSmartCardDemoCalls& SmartCard() override { return m_pcsc; }

private:
    CDevCtlLibrary m_devctl;
    CLoadedCameraCalls m_camera;
    CLoadedBtFingerCalls m_bt{m_devctl};
    CTestPrinterCalls m_printer;
    CTourPcsc m_pcsc{m_devctl};
};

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
    // The launcher on this terminal, as the program shows it.
    void StartLauncher()
    {
        m_calls = std::make_unique<CTourCalls>();
        RunOnUiThread([this] {
            CDemosDlg dlg(*m_calls);
            m_nLauncherResult = int(dlg.DoModal());
        });
        m_hLauncher = WaitForWindow(L"Demos");
        ASSERT_NE(m_hLauncher, nullptr);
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
    // Waits until a control of the dialog shows the text; says what it
    // showed instead.
    static ::testing::AssertionResult Shows(HWND hDlg, int nId, const std::wstring& text, int nSeconds = 20)
    {
        if (Within([&] { return Text(hDlg, nId) == text; }, nSeconds)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "it shows \"" << Text(hDlg, nId) << "\"";
    }
    // The message boxes shown since the last look, each as "caption: text",
    // kept for the end of the tour as well.
    std::vector<std::wstring> NewBoxes()
    {
        std::vector<std::wstring> texts = BoxTexts();
        m_boxes.insert(m_boxes.end(), texts.begin(), texts.end());
        return texts;
    }
    // Taps an icon of the launcher.
    void TapIcon(UINT nIcon)
    {
        RECT rc{};
        GetWindowRect(GetDlgItem(m_hLauncher, int(nIcon)), &rc);
        UiTap((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    // Taps an icon, or a button of an open dialog, and waits for the dialog
    // it opens in front.
    HWND OpenDemonstration(UINT nIcon, const wchar_t* pszCaption)
    {
        TapIcon(nIcon);
        return WaitForDialog(pszCaption, m_hLauncher);
    }
    HWND OpenFrom(HWND hDlg, int nButton, const wchar_t* pszCaption)
    {
        EXPECT_TRUE(UiTapWindow(GetDlgItem(hDlg, nButton))) << nButton;
        return WaitForDialog(pszCaption, hDlg);
    }
    HWND WaitForDialog(const wchar_t* pszCaption, HWND hBehind)
    {
        HWND hDemo = nullptr;
        EXPECT_TRUE(Within([&] {
            hDemo = UiFindTopLevel(pszCaption);
            return hDemo != nullptr && hDemo != hBehind;
        })) << "no \"" << pszCaption << "\"";
        return hDemo;
    }
    // Taps a button of a dialog.
    static void Tap(HWND hDlg, int nButton) { EXPECT_TRUE(UiTapWindow(GetDlgItem(hDlg, nButton))) << nButton; }
    // Ends a dialog through its button, or as the window's close does;
    // before, whatever it shows by then is on the screen, whole.
    void CloseWith(HWND hDlg, int nButton)
    {
        EXPECT_EQ(UiCaptionOverflows(hDlg), std::vector<std::wstring>{});
        Tap(hDlg, nButton);
        EXPECT_TRUE(Within([&] { return !IsWindow(hDlg); }));
    }
    void CloseDemonstration(HWND hDemo)
    {
        EXPECT_EQ(UiCaptionOverflows(hDemo), std::vector<std::wstring>{});
        PostMessageW(hDemo, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Within([&] { return !IsWindow(hDemo); }));
    }
    // Frames of a live camera reach the screen.
    static bool FramesFlow()
    {
        const long nFrom = PresentedFrameCount();
        return Within([&] { return PresentedFrameCount() >= nFrom + 2; });
    }

    std::unique_ptr<CTourCalls> m_calls;
    HWND m_hLauncher = nullptr;
    int m_nLauncherResult = -1;
    std::vector<std::wstring> m_boxes;
    // The terminal's clock runs all along, also while the test thread waits
    // on a window whose thread pauses on the clock.
    std::jthread m_clock;
};
