// The GPS information dialog on the headless screen, with the test playing
// the receiver on the far end of "GPS1:".
#include <array>

#include "../SkyPlot.h"
#include "ui/CommCtrl.h"
#include "DialogFixture.h"
#include "../../tests/SerialPeer.h"

namespace {
constexpr long FLAG_GPS = 0x02;
// Position 48 deg 7.03812' N, 11 deg 31' E, 22.4 knots; 545.4 m; three
// satellites in view: one on the eastern horizon, one half-way up in the
// north with no signal, one overhead.
const char* const FIX =
    "$GPRMC,123519.00,A,4807.03812,N,01131.00000,E,022.4,084.4,230394,003.1,W*6A\r\n"
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
    "$GPGSV,1,1,03,03,00,090,42,04,45,000,00,06,90,123,30*74\r\n";
const char* const HEIGHT_ONLY = "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,546.0,M,46.9,M,,*47\r\n";

class GpsInfoDlgTest : public DevCtlDialogTest
{
protected:
    void SetUp() override
    {
        DevCtlDialogTest::SetUp();
        TerminalSet("power.flags", FLAG_GPS);
        m_peer = std::make_unique<CSerialPeer>("GPS1");
    }
    HWND ShowGps() { return Show("GPS_ShowInfoDlg", L"GPS"); }
    // Ticks of the dialog's 300 ms timer, one at a time: each reads the port
    // for up to 200 ms of real time, and a tick that came due meanwhile
    // would be merged with the next.
    void Ticks(int nCount)
    {
        for (int i = 0; i < nCount; ++i) Advance(300);
    }
    // One reading of the dialog: the receiver's text arrives, then one tick.
    void Receive(const char* pszText)
    {
        m_peer->Write(pszText);
        Ticks(1);
    }
    // Taps "Reset" and says whether the receiver got the cold start within
    // nWaitMs of real time (a cold start that must not come is looked for
    // briefly; one that must is waited for).
    bool ResetReachesTheReceiver(int nWaitMs = LOADED_HOST_MS)
    {
        Tap(IDC_GPS_RESET);
        const std::string coldStart("\xB5\x62\x06\x04\x04\x00\xFF\x07\x00\x00\x14\x75", 12);
        return m_peer->ReadCount(coldStart.size(), nWaitMs) == coldStart;
    }
    // A pixel of the sky plot on the screen, in the plot's own coordinates.
    COLORREF PlotPixel(int x, int y)
    {
        RECT rc{};
        GetWindowRect(Item(IDC_SKY_PLOT), &rc);
        return UiCaptureScreen().At(rc.left + x, rc.top + y);
    }

    std::unique_ptr<CSerialPeer> m_peer;
};
}

TEST(SkyPlot, PointsOfTheHorizonTheZenithAndHalfWayUp)
{
    const struct { int nElevation, nAzimuth, x, y; } cases[] = {
        {0, 90, 157, 84},  // the cosine of a nearly full turn, times 67, truncates to 66
        {90, 0, 91, 84},
        {90, 270, 91, 84},
        {45, 0, 91, 51},
    };
    for (const auto& c : cases) {
        const SkyPoint pt = SkyPlotPoint(c.nElevation, c.nAzimuth);
        EXPECT_EQ(pt.x, c.x) << c.nElevation << "/" << c.nAzimuth;
        EXPECT_EQ(pt.y, c.y) << c.nElevation << "/" << c.nAzimuth;
    }
}

TEST_F(GpsInfoDlgTest, RefusesWithoutPowerOrPort)
{
    TerminalSet("power.flags", 0);
    Library();
    m_devctl->Call<void>("GPS_ShowInfoDlg");
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"GPS: Power is not open"});
    EXPECT_EQ(UiFindTopLevel(L"GPS"), nullptr);

    TerminalSet("power.flags", FLAG_GPS);
    std::ofstream(HostStateFolder() / "serial-ports") << "GPS1=/nonexistent/tty\n";
    m_devctl->Call<void>("GPS_ShowInfoDlg");
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"GPS: Port is not ready"});
}

