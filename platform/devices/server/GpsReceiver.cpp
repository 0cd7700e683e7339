// The GPS receiver on "GPS1:": while the terminal powers the GPS module it
// sends one burst of NMEA sentences (RMC, GGA, GSA, then the GSV set) each
// second of the terminal's clock, formatted as the terminal's receiver does
// (positions with five decimals of minutes, time with two of seconds), from
// the values `gps.*`. A virtual clock drives it as it drives the programs.
#include "GpsReceiver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/Clock.h"

namespace {
constexpr long POWER_FLAG_GPS = 0x02;
constexpr size_t MAX_SATELLITES = 12;
constexpr size_t SATELLITES_PER_GSV = 4;

bool IsLatitude(const std::string& value) { return IsDecimalValue(value) && std::fabs(std::strtod(value.c_str(), nullptr)) <= 90; }
bool IsLongitude(const std::string& value)
{
    return IsDecimalValue(value) && std::fabs(std::strtod(value.c_str(), nullptr)) <= 180;
}
bool IsNonNegative(const std::string& value)
{
    return IsDecimalValue(value) && std::strtod(value.c_str(), nullptr) >= 0 && std::strtod(value.c_str(), nullptr) < 1000;
}
bool IsCourse(const std::string& value)
{
    return IsDecimalValue(value) && std::strtod(value.c_str(), nullptr) >= 0 && std::strtod(value.c_str(), nullptr) < 360;
}
bool IsAltitude(const std::string& value)
{
    return IsDecimalValue(value) && std::fabs(std::strtod(value.c_str(), nullptr)) < 100000;
}
bool IsSatelliteList(const std::string& value) { return ParseSatellites(value).has_value(); }

// The text of a number of whole digits, only digits allowed.
std::optional<int> WholeNumber(const std::string& text, int nMax)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int n = std::atoi(text.c_str());
    return n <= nMax ? std::optional<int>(n) : std::nullopt;
}

// "ddmm.mmmmm" or "dddmm.mmmmm" and the hemisphere of a signed angle in
// degrees, rounded to the 100000th of a minute.
std::string Angle(double dDegrees, int nDegreeDigits, char cPositive, char cNegative)
{
    const long long nUnits = std::llround(std::fabs(dDegrees) * 60.0 * 100000.0);
    const long long nDegrees = nUnits / 6000000, nRest = nUnits % 6000000;
    char sz[40];
    std::snprintf(sz, sizeof sz, "%0*lld%02lld.%05lld,%c", nDegreeDigits, nDegrees, nRest / 100000, nRest % 100000,
                  dDegrees < 0 ? cNegative : cPositive);
    return sz;
}
}

std::optional<std::vector<GpsSatellite>> ParseSatellites(const std::string& list)
{
    std::vector<GpsSatellite> satellites;
    if (list.empty() || list == "none") return satellites;
    size_t nPos = 0;
    while (nPos <= list.size()) {
        const size_t nComma = std::min(list.find(',', nPos), list.size());
        const std::string entry = list.substr(nPos, nComma - nPos);
        std::optional<int> fields[4];
        size_t nFrom = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t nColon = i < 3 ? entry.find(':', nFrom) : entry.size();
            if (nColon == std::string::npos) return std::nullopt;
            static constexpr int MAX[] = {99, 90, 359, 99};
            fields[i] = WholeNumber(entry.substr(nFrom, nColon - nFrom), MAX[i]);
            if (!fields[i]) return std::nullopt;
            nFrom = nColon + 1;
        }
        if (*fields[0] == 0 || satellites.size() == MAX_SATELLITES) return std::nullopt;
        satellites.push_back({*fields[0], *fields[1], *fields[2], *fields[3]});
        nPos = nComma + 1;
    }
    return satellites;
}

std::string NmeaSentence(const std::string& body)
{
    unsigned nSum = 0;
    for (char c : body) nSum ^= static_cast<unsigned char>(c);
    char szSum[8];
    std::snprintf(szSum, sizeof szSum, "*%02X\r\n", nSum & 0xFF);
    return "$" + body + szSum;
}

