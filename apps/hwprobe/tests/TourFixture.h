// The HwProbe tour's fixture: the menu run on a fresh terminal with every
// test group bound to the libraries loaded for it, and the steps a user
// takes through it (open a test from a button, close it back, read what a
// control shows).
#pragma once

#include "../device/tests/LoadedDeviceCalls.h"   // first: the fixtures report through gtest
#include "../bluetooth/tests/BluetoothFixture.h"
#include "../modem/tests/ModemFixture.h"
#include "../printer/tests/LoadedPrinterCalls.h"
#include "../wifi/tests/LoadedWifiCalls.h"

#include "HwProbeDlg.h"
#include "devices/Terminal.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

// The program's calls with every group bound to the terminal, as the
// program links them.
class CTourCalls final : public CLoadedCalls
{
public:
    CDeviceProbeCalls& Device() override { return m_device; }
    CModemProbeCalls& Modem() override { return m_modem; }
    CWifiProbeCalls& Wifi() override { return m_wifi; }
    CBluetoothProbeCalls& Bluetooth() override { return m_bluetooth; }
    CPrinterProbeCalls& Printer() override { return m_printer; }

private:
    CLoadedDeviceCalls m_device;
    CLoadedModemCalls m_modem;
    CLoadedWifiCalls m_wifi;
    CLoadedBluetoothCalls m_bluetooth;
    CLoadedPrinterCalls m_printer;
};

class HwProbeTour : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        RegisterDeviceResources();
        RegisterModemResources();
    }
    void TearDown() override
    {
        {
            CClockPump pump;
            CloseAll();
        }
        ProbeTest::TearDown();
    }
    void OpenMenu(const char* pszIdentity)
    {
        TerminalSet("model", pszIdentity);
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nPhoneModule=MC8775\r\n";
        UnloadLibraries();
        m_calls = std::make_unique<CTourCalls>();
        RunOnUiThread([this] {
            CHwProbeDlg dlg(*m_calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hMenu = WaitForWindow(L"HwProbe");
        ASSERT_NE(m_hMenu, nullptr);
    }
    // Presses a button of the window and waits for the test it opens: the
    // new window on top.
    HWND OpenFrom(HWND hFrom, UINT nButton)
    {
        EXPECT_TRUE(UiTapWindow(GetDlgItem(hFrom, int(nButton)))) << nButton;
        HWND hTest = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            hTest = UiFindTopLevel(nullptr);
            return hTest != nullptr && hTest != hFrom && IsWindowVisible(hTest);
        })) << "button " << nButton << " opened nothing";
        return hTest;
    }
    // Closes a test and waits until the window it came from is on top again.
    // Before, whatever the test shows by then is on the screen, whole.
    void CloseBackTo(HWND hTest, HWND hBack)
    {
        EXPECT_EQ(UiCaptionOverflows(hTest), std::vector<std::wstring>{});
        PostMessageW(hTest, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hTest) && UiFindTopLevel(nullptr) == hBack; }));
    }
    bool Shows(HWND hTest, UINT nId, const std::wstring& text)
    {
        return WaitUntil([&] { return LongTextOf(nId, hTest) == text; });
    }

    // Waits for the camera in front to present a few more frames.
    static bool FramesFlow()
    {
        return WaitForNewFrames();
    }
    void Quit()
    {
        EXPECT_TRUE(UiTapWindow(GetDlgItem(m_hMenu, IDOK)));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(m_hMenu); }));
        EXPECT_TRUE(Finish());
    }

    HWND m_hMenu = nullptr;
};
