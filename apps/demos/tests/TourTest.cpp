// A tour of the launcher as a user takes it on a fresh terminal: the card,
// barcode and USB demonstrations show what the terminal's devices report,
// the Wireless icon starts the manager and Exit ends the launcher.
#include "DemosTour.h"
#include "WirelessChild.h"

TEST_F(DemosTour, CardAndBarcodeDemonstrationsShowWhatTheTerminalReads)
{
    TerminalSet("barcode.code", "4006381333931");
    TerminalSet("card.track1", "B4111111111111111^DOE/JOHN^2512");
    TerminalSet("card.track2", "4111111111111111=2512101");
    // The fresh terminal is a model with the stripe reader and the barcode engine.
    StartLauncher();

    // The card demonstration: the tracks of a swipe.
    HWND hDemo = OpenDemonstration(IDC_ICON_MAGSWIPE, L"Card");
    ASSERT_NE(hDemo, nullptr);
    EXPECT_EQ(TerminalCommand("swipe"), "swiped\n");
    EXPECT_TRUE(Shows(hDemo, IDC_READ_DATA,
                      L"FIRST:B4111111111111111^DOE/JOHN^2512\r\nSECOND:4111111111111111=2512101"));
    CloseDemonstration(hDemo);

    // The barcode demonstration: the engine's code at a pull of the trigger.
    hDemo = OpenDemonstration(IDC_ICON_BARCODE, L"SymbolBarcode");
    ASSERT_NE(hDemo, nullptr);
    UiKeyDown(38);
    EXPECT_TRUE(Shows(hDemo, IDC_BARCODE_TEXT, L"001: 4006381333931\r\n"));
    UiKeyUp(38);
    CloseDemonstration(hDemo);
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
}

TEST_F(DemosTour, UsbModeStaysWithTheTerminalTheManagerStartsAndExitEnds)
{
    StartLauncher();

    // A fresh terminal's port is a USB device; the switch to NET is the
    // terminal's, and shows again when the demonstration opens anew.
    HWND hDemo = OpenDemonstration(IDC_ICON_USBNET, L"USB NET");
    ASSERT_NE(hDemo, nullptr);
    EXPECT_TRUE(Shows(hDemo, IDC_STATUS, L"Current State: USB"));
    Tap(hDemo, IDC_USE_NET);
    EXPECT_TRUE(Shows(hDemo, IDC_STATUS, L"Current State: NET"));
    EXPECT_TRUE(Within([&] { return IsWindowEnabled(GetDlgItem(hDemo, IDOK)) != FALSE; }));
    EXPECT_EQ(TerminalGetLong("usb.net"), 1);
    CloseWith(hDemo, IDOK);

    hDemo = OpenDemonstration(IDC_ICON_USBNET, L"USB NET");
    ASSERT_NE(hDemo, nullptr);
    EXPECT_TRUE(Shows(hDemo, IDC_STATUS, L"Current State: NET"));
    EXPECT_EQ(IsDlgButtonChecked(hDemo, IDC_USE_NET), UINT(BST_CHECKED));
    Tap(hDemo, IDC_USE_USB);
    EXPECT_TRUE(Shows(hDemo, IDC_STATUS, L"Current State: USB"));
    EXPECT_TRUE(Within([] { return TerminalGetLong("usb.net") == 0; }));
    EXPECT_TRUE(Within([&] { return IsWindowEnabled(GetDlgItem(hDemo, IDOK)) != FALSE; }));
    CloseWith(hDemo, IDOK);

    // The manager runs on its own; the launcher stays.
    TapIcon(IDC_ICON_WIRELESS);
    EXPECT_TRUE(WirelessManagerRuns());
    EndOurWirelessManagers();
    EXPECT_TRUE(IsWindow(m_hLauncher));

    TapIcon(IDC_ICON_EXIT);
    EXPECT_TRUE(Within([&] { return !IsWindow(m_hLauncher); }));
    EXPECT_TRUE(Finish());
    EXPECT_EQ(m_nLauncherResult, IDOK);
    EXPECT_EQ(NewBoxes(), std::vector<std::wstring>{});
}
