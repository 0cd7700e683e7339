/*
 * Tests the NMEA sentence parsers, first directly and then through the library exports. Each
 * parser takes a block of text, finds the sentence type it wants ($GPGSV, $GPRMC or $GPGGA) and
 * fills the caller's records. The tests prefill output records with 0xA5, so they can tell which
 * fields a parser wrote and which it left alone, including on failure. The GPS tests open the
 * receiver port through the library, feed it text from a simulated serial peer, and hand what was
 * read to the parser exports.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../Nmea.h"
#include "DevCtl.h"
#include "DevCtlLibrary.h"
#include "SerialPeer.h"
#include "UtilBase.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
// Three $GPGSV messages, numbered 1 to 3 of 3, announce 11 satellites in all. Each message carries
// four satellites except the last, which carries three and ends with an empty fourth group.
const std::string GSV_SET =
    "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n"
    "$GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00*74\r\n"
    "$GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,*4D\r\n";
const std::string RMC = "$GPRMC,081836.5,A,4807.03812,N,01131.00000,E,022.4,084.4,130998,011.3,E*62\r\n";
const std::string GGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// Twelve slots and a count, all filled with 0xA5 first. After a parse, the count or any field that
// still reads 0xA5 was not written.
struct Satellites {
    BYTE nCount = 0xA5;
    GPS_SATELLITE_INFO info[12];
    Satellites() { std::memset(info, 0xA5, sizeof info); }
    bool Parse(const std::string& text) { return ParseVisibleSatellites(text, &nCount, info); }
};
}

TEST(Nmea, SatelliteSetOfThreeMessages)
{
    Satellites satellites;
    // Text before the first $GPGSV, here an unrelated sentence, is skipped.
    ASSERT_TRUE(satellites.Parse("$GPGGA,junk\r\n" + GSV_SET));
    EXPECT_EQ(satellites.nCount, 11);
    const struct { int nPrn, nElevation, nAzimuth, nSnr; } expected[] = {
        {3, 3, 111, 0},   {4, 15, 270, 0},  {6, 1, 10, 0},   {13, 6, 292, 0},  {14, 25, 170, 0}, {16, 57, 208, 39},
        {18, 67, 296, 40}, {19, 40, 246, 0}, {22, 42, 67, 42}, {24, 14, 311, 43}, {27, 5, 244, 0}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(satellites.info[i].prn, expected[i].nPrn) << i;
        EXPECT_EQ(satellites.info[i].elevation, expected[i].nElevation) << i;
        EXPECT_EQ(satellites.info[i].azimuth, expected[i].nAzimuth) << i;
        EXPECT_EQ(satellites.info[i].snr, expected[i].nSnr) << i;
        EXPECT_EQ(satellites.info[i].reserved, 0xA5) << i;  // never written
    }
    // Only the 11 announced slots are filled, so the twelfth slot keeps the fill.
    EXPECT_EQ(satellites.info[11].prn, 0xA5);
}

TEST(Nmea, SatelliteEdgeCases)
{
    Satellites empty;
    // In this message an empty elevation reads 91, an empty azimuth reads 361, and an empty
    // signal-to-noise field reads 0.
    ASSERT_TRUE(empty.Parse("$GPGSV,1,1,02,07,,,,09,45,,31*70\r\n"));
    EXPECT_EQ(empty.nCount, 2);
    EXPECT_EQ(empty.info[0].prn, 7);
    EXPECT_EQ(empty.info[0].elevation, 91);
    EXPECT_EQ(empty.info[0].azimuth, 361);
    EXPECT_EQ(empty.info[0].snr, 0);
    EXPECT_EQ(empty.info[1].elevation, 45);
    EXPECT_EQ(empty.info[1].azimuth, 361);
    EXPECT_EQ(empty.info[1].snr, 31);

    // The count byte shows how far each failing parse got. It reads 0xA5 when no usable first
    // message was found, and it reads the announced count when the header was read but a later
    // message or satellite could not be.
    const struct {
        const char* pszCase;
        std::string text;
        int nCount;  // what the count byte reads afterwards
    } failures[] = {
        {"second message first", GSV_SET.substr(GSV_SET.find("$GPGSV,3,2")), 0xA5},
        {"no line end", "$GPGSV,1,1,01,07,10,020,30*70", 0xA5},
        {"none in view", "$GPGSV,1,1,00,,,,*79\r\n", 0},
        {"next message missing", GSV_SET.substr(0, GSV_SET.find("$GPGSV,3,2")), 11},
        {"satellite runs past its line", "$GPGSV,1,1,04,01,02,003,04,05,06,007,08\r\n$GPGSV,x\r\n", 4},
        {"no sentence", GGA, 0xA5},
    };
    for (const auto& c : failures) {
        // A fresh record for each case, so every case starts from the 0xA5 fill.
        Satellites satellites;
        EXPECT_FALSE(satellites.Parse(c.text)) << c.pszCase;
        EXPECT_EQ(satellites.nCount, c.nCount) << c.pszCase;
    }
}

TEST(Nmea, RecommendedMinimumSentence)
{
    SYSTEMTIME time;
    std::memset(&time, 0xA5, sizeof time);
    // The time 081836.5 gives 08:18:36, and the date 130998 gives day 13, month 9 and a two-digit
    // year 98 that is read as 2098.
    ASSERT_TRUE(ParseDateTime(RMC, &time));
    EXPECT_EQ(time.wHour, 8);
    EXPECT_EQ(time.wMinute, 18);
    EXPECT_EQ(time.wSecond, 36);
    EXPECT_EQ(time.wMilliseconds, 5);  // the digits after the point, as a number
    EXPECT_EQ(time.wDay, 13);
    EXPECT_EQ(time.wMonth, 9);
    EXPECT_EQ(time.wYear, 2098);
    EXPECT_EQ(time.wDayOfWeek, 0xA5A5);  // not written

    int bValid = -1;
    GPS_COORDINATE latitude, longitude;
    std::memset(&latitude, 0xA5, sizeof latitude);
    // 4807.03812 N gives 48 degrees and 7 minutes, and the remaining fraction of a minute becomes
    // seconds: 0.03812 × 60 = 2.2872.
    ASSERT_TRUE(ParsePosition(RMC, &bValid, &latitude, &longitude));
    EXPECT_EQ(bValid, 1);
    EXPECT_EQ(latitude.hemisphere, 'N');
    EXPECT_EQ(latitude.degrees, 48);
    EXPECT_EQ(latitude.minutes, 7);
    // The reserved byte is never written, so it keeps the fill.
    EXPECT_EQ(latitude.reserved, 0xA5);
    EXPECT_FLOAT_EQ(latitude.seconds, 2.2872f);
    EXPECT_EQ(longitude.hemisphere, 'E');
    EXPECT_EQ(longitude.degrees, 11);
    EXPECT_EQ(longitude.minutes, 31);
    EXPECT_FLOAT_EQ(longitude.seconds, 0.0f);

    float fSpeed = 0;
    // The speed field 022.4 gives 22.4.
    ASSERT_TRUE(ParseSpeed(RMC, &fSpeed));
    EXPECT_FLOAT_EQ(fSpeed, 22.4f);

    const std::string whole = "$GPRMC,123519,A,4807.038,N,01131.000,E,,,230394,,*6A\r\n";
    // A time with no fractional part gives 0 milliseconds.
    ASSERT_TRUE(ParseDateTime(whole, &time));
    EXPECT_EQ(time.wMilliseconds, 0);
    EXPECT_FALSE(ParseSpeed(whole, &fSpeed));  // empty speed field
}

TEST(Nmea, VoidFixAndIncompleteLines)
{
    const std::string voidFix = "$GPRMC,081836,V,4807.03812,N,01131.00000,E,0.0,0.0,130998,,*70\r\n";
    int bValid = -1;
    GPS_COORDINATE latitude{}, longitude{};
    // Status V makes ParsePosition fail, and it sets the valid flag to 0.
    EXPECT_FALSE(ParsePosition(voidFix, &bValid, &latitude, &longitude));
    EXPECT_EQ(bValid, 0);
    SYSTEMTIME time{};
    EXPECT_TRUE(ParseDateTime(voidFix, &time));  // the status is not looked at

    // bValid stays -1 where parsing never reached the sentence's fields, that is, with no line end
    // or no $GPRMC. In the other failures shown it is set to 0.
    const struct {
        const char* pszCase;
        std::string text;
        int nValid;
    } failures[] = {
        {"no line end", RMC.substr(0, RMC.size() - 2), -1},
        {"empty latitude", "$GPRMC,081836,A,,N,01131.00000,E,0.0,0.0,130998,,*70\r\n", 0},
        {"short line", "$GPRMC,081836,A,4807.1,N,01131.2,E\r\n", 0},
        {"latitude without minutes", "$GPRMC,081836,A,48,N,01131.00000,E,0.0,0.0,130998,,*70\r\n", 0},
        {"no sentence", GGA, -1},
    };
    for (const auto& c : failures) {
        bValid = -1;
        EXPECT_FALSE(ParsePosition(c.text, &bValid, &latitude, &longitude)) << c.pszCase;
        EXPECT_EQ(bValid, c.nValid) << c.pszCase;
    }
    // An empty time field, and then an empty date field, each make ParseDateTime fail.
    EXPECT_FALSE(ParseDateTime("$GPRMC,,A,4807.03812,N,01131.00000,E,0.0,0.0,130998,,*70\r\n", &time));
    EXPECT_FALSE(ParseDateTime("$GPRMC,081836,A,4807.03812,N,01131.00000,E,0.0,0.0,,,*70\r\n", &time));
}

TEST(Nmea, FixedDataSentence)
{
    float fHeight = 0;
    BYTE nInUse = 0;
    // The $GPGGA sentence is found after an $GPRMC in the same text. Its altitude 545.4 and its 08
    // satellites in use are read.
    ASSERT_TRUE(ParseHeight(RMC + GGA, &fHeight));
    EXPECT_FLOAT_EQ(fHeight, 545.4f);
    ASSERT_TRUE(ParseSatellitesInUse(GGA, &nInUse));
    EXPECT_EQ(nInUse, 8);
    // A line ended by a bare newline is accepted, and a negative height is read with its sign.
    ASSERT_TRUE(ParseHeight("$GPGGA,1,2,N,3,E,1,04,0.9,-12.5,M,,,,*47\n", &fHeight));
    EXPECT_FLOAT_EQ(fHeight, -12.5f);
    // Cut after 30 characters, the sentence has neither a height field nor a line end, so the
    // parse fails.
    EXPECT_FALSE(ParseHeight(GGA.substr(0, 30), &fHeight));
    // The $GPRMC text holds no $GPGGA sentence, so there is nothing to read.
    EXPECT_FALSE(ParseSatellitesInUse(RMC, &nInUse));

    // A receiver without a fix leaves both fields empty: they read as 0.
    const std::string noFix = "$GPGGA,123519,,,,,0,,,,M,,M,,*66\r\n";
    fHeight = 7.5f;
    nInUse = 9;
    EXPECT_TRUE(ParseHeight(noFix, &fHeight));
    EXPECT_EQ(fHeight, 0.0f);
    EXPECT_TRUE(ParseSatellitesInUse(noFix, &nInUse));
    EXPECT_EQ(nInUse, 0);
    // Present but not a number still fails, and leaves the output alone.
    fHeight = 7.5f;
    EXPECT_FALSE(ParseHeight("$GPGGA,1,2,N,3,E,1,04,0.9,M,M,,,,*47\n", &fHeight));
    EXPECT_EQ(fHeight, 7.5f);
}

namespace {
class GpsTest : public TerminalTest
{
protected:
    // The serial tests run on the real clock rather than the terminal's virtual one.
    bool UsesVirtualClock() const override { return false; }
};
}

TEST_F(GpsTest, PortAndParsersThroughTheLibrary)
{
    CSerialPeer receiver("GPS1");
    CDevCtlLibrary devctl;
    const int hPort = devctl.Call<int>("GPS_Open");
    ASSERT_NE(hPort, -1);
    // The peer writes the three satellite messages and the RMC sentence as one block, and a single
    // GPS_Read is expected to return all of it.
    receiver.Write(GSV_SET + RMC);
    char szText[1024] = {};
    // One byte of szText is kept out of the read, so the text stays zero-terminated for the parser
    // exports.
    const int cbRead = devctl.Call<int>("GPS_Read", hPort, reinterpret_cast<BYTE*>(szText), int(sizeof szText - 1));
    EXPECT_EQ(cbRead, int(GSV_SET.size() + RMC.size()));
    BYTE nCount = 0;
    GPS_SATELLITE_INFO satellites[12];
    EXPECT_EQ(devctl.Call<int>("GPS_GetVisibleSatelliteInfo", static_cast<const char*>(szText), &nCount, satellites), 1);
    EXPECT_EQ(nCount, 11);
    float fSpeed = 0;
    EXPECT_EQ(devctl.Call<int>("GPS_GetSpeed", static_cast<const char*>(szText), &fSpeed), 1);
    // The text holds no $GPGGA sentence, so the height export returns 0.
    EXPECT_EQ(devctl.Call<int>("GPS_GetHeight", static_cast<const char*>(szText), &fSpeed), 0);
    EXPECT_EQ(devctl.Call<int>("GPS_Close", hPort), 1);

    // A null text pointer or a null output pointer makes the parser exports return 0.
    const char* pszNone = nullptr;
    EXPECT_EQ(devctl.Call<int>("GPS_GetSpeed", pszNone, &fSpeed), 0);
    EXPECT_EQ(devctl.Call<int>("GPS_GetSpeed", static_cast<const char*>(szText), static_cast<float*>(nullptr)), 0);
    GPS_COORDINATE latitude{}, longitude{};
    EXPECT_EQ(devctl.Call<int>("GPS_GetPosition", static_cast<const char*>(szText), static_cast<int*>(nullptr),
                               &latitude, &longitude),
              0);
}

TEST_F(GpsTest, ModelTwoKeepsTheFirstSerialLineOpen)
{
    // This settings file and the terminal model "none" select the setup in which GPS_Open also
    // opens the first serial line.
    std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nCamerasVersion=SENTRAVO2WET\r\n";
    TerminalSet("model", "none");
    CSerialPeer receiver("GPS1");
    // A peer on COM1 makes that port exist, so that opening it can succeed.
    CSerialPeer line1("COM1");
    CDevCtlLibrary devctl;
    const int hPort = devctl.Call<int>("GPS_Open");
    ASSERT_NE(hPort, -1);
    // "COM1:" stays open by the library: nobody else may open it now.
    EXPECT_EQ(devctl.Call<int>("COM_Open", L"COM1:", 9600, 0, 8, 0, 50, 0), -1);
    devctl.Call<int>("GPS_Close", hPort);
}