TEST_F(GpsInfoDlgTest, ShowsPositionSpeedHeightAndSatellites)
{
    ShowGps();
    EXPECT_EQ(Text(IDC_LATITUDE), L"Invalid");
    EXPECT_EQ(Text(IDC_FIRST_PRN), L"-");
    Receive(FIX);
    EXPECT_EQ(Text(IDC_LATITUDE), L"N: 48\u00B07'2.287\"");
    EXPECT_EQ(Text(IDC_LONGITUDE), L"E: 11\u00B031'0.000\"");
    EXPECT_EQ(Text(IDC_SPEED), L"41.48KM") << "22.4 knots";
    EXPECT_EQ(Text(IDC_ALTITUDE), L"545.40M");
    const struct { std::wstring bar, prn; int nPos; } bars[] = {
        {L"42", L"3", 42}, {L"0", L"4", 0}, {L"30", L"6", 30}, {L"0", L"-", 0}, {L"0", L"-", 0}};
    for (UINT i = 0; i < std::size(bars); ++i) {
        EXPECT_EQ(Text(IDC_FIRST_BAR + i), bars[i].bar) << i;
        EXPECT_EQ(Text(IDC_FIRST_PRN + i), bars[i].prn) << i;
        EXPECT_EQ(SendMessageW(Item(IDC_FIRST_BAR + i), PBM_GETPOS, 0, 0), bars[i].nPos) << i;
    }
}

TEST_F(GpsInfoDlgTest, SkyPlotMarksEachSatelliteBySignal)
{
    ShowGps();
    Receive(FIX);
    Ticks(1);  // the plot is drawn on the second tick
    const struct { int x, y; COLORREF crInside; } markers[] = {
        {157, 84, 0x008000}, {91, 51, 0xC80000}, {91, 84, 0x008000}};
    for (const auto& m : markers) {
        EXPECT_EQ(PlotPixel(m.x - 6, m.y - 6), 0xA0A0A0u) << m.x << "," << m.y;
        EXPECT_EQ(PlotPixel(m.x + 5, m.y + 5), 0xA0A0A0u) << m.x << "," << m.y;
        EXPECT_EQ(PlotPixel(m.x - 5, m.y - 5), m.crInside) << m.x << "," << m.y;
        EXPECT_EQ(PlotPixel(m.x + 4, m.y + 4), m.crInside) << m.x << "," << m.y;
    }
    EXPECT_NE(PlotPixel(91 - 5, 151 - 5), 0x008000u) << "no satellite in the south";
}

TEST_F(GpsInfoDlgTest, TenTextsWithoutAnItemGiveItUp)
{
    ShowGps();
    Receive(FIX);
    for (int i = 0; i < 9; ++i) Receive(HEIGHT_ONLY);
    EXPECT_EQ(Text(IDC_LATITUDE), L"N: 48\u00B07'2.287\"");
    EXPECT_EQ(Text(IDC_SPEED), L"41.48KM");
    Receive(HEIGHT_ONLY);
    EXPECT_EQ(Text(IDC_LATITUDE), L"Invalid");
    EXPECT_EQ(Text(IDC_LONGITUDE), L"Invalid");
    EXPECT_EQ(Text(IDC_SPEED), L"0.00KM");
    EXPECT_EQ(Text(IDC_ALTITUDE), L"546.00M");
    EXPECT_EQ(Text(IDC_FIRST_BAR), L"42") << "the bars keep their values";
}

TEST_F(GpsInfoDlgTest, AnEmptyAltitudeShowsZeroAtOnce)
{
    ShowGps();
    Receive(FIX);
    EXPECT_EQ(Text(IDC_ALTITUDE), L"545.40M");
    Receive("$GPGGA,123521,4807.038,N,01131.000,E,0,,,,M,,M,,*47\r\n");
    EXPECT_EQ(Text(IDC_ALTITUDE), L"0.00M");
}