std::string NmeaBurst(const GpsReport& report)
{
    const SYSTEMTIME& t = report.time;
    char szTime[32], szDate[32];
    // A burst reports the whole second of its fix.
    std::snprintf(szTime, sizeof szTime, "%02u%02u%02u.00", t.wHour, t.wMinute, t.wSecond);
    std::snprintf(szDate, sizeof szDate, "%02u%02u%02u", t.wDay, t.wMonth, t.wYear % 100u);
    // Satellites in use: those with a signal, while there is a fix.
    std::vector<int> used;
    if (report.bFix)
        for (const auto& satellite : report.satellites)
            if (satellite.nSnr > 0) used.push_back(satellite.nPrn);
    const std::string position = Angle(report.dLatitude, 2, 'N', 'S') + "," + Angle(report.dLongitude, 3, 'E', 'W');
    char sz[160];
    std::string burst;

    if (report.bFix) {
        std::snprintf(sz, sizeof sz, "GPRMC,%s,A,%s,%.3f,%.2f,%s,,,A", szTime, position.c_str(), report.dSpeedKnots,
                      report.dCourse, szDate);
    } else {
        std::snprintf(sz, sizeof sz, "GPRMC,%s,V,,,,,,,%s,,,N", szTime, szDate);
    }
    burst += NmeaSentence(sz);

    if (report.bFix) {
        std::snprintf(sz, sizeof sz, "GPGGA,%s,%s,1,%02zu,0.9,%.1f,M,47.0,M,,", szTime, position.c_str(), used.size(),
                      report.dAltitude);
    } else {
        std::snprintf(sz, sizeof sz, "GPGGA,%s,,,,,0,00,99.99,,,,,,", szTime);
    }
    burst += NmeaSentence(sz);

    std::string gsa = report.bFix ? "GPGSA,A,3" : "GPGSA,A,1";
    for (size_t i = 0; i < MAX_SATELLITES; ++i) {
        gsa += ",";
        if (i < used.size()) {
            std::snprintf(sz, sizeof sz, "%02d", used[i]);
            gsa += sz;
        }
    }
    gsa += report.bFix ? ",1.6,0.9,1.3" : ",99.99,99.99,99.99";
    burst += NmeaSentence(gsa);

    const size_t nInView = report.satellites.size();
    const size_t nMessages = nInView == 0 ? 1 : (nInView + SATELLITES_PER_GSV - 1) / SATELLITES_PER_GSV;
    for (size_t nMessage = 0; nMessage < nMessages; ++nMessage) {
        std::snprintf(sz, sizeof sz, "GPGSV,%zu,%zu,%02zu", nMessages, nMessage + 1, nInView);
        std::string gsv = sz;
        for (size_t i = nMessage * SATELLITES_PER_GSV; i < std::min(nInView, (nMessage + 1) * SATELLITES_PER_GSV); ++i) {
            const GpsSatellite& satellite = report.satellites[i];
            // A satellite not tracked has an empty signal field.
            std::snprintf(sz, sizeof sz, ",%02d,%02d,%03d,", satellite.nPrn, satellite.nElevation, satellite.nAzimuth);
            gsv += sz;
            if (satellite.nSnr > 0) {
                std::snprintf(sz, sizeof sz, "%02d", satellite.nSnr);
                gsv += sz;
            }
        }
        burst += NmeaSentence(gsv);
    }
    return burst;
}

namespace {
class CGpsReceiver final : public CSerialPeripheral
{
public:
    explicit CGpsReceiver(CTerminalState& state) : CSerialPeripheral("GPS1", state) {}

private:
    bool OnTick(CSerialLine& line) override
    {
        const int64_t nSecond = TerminalClock::NowMs() / 1000;
        if (nSecond == m_nLastSecond) return true;
        m_nLastSecond = nSecond;
        // An unpowered receiver says nothing; nor is anything sent to a
        // port that no program holds.
        if (!(m_state.GetLong("power.flags") & POWER_FLAG_GPS) || !line.IsHeld()) return true;
        GpsReport report;
        GetSystemTime(&report.time);
        report.bFix = m_state.GetLong("gps.fix") != 0;
        report.dLatitude = std::strtod(m_state.Get("gps.latitude").c_str(), nullptr);
        report.dLongitude = std::strtod(m_state.Get("gps.longitude").c_str(), nullptr);
        report.dAltitude = std::strtod(m_state.Get("gps.altitude").c_str(), nullptr);
        report.dSpeedKnots = std::strtod(m_state.Get("gps.speed").c_str(), nullptr);
        report.dCourse = std::strtod(m_state.Get("gps.course").c_str(), nullptr);
        report.satellites = ParseSatellites(m_state.Get("gps.satellites")).value_or(std::vector<GpsSatellite>{});
        line.Write(NmeaBurst(report));
        return true;
    }

    void OnInput(CSerialLine&, const std::string& bytes) override
    {
        // The receiver takes the cold start (UBX CFG-RST); it keeps its
        // reported values, which stand for the sky around it.
        static const std::string COLD_START("\xB5\x62\x06\x04\x04\x00\xFF\x07\x00\x00\x14\x75", 12);
        m_input += bytes;
        if (m_input.find(COLD_START) != std::string::npos) {
            m_state.Log("GPS1: cold start");
            m_input.clear();
        }
        if (m_input.size() > 256) m_input.erase(0, m_input.size() - 16);
    }

    int64_t m_nLastSecond = -1;
    std::string m_input;
};
}

std::unique_ptr<CSerialPeripheral> MakeGpsReceiver(CTerminalState& state) { return std::make_unique<CGpsReceiver>(state); }

const std::vector<SerialPeripheralKey>& GpsReceiverKeys()
{
    static const std::vector<SerialPeripheralKey> KEYS = {
        {"gps.fix", "1", IsSwitchValue},              // 1: a valid fix; 0: the receiver searches
        {"gps.latitude", "48.1173", IsLatitude},      // decimal degrees, negative south
        {"gps.longitude", "11.516667", IsLongitude},  // decimal degrees, negative west
        {"gps.altitude", "545.4", IsAltitude},        // metres
        {"gps.speed", "0.0", IsNonNegative},          // knots over ground
        {"gps.course", "0.0", IsCourse},              // degrees true
        // In view: PRN:elevation:azimuth:signal, up to 12, a signal 0 for one
        // not tracked; "none" for an empty sky.
        {"gps.satellites", "03:45:120:38,07:62:060:42,11:30:210:35,16:15:300:30,19:50:170:40,22:10:020:0,27:70:260:44,30:25:090:33",
         IsSatelliteList},
    };
    return KEYS;
}
