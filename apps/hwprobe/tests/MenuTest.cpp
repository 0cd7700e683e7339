// The test menu driven headless: presses refused by model and battery, the
// tests it opens, and the vibrator test it leads to.
#include "HwProbeDlg.h"
#include "ProbeFixture.h"
#include "VibrationMoto.h"
#include "../bluetooth/BluetoothResources.h"
#include "../device/DeviceResources.h"
#include "../modem/ModemResources.h"
#include "../printer/PrinterResources.h"
#include "../wifi/WifiResources.h"

namespace {
// Each OpenMenu reloads the libraries, so one test can try several terminal identities in turn.
class MenuTest : public ProbeTest
{
protected:
    // The libraries read the terminal model only when they load, so a new identity needs a fresh
    // Load. Windows are closed and the power workers allowed to finish first, because the loaded
    // libraries go away before the new ones come in.
    HWND OpenMenu(const char* pszIdentity, const char* pszCamerasKey = "")
    {
        CloseAll();
        LetWorkersFinish();
        Load(pszIdentity, pszCamerasKey);
        return Open<CHwProbeDlg>(L"HwProbe");
    }
    // The boxes a press showed; the press must leave the menu on top.
    std::vector<std::wstring> Press(UINT nId)
    {
        Tap(nId);
        // The top-level window is still the menu only if the press opened no test window over it.
        EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg) << "button " << nId << " opened a window";
        return BoxTexts();
    }
};
using Boxes = std::vector<std::wstring>;
}

// Each case reloads the menu with its own identity and battery voltage, then checks the boxes that
// one press produced.
TEST_F(MenuTest, PressesRefusedByModelAndBattery)
{
    const struct {
        const char* pszIdentity;
        const char* pszCamerasKey;
        int nMillivolts;
        UINT nButton;
        // An empty expected list means the press must neither show a box nor open a window.
        const wchar_t* pszBox;  // null: refused without a box, nothing opened
    } cases[] = {
        // No modem on model 20: refused before the battery is asked.
        {"RWVV", "", 3300, IDC_BTN_GPRS, L"HwProbe: Device does not support"},
        {"RWVV", "", 3900, IDC_BTN_FINGER_ADJUST, L"HwProbe: Device does't support"},
        {"RWVV", "", 3900, IDC_BTN_MRZ, L"HwProbe: Device does not support"},
        {"RWVV", "", 3900, IDC_BTN_SYMBARCODE, L"HwProbe: Device not supported"},
        {"QK3C", "", 3700, IDC_BTN_GPRS, L"HwProbe: Low voltage,cannot open"},
        // Enough for the modem, not for the barcode engine.
        {"QK3C", "", 3800, IDC_BTN_SYMBARCODE, L"HwProbe: Low voltage,cannot open"},
        {"QK3C", "", 3900, IDC_BTN_IRIS, L"HwProbe: Device does't support"},
        {"QK3C", "", 3900, IDC_BTN_BARCODE, nullptr},
        {"QK3C", "", 3900, IDC_BTN_BLANK, nullptr},
    };
    for (const auto& c : cases) {
        // The voltage is set before OpenMenu, so each case starts from its own reading rather than
        // the previous case's.
        TerminalSet("battery.voltage", c.nMillivolts);
        OpenMenu(c.pszIdentity, c.pszCamerasKey);
        const Boxes expected = c.pszBox ? Boxes{c.pszBox} : Boxes{};
        // For example, "QK3C" at 3800 mV with the barcode button expects one low-voltage box,
        // while the same voltage was enough for the modem.
        EXPECT_EQ(Press(c.nButton), expected) << c.pszIdentity << " button " << c.nButton;
    }
}

TEST_F(MenuTest, EachButtonOpensItsTest)
{
    OpenMenu("QK3C");
    const struct {
        UINT nButton;
        const wchar_t* pszCaption;
    } tests[] = {{IDC_BTN_KEY, L"Key"},           {IDC_BTN_MEMORY, L"Memory"},   {IDC_BTN_DISPLAY, L"Display"},
                 {IDC_BTN_SCREEN, L"TouchScreen"}, {IDC_BTN_POWER, L"Power"},     {IDC_BTN_VOICE, L"Voice"},
                 {IDC_BTN_VIBRATION, L"VibratMotor"}};
    // Each test is closed again and the menu must be back on top before the next button is tapped,
    // so one test's window cannot be mistaken for the next one's.
    for (const auto& t : tests) {
        Tap(t.nButton);
        const HWND hTest = WaitForWindow(t.pszCaption);
        ASSERT_NE(hTest, nullptr) << t.nButton;
        ASSERT_NE(hTest, m_hDlg) << t.nButton;
        PostMessageW(hTest, WM_CLOSE, 0, 0);
        Idle();
        EXPECT_FALSE(IsWindow(hTest)) << t.nButton;
        EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg) << t.nButton;
    }
}

