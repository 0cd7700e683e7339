// The GPS test with the receiver's text played by the test and parsed by
// the test's copy of DevCtl.
#include <deque>

#include "../GpsDlg.h"
#include "ModemFixture.h"

namespace {
class CPlayedReceiver : public CLoadedModemCalls
{
public:
    bool m_bOpens = true;
    std::mutex m_lock;
    std::deque<std::string> m_chunks;   // one per read; an empty read when none is left
    int m_nReads = 0;
    std::string m_written;
    bool m_bClosed = false;
    int GpsOpen() override { return m_bOpens ? 7 : -1; }
    int GpsRead(int, BYTE* pBuffer, int cbBuffer) override
    {
        std::lock_guard lock(m_lock);
        ++m_nReads;
        if (m_chunks.empty()) return 0;
        const std::string chunk = m_chunks.front();
        m_chunks.pop_front();
        const int cb = std::min(int(chunk.size()), cbBuffer);
        std::copy_n(chunk.begin(), cb, pBuffer);
        return cb;
    }
    void GpsClose(int) override { m_bClosed = true; }
    int ComWrite(int, const BYTE* pData, int cbData) override
    {
        m_written.append(reinterpret_cast<const char*>(pData), size_t(cbData));
        return cbData;
    }
    void Play(const std::string& chunk)
    {
        std::lock_guard lock(m_lock);
        m_chunks.push_back(chunk);
    }
};

const std::string FIX = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                        "$GPGSV,1,1,02,01,40,083,46,02,17,308,41*7A\r\n";

std::wstring CoordinateText(const GPS_COORDINATE& c)
{
    wchar_t sz[64];
    std::swprintf(sz, 64, L"%c: %d\u00B0%d'%.3f\"", wchar_t(c.hemisphere), int(c.degrees), int(c.minutes), double(c.seconds));
    return sz;
}

class ProbeGpsTest : public ModemTest
{
protected:
    std::unique_ptr<CLoadedModemCalls> MakeModemCalls() override { return std::make_unique<CPlayedReceiver>(); }
    CPlayedReceiver& Receiver() { return static_cast<CPlayedReceiver&>(*m_modem); }
    void OpenGps()
    {
        OpenDialog(L"GPS", [this] {
            CGpsDlg dlg(*m_modem);
            return int(dlg.DoModal());
        });
    }
    void Tick() { AdvanceInSteps(300); }
};
}

TEST_F(ProbeGpsTest, ShowsTheFixAndKeepsItForFourFailedReads)
{
    LoadModem();
    OpenGps();
    Receiver().Play(FIX);
    Tick();
    EXPECT_EQ(TextOf(IDC_GPS_TIME), L"2094-3-23 12:35:19");
    // The position as the device library parses it, in the test's format.
    int bValid = 0;
    GPS_COORDINATE latitude{}, longitude{};
    ASSERT_EQ(m_modem->GpsGetPosition(FIX.c_str(), &bValid, &latitude, &longitude), 1);
    EXPECT_EQ(TextOf(IDC_GPS_LATITUDE), CoordinateText(latitude));
    EXPECT_EQ(TextOf(IDC_GPS_LONGITUDE), CoordinateText(longitude));
    EXPECT_EQ(TextOf(IDC_GPS_LONGITUDE).substr(0, 9), L"E: 11\u00B031'");
    EXPECT_EQ(TextOf(IDC_GPS_SPEED), L"22.40KM");
    EXPECT_EQ(TextOf(IDC_GPS_HEIGHT), L"545.40M");
    EXPECT_EQ(TextOf(IDC_GPS_SATELLITES), L"2/8");

    // Text without any sentence: four times the last fix stays, the fifth shows the defaults.
    for (int i = 0; i < 4; ++i) {
        Receiver().Play("noise");
        Tick();
    }
    EXPECT_EQ(TextOf(IDC_GPS_SPEED), L"22.40KM");
    Receiver().Play("noise");
    Tick();
    EXPECT_EQ(TextOf(IDC_GPS_LATITUDE), L"Invalid");
    EXPECT_EQ(TextOf(IDC_GPS_LONGITUDE), L"Invalid");
    EXPECT_EQ(TextOf(IDC_GPS_TIME), L"0000-00-00 00:00:00");
    EXPECT_EQ(TextOf(IDC_GPS_SPEED), L"0.00KM");
    EXPECT_EQ(TextOf(IDC_GPS_HEIGHT), L"0.00M");
    EXPECT_EQ(TextOf(IDC_GPS_SATELLITES), L"0/0");
}