TEST_F(GpsInfoDlgTest, SilentReceiverIsClosedAndOpenedAgain)
{
    ShowGps();
    EXPECT_TRUE(ResetReachesTheReceiver());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"GPS: GPS module reset OK!"});

    Ticks(7);  // two seconds without a word: the port is closed
    EXPECT_FALSE(ResetReachesTheReceiver(100));
    EXPECT_TRUE(Boxes().empty());
    Ticks(3);
    EXPECT_FALSE(ResetReachesTheReceiver(100));
    Ticks(1);  // about a second later it is open again
    EXPECT_TRUE(ResetReachesTheReceiver());

    Receive(FIX);
    EXPECT_EQ(Text(IDC_ALTITUDE), L"545.40M");
}

TEST_F(GpsInfoDlgTest, OnlyQuitClosesItAndThePortGoesWithIt)
{
    ShowGps();
    for (BYTE bVk : {BYTE(VK_RETURN), BYTE(VK_ESCAPE), BYTE(VK_CANCEL)}) UiKey(bVk);
    Idle();
    EXPECT_TRUE(IsWindow(m_hDlg));
    Tap(IDC_GPS_QUIT);
    EXPECT_TRUE(Finish());
    // The line is free again: another opener gets it.
    const int hPort = m_devctl->Call<int>("GPS_Open");
    EXPECT_NE(hPort, -1);
    m_devctl->Call<int>("GPS_Close", hPort);
}

TEST_F(GpsInfoDlgTest, TextsComeFromTheLibrarysLanguageFile)
{
    WriteSettings("Language=/Windows/Deutsch.ini\r\nFontSize=-12\r\n");
    std::ofstream(Host("Windows/Deutsch.ini")) << "[DevCtl_GpsDlg]\r\nQuit=Beenden\r\nPower is not open=Kein Strom\r\n"
                                                  "[DevCtl_]\r\nReset=Falsch\r\n";
    TerminalSet("power.flags", 0);
    Library();
    m_devctl->Call<void>("GPS_ShowInfoDlg");
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"GPS: Kein Strom"});

    TerminalSet("power.flags", FLAG_GPS);
    ShowGps();
    EXPECT_EQ(Text(IDC_GPS_QUIT), L"Beenden");
    EXPECT_EQ(Text(IDC_GPS_RESET), L"Reset") << "only the dialog's own section counts";
    EXPECT_EQ(Text(IDC_LATITUDE), L"Invalid");
}

namespace {
// The receiver the terminal plays on a fresh root.
class TerminalGpsInfoDlgTest : public DevCtlDialogTest
{
protected:
    // Ticks of the 300 ms timer until the text shows (the receiver sends
    // once a second of the clock, on a thread of its own).
    bool ShowsWithinTicks(UINT nId, const std::wstring& text)
    {
        for (int i = 0; i < 40; ++i) {
            Advance(300);
            if (Text(nId) == text) return true;
        }
        return false;
    }
};
}

TEST_F(TerminalGpsInfoDlgTest, ShowsTheFixOfTheTerminalsReceiver)
{
    TerminalSet("power.flags", FLAG_GPS);
    TerminalSet("gps.latitude", "48.1173");
    TerminalSet("gps.longitude", "-11.5");
    TerminalSet("gps.speed", "22.4");
    TerminalSet("gps.altitude", "545.4");
    TerminalSet("gps.satellites", "03:00:090:42,04:45:000:0,06:90:123:30");
    Show("GPS_ShowInfoDlg", L"GPS");
    EXPECT_TRUE(ShowsWithinTicks(IDC_LATITUDE, L"N: 48\u00B07'2.280\""));
    EXPECT_EQ(Text(IDC_LONGITUDE), L"W: 11\u00B030'0.000\"");
    EXPECT_EQ(Text(IDC_SPEED), L"41.48KM") << "22.4 knots";
    EXPECT_EQ(Text(IDC_ALTITUDE), L"545.40M");
    const struct { std::wstring bar, prn; } bars[] = {{L"42", L"3"}, {L"0", L"4"}, {L"30", L"6"}, {L"0", L"-"}};
    for (UINT i = 0; i < std::size(bars); ++i) {
        EXPECT_EQ(Text(IDC_FIRST_BAR + i), bars[i].bar) << i;
        EXPECT_EQ(Text(IDC_FIRST_PRN + i), bars[i].prn) << i;
    }
}