TEST_F(MenuTest, IrisTestOpensOnModels10And15)
{
    // Model 10 has no camera manager: the test opens and says so after the
    // camera library's own complaint. Model 15's iris camera opens.
    for (const auto& [pszIdentity, pszKey] : {std::pair{"none", "KESTRANE"}, {"P52A", ""}}) {
        // Only "P52A" is expected to open the camera without complaint.
        const bool bHasIris = std::string(pszIdentity) == "P52A";
        OpenMenu(pszIdentity, pszKey);
        Tap(IDC_BTN_IRIS);
        const HWND hIris = WaitForWindow(L"IrisCamera");
        ASSERT_NE(hIris, m_hDlg) << pszIdentity;
        const auto boxes = BoxTexts();
        if (bHasIris) {
            EXPECT_TRUE(boxes.empty()) << pszIdentity;
        } else {
            // An assert rather than an expectation, because back() on an empty vector would be
            // undefined.
            ASSERT_FALSE(boxes.empty());
            // Only the last box is checked, since the camera library's own complaint may come
            // before it.
            EXPECT_EQ(boxes.back(), L"HwProbe: Iris Camera error");
        }
        Tap(IDC_TEST_EXIT, hIris);
    }
}

TEST_F(MenuTest, PowerTestOpensAndFocusReturnsToItsButton)
{
    OpenMenu("QK3C");
    Tap(IDC_BTN_POWER);
    const HWND hPower = WaitForWindow(L"Power");
    ASSERT_NE(hPower, nullptr);
    ASSERT_NE(hPower, m_hDlg);
    Tap(IDC_TEST_EXIT, hPower);
    EXPECT_FALSE(IsWindow(hPower));
    EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg);
    // The keyboard focus is back on "Power": Space presses it again.
    UiKey(VK_SPACE);
    UiWaitIdle(LOADED_HOST_MS);
    const HWND hAgain = WaitForWindow(L"Power");
    ASSERT_NE(hAgain, m_hDlg);
    Tap(IDC_TEST_OK, hAgain);

    // Quit ends the menu.
    Tap(IDOK);
    EXPECT_TRUE(Finish());
}

TEST_F(MenuTest, VibratorFollowsStartAndStopAndOutlivesTheDialog)
{
    OpenMenu("QK3C");
    Tap(IDC_BTN_VIBRATION);
    const HWND hVibra = WaitForWindow(L"VibratMotor");
    ASSERT_NE(hVibra, m_hDlg);
    Tap(IDC_VIBRA_START, hVibra);
    // The vibrator state is read through the terminal's "led.1" value.
    EXPECT_EQ(TerminalGetLong("led.1"), 1);
    Tap(IDC_VIBRA_STOP, hVibra);
    EXPECT_EQ(TerminalGetLong("led.1"), 0);
    Tap(IDC_VIBRA_START, hVibra);
    // The dialog is closed while the vibrator runs, and "led.1" must stay at 1 afterwards.
    Tap(IDOK, hVibra);
    EXPECT_FALSE(IsWindow(hVibra));
    EXPECT_EQ(TerminalGetLong("led.1"), 1);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MenuTest, CaptionsFitTheirControls)
{
    OpenMenu("QK3C");
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{});
}

TEST_F(MenuTest, EveryDialogTemplateLiesOnTheScreenWithItsCaptionsWhole)
{
    // Every module's resources are registered, so the list of templates covers the dialogs of all
    // the modules.
    RegisterHwProbeResources();
    RegisterDeviceResources();
    RegisterModemResources();
    RegisterWifiResources();
    RegisterBluetoothResources();
    RegisterPrinterResources();
    // An empty list of faults means the template lies on the screen and none of its captions is
    // cut off.
    for (const DLGTEMPLATEDATA* pTemplate : UiRegisteredDialogTemplates(UiMainModule()))
        EXPECT_EQ(UiTemplateLayoutFaults(pTemplate), std::vector<std::wstring>{});
}
