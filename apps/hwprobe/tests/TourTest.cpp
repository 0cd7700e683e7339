// A tour of the test menu as a user takes it on a fresh terminal: each test
// opened from the menu, run on the libraries loaded for the terminal, shows
// what the terminal's devices report. The clock runs all along, as on the
// terminal; every wait polls for the value with a generous deadline.
#include "TourFixture.h"   // first: the fixtures report through gtest

TEST_F(HwProbeTour, EachDeviceTestShowsWhatTheTerminalsDevicesReport)
{
    // The receiver powered, as `Wireless gps on` leaves it, with a fix.
    TerminalSet("power.flags", 0x02);
    TerminalSet("gps.latitude", "-33.8568");
    TerminalSet("gps.longitude", "151.2153");
    TerminalSet("barcode.code", "9780201379624");
    TerminalSet("battery.voltage", 3912);
    CClockPump pump;
    OpenMenu("QK3C");

    // Power: the battery the terminal reports.
    HWND hTest = OpenFrom(m_hMenu, IDC_BTN_POWER);
    EXPECT_TRUE(WaitUntil([&] { return LongTextOf(IDC_MAIN_BATTERY, hTest).rfind(L"3912mv,", 0) == 0; }))
        << LongTextOf(IDC_MAIN_BATTERY, hTest);
    CloseBackTo(hTest, m_hMenu);

    // GPS: the receiver's fix, sent once a second.
    hTest = OpenFrom(m_hMenu, IDC_BTN_GPS);
    EXPECT_TRUE(Shows(hTest, IDC_GPS_LATITUDE, L"S: 33\u00B051'24.480\"")) << LongTextOf(IDC_GPS_LATITUDE, hTest);
    EXPECT_EQ(LongTextOf(IDC_GPS_LONGITUDE, hTest), L"E: 151\u00B012'55.080\"");
    CloseBackTo(hTest, m_hMenu);

    // Magcard, then its stripe reader test: the swiped card's tracks.
    const HWND hMagcard = OpenFrom(m_hMenu, IDC_BTN_MAGCARD);
    hTest = OpenFrom(hMagcard, IDC_CARD_SWIPE);
    EXPECT_EQ(TerminalCommand("swipe"), "swiped\n");
    EXPECT_TRUE(Shows(hTest, IDC_CARD_READ_TEXT,
                      L"FIRST:B4000001234567899^CARDHOLDER/TEST^2812101000000000000\r\n"
                      L"SECOND:4000001234567899=28121010000000000000"))
        << LongTextOf(IDC_CARD_READ_TEXT, hTest);
    CloseBackTo(hTest, hMagcard);
    CloseBackTo(hMagcard, m_hMenu);

    // MRZ: the lines of a document passed through the reader.
    hTest = OpenFrom(m_hMenu, IDC_BTN_MRZ);
    const std::string line1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
    const std::string line2 = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    // The reader takes a document once the terminal has seen its port
    // opened at the reader's rate.
    EXPECT_TRUE(WaitUntil([&] {
        if (TerminalCommand("mrz " + line1 + " " + line2) == "mrz sent\n") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
    }));
    EXPECT_TRUE(Shows(hTest, IDC_LIST_TEXT,
                      std::wstring(line1.begin(), line1.end()) + L"\r\n" + std::wstring(line2.begin(), line2.end()) +
                          L"\r\n\r\n"))
        << LongTextOf(IDC_LIST_TEXT, hTest);
    CloseBackTo(hTest, m_hMenu);

    // SYMBarcode: the engine's code at a pull of the trigger key.
    hTest = OpenFrom(m_hMenu, IDC_BTN_SYMBARCODE);
    UiKeyDown(0x26);
    EXPECT_TRUE(Shows(hTest, IDC_LIST_TEXT, L"001: 9780201379624\r\n")) << LongTextOf(IDC_LIST_TEXT, hTest);
    UiKeyUp(0x26);
    CloseBackTo(hTest, m_hMenu);

    Quit();
}

TEST_F(HwProbeTour, CameraTestsShowWhatTheirCamerasSee)
{
    CClockPump pump;
    // FingerCamera: a print on the calibrated sensor, captured and frozen.
    const auto print = FingerprintFile("101_1.tif");
    if (!print.empty()) {
        WriteFingerCalibration(Root());
        ASSERT_EQ(TerminalCommand("finger place " + print.string()).rfind("finger placed", 0), 0u);
        OpenMenu("QK3C");
        const HWND hTest = OpenFrom(m_hMenu, IDC_BTN_FINGER);
        EXPECT_TRUE(FramesFlow());
        EXPECT_TRUE(UiTapWindow(GetDlgItem(hTest, IDC_CAPTURE)));
        EXPECT_TRUE(WaitUntil([&] { return LongTextOf(IDC_CAPTURE, hTest) == L"Preview"; }));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(hTest, IDC_PICTURE)));
        // Ridges: dark and light pixels in the middle of the frozen print.
        const UiImage still = UiCaptureWindow(GetDlgItem(hTest, IDC_PICTURE));
        ASSERT_GT(still.cx, 40);
        int nDark = 0, nLight = 0;
        for (int x = still.cx / 2 - 20; x < still.cx / 2 + 20; ++x) {
            const int nRed = GetRValue(still.At(x, still.cy / 2));
            nDark += nRed < 110;
            nLight += nRed > 150;
        }
        EXPECT_GT(nDark, 3);
        EXPECT_GT(nLight, 3);
        CloseBackTo(hTest, m_hMenu);
        Quit();
    }

    // IrisCamera on the model-15 terminal: the generated eye, a dark pupil
    // between the bright whites.
    OpenMenu("P52A");
    const HWND hIris = OpenFrom(m_hMenu, IDC_BTN_IRIS);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(FramesFlow());
    EXPECT_TRUE(UiTapWindow(GetDlgItem(hIris, IDC_CAPTURE)));
    const HWND hStill = GetDlgItem(hIris, IDC_IRIS_STILL);
    const auto pupilBetweenWhites = [&] {
        const UiImage still = UiCaptureWindow(hStill);
        if (still.cy <= 20 || still.cx < still.cy * 4 / 3) return false;
        const int nAside = still.cy * 4 / 3 * 3 / 10;
        return GetRValue(still.At(still.cx / 2, still.cy / 2)) < 60 &&
               GetRValue(still.At(still.cx / 2 - nAside, still.cy / 2)) > 150 &&
               GetRValue(still.At(still.cx / 2 + nAside, still.cy / 2)) > 150;
    };
    EXPECT_TRUE(WaitUntil(pupilBetweenWhites));
    CloseBackTo(hIris, m_hMenu);
    Quit();
}