TEST_F(ProbeGpsTest, PausedReadsAreDroppedAndResetSendsTheColdStart)
{
    LoadModem();
    OpenGps();
    Tap(IDC_GPS_STOP);
    EXPECT_EQ(TextOf(IDC_GPS_STOP), L"Start");
    Receiver().Play(FIX);
    Tick();
    EXPECT_EQ(Receiver().m_nReads, 1);   // still read every 300 ms
    EXPECT_EQ(TextOf(IDC_GPS_SPEED), L"0");
    Tap(IDC_GPS_STOP);
    EXPECT_EQ(TextOf(IDC_GPS_STOP), L"Stop");

    Tap(IDC_GPS_RESET);
    EXPECT_EQ(Receiver().m_written, std::string("\xB5\x62\x06\x04\x04\x00\xFF\x07\x00\x00\x14\x75", 12));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"GPS: GPS module reset OK!"});
    Tap(IDC_GPS_EXIT);
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Receiver().m_bClosed);
    EXPECT_EQ(m_nResult, IDOK);
}

TEST_F(ProbeGpsTest, TheLogIsEmptiedBeyond4095Characters)
{
    LoadModem();
    OpenGps();
    const std::string chunk(1500, 'x');
    for (int i = 0; i < 3; ++i) {
        Receiver().Play(chunk);
        Tick();
    }
    WCHAR szLog[8192] = {};
    GetWindowTextW(Item(IDC_GPS_LOG), szLog, 8192);
    EXPECT_EQ(std::wcslen(szLog), 3u * 1502u);
    Receiver().Play(chunk);
    Tick();
    GetWindowTextW(Item(IDC_GPS_LOG), szLog, 8192);
    EXPECT_EQ(std::wcslen(szLog), 1502u);
}

TEST_F(ProbeGpsTest, APortThatDoesNotOpenIsReportedOnce)
{
    LoadModem();
    Receiver().m_bOpens = false;
    OpenGps();
    Tick();
    Tick();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: GPS Port Open failed"});
    EXPECT_EQ(Receiver().m_nReads, 0);
    Tap(IDC_GPS_RESET);   // nothing to reset
    EXPECT_TRUE(Receiver().m_written.empty());
}

namespace {
// The receiver the terminal plays on a fresh root, read through DevCtl.
class TerminalGpsTest : public ModemTest
{
protected:
    void OpenGps()
    {
        OpenDialog(L"GPS", [this] {
            CGpsDlg dlg(*m_modem);
            return int(dlg.DoModal());
        });
    }
    // Reads every 300 ms until the line shows the text (the receiver sends
    // once a second of the clock, on a thread of its own).
    bool ShowsWithinTicks(UINT nId, const std::wstring& text, int nTicks = 40)
    {
        for (int i = 0; i < nTicks; ++i) {
            AdvanceInSteps(300);
            if (TextOf(nId) == text) return true;
        }
        return false;
    }
};
}

TEST_F(TerminalGpsTest, ShowsTheFixTheTerminalsReceiverReports)
{
    TerminalSet("power.flags", 0x02);   // the GPS module powered
    TerminalSet("gps.latitude", "-33.8568");
    TerminalSet("gps.longitude", "151.2153");
    TerminalSet("gps.altitude", "58.3");
    TerminalSet("gps.speed", "12.5");
    TerminalSet("gps.satellites", "05:60:045:41,12:30:200:0,25:10:300:36");
    LoadModem();
    OpenGps();
    EXPECT_TRUE(ShowsWithinTicks(IDC_GPS_LATITUDE, L"S: 33\u00B051'24.480\""));
    EXPECT_EQ(TextOf(IDC_GPS_LONGITUDE), L"E: 151\u00B012'55.080\"");
    EXPECT_EQ(TextOf(IDC_GPS_HEIGHT), L"58.30M");
    EXPECT_EQ(TextOf(IDC_GPS_SPEED), L"12.50KM");
    EXPECT_EQ(TextOf(IDC_GPS_SATELLITES), L"3/2") << "three in view, two with a signal in use";
    // The time is the terminal's own.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_EQ(TextOf(IDC_GPS_TIME).substr(0, 5), std::to_wstring(now.wYear) + L"-");

    // Lost fix: the position goes after five reads without one.
    TerminalSet("gps.fix", 0);
    EXPECT_TRUE(ShowsWithinTicks(IDC_GPS_LATITUDE, L"Invalid"));
    // Switched off, the receiver falls silent: the log stops growing.
    TerminalSet("power.flags", 0);
    AdvanceInSteps(1500);
    const std::wstring log = LongTextOf(IDC_GPS_LOG);
    for (int i = 0; i < 10; ++i) AdvanceInSteps(300);
    EXPECT_EQ(LongTextOf(IDC_GPS_LOG), log);
}
