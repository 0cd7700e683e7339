// The menu's device buttons on a terminal without the devices: each opens
// its test, which says what it cannot reach and closes again.
#include "HwProbeDlg.h"
#include "DeviceFixture.h"
#include "PipeTestSupport.h"

namespace {
// The fixture derives from ProbeTest and adds no members: Load, Open, Item, WaitFor, BoxTexts,
// Idle and m_hDlg all come from ProbeTest.
class DeviceMenuTest : public ProbeTest
{
};
}

TEST_F(DeviceMenuTest, EachDeviceButtonOpensItsTest)
{
    Load("QK3C");
    Open<CHwProbeDlg>(L"HwProbe");
    // Each row pairs a menu button with the caption of the top-level window it should open and the
    // message box texts expected, in order, while that window opens; an empty list means no box at
    // all.
    const struct {
        UINT nButton;
        const wchar_t* pszCaption;
        std::vector<std::wstring> boxes;
    } tests[] = {
        {IDC_BTN_SYSTEM, L"System", {}},
        {IDC_BTN_SDCARD, L"SDCard", {}},
        {IDC_BTN_MAGCARD, L"Magcard", {}},
        {IDC_BTN_FINGER_ADJUST, L"FingerAdjust", {}},
        {IDC_BTN_SYMBARCODE, L"SYMBarcode", {L"HwProbe: SYB_OpenBarcode Failed"}},
        {IDC_BTN_MRZ, nullptr, {L"HwProbe: CRX_Open Failed"}},
        {IDC_BTN_CHIPREAD, L"ChipRead",
         {L"HwProbe: CRX_Open Failed", L"HwProbe: SmartCard context is not initialized",
          L"HwProbe: Cannot find valid reader!"}},
    };
    for (const auto& t : tests) {
        ASSERT_TRUE(UiTapWindow(Item(t.nButton)));
        HWND hTest = nullptr;
        {
            CClockPump pump;   // a test may wait for its reader before it shows
            // The check against m_hDlg matters for the MRZ row, whose caption is nullptr: there
            // UiFindTopLevel(nullptr) may still return the menu itself, and the wait must not end
            // until the test window has taken its place.
            WaitFor([&] {
                hTest = UiFindTopLevel(t.pszCaption);
                return hTest != nullptr && hTest != m_hDlg;
            });
            // The idle wait stays inside the pump's scope, so boxes the test raises while it
            // starts are already up when BoxTexts is read.
            UiWaitIdle(LOADED_HOST_MS);
        }
        // Streaming nButton names the failing row in the failure message.
        ASSERT_NE(hTest, nullptr) << t.nButton;
        ASSERT_NE(hTest, m_hDlg) << t.nButton;
        EXPECT_EQ(BoxTexts(), t.boxes) << t.nButton;
        // The close is posted and run by Idle; the next two checks prove the window is gone and
        // the menu is on top again, so the next row taps a visible menu.
        PostMessageW(hTest, WM_CLOSE, 0, 0);
        Idle();
        EXPECT_FALSE(IsWindow(hTest)) << t.nButton;
        EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg) << t.nButton;
    }
}

TEST_F(DeviceMenuTest, SystemDeviceIdOpensTheDeviceNameDialog)
{
    Load("QK3C");
    Open<CHwProbeDlg>(L"HwProbe");
    ASSERT_TRUE(UiTapWindow(Item(IDC_BTN_SYSTEM)));
    HWND hSystem = nullptr;
    WaitFor([&] { return (hSystem = UiFindTopLevel(L"System")) != nullptr; });
    ASSERT_NE(hSystem, nullptr);
    Idle();
    ASSERT_TRUE(UiTapWindow(GetDlgItem(hSystem, IDC_SYS_DEVICE_ID)));
    HWND hDeviceId = nullptr;
    WaitFor([&] { return (hDeviceId = UiFindTopLevel(L"Device ID")) != nullptr; });
    ASSERT_NE(hDeviceId, nullptr);
    Idle();
    PostMessageW(hDeviceId, WM_CLOSE, 0, 0);
    Idle();
    EXPECT_EQ(UiFindTopLevel(nullptr), hSystem);
    PostMessageW(hSystem, WM_CLOSE, 0, 0);
    Idle();
    EXPECT_EQ(UiFindTopLevel(nullptr), m_hDlg);
}
