// Fields are counted from the comma after the sentence name within its line
// and read at the widths this terminal's receiver sends. A field that is
// missing or malformed fails the call; nothing past the line end is read.
#include "Nmea.h"

#include <cstdint>
#include <optional>

namespace {
constexpr BYTE NO_ELEVATION = 91;
constexpr SHORT NO_AZIMUTH = 361;
// At most this many digits are taken as one number, so no value overflows.
constexpr size_t MAX_NUMBER_DIGITS = 9;

struct Sentence {
    std::string_view line;  // after "NAME," up to the line end
    size_t nNext = 0;       // where the text after this line begins
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first sentence named pszName ("GPGSV,") at or after nFrom, with a line
// end after it.
std::optional<Sentence> FindSentence(std::string_view text, std::string_view name, size_t nFrom = 0)
{
    const size_t nAt = text.find(name, nFrom);
    if (nAt == std::string_view::npos) return std::nullopt;
    const size_t nStart = nAt + name.size();
    size_t nEnd = nStart;
    while (nEnd < text.size() && !IsLineEnd(text[nEnd])) ++nEnd;
    if (nEnd == text.size()) return std::nullopt;  // the line is not complete yet
    return Sentence{text.substr(nStart, nEnd - nStart), nEnd};
}

// Field k (1 = the one right after the name); the last field keeps its
// checksum ("00*74").
std::optional<std::string_view> FieldOf(std::string_view line, int k)
{
    size_t nStart = 0;
    for (int i = 1; i < k; ++i) {
        const size_t nComma = line.find(',', nStart);
        if (nComma == std::string_view::npos) return std::nullopt;
        nStart = nComma + 1;
    }
    const size_t nComma = line.find(',', nStart);
    return line.substr(nStart, nComma == std::string_view::npos ? std::string_view::npos : nComma - nStart);
}

// Exactly nWidth digits at nOffset of the field.
std::optional<int> FixedDigits(std::string_view field, size_t nOffset, size_t nWidth)
{
    if (nOffset + nWidth > field.size()) return std::nullopt;
    int n = 0;
    for (size_t i = nOffset; i < nOffset + nWidth; ++i) {
        if (!IsDigit(field[i])) return std::nullopt;
        n = n * 10 + (field[i] - '0');
    }
    return n;
}

// The leading digits of a text (at least one), with how many were read.
std::optional<uint32_t> LeadingNumber(std::string_view text, size_t* pcbDigits = nullptr)
{
    size_t n = 0;
    uint32_t nValue = 0;
    while (n < text.size() && IsDigit(text[n])) {
        if (n < MAX_NUMBER_DIGITS) nValue = nValue * 10 + uint32_t(text[n] - '0');
        ++n;
    }
    if (pcbDigits) *pcbDigits = n;
    if (n == 0) return std::nullopt;
    return nValue;
}

// "545.4", "022", "-12.5": digits, an optional point and fraction.
std::optional<float> DecimalOf(std::string_view field)
{
    bool bNegative = false;
    if (!field.empty() && field[0] == '-') {
        bNegative = true;
        field.remove_prefix(1);
    }
    size_t cbWhole = 0;
    const auto whole = LeadingNumber(field, &cbWhole);
    if (!whole || cbWhole > MAX_NUMBER_DIGITS) return std::nullopt;
    double dValue = double(*whole);
    if (cbWhole < field.size() && field[cbWhole] == '.') {
        double dScale = 0.1;
        for (size_t i = cbWhole + 1; i < field.size() && IsDigit(field[i]); ++i) {
            dValue += (field[i] - '0') * dScale;
            dScale /= 10;
        }
    }
    return float(bNegative ? -dValue : dValue);
}

// One satellite number, elevation, azimuth or SNR: two or three digits, or
// empty. A value field may run into the checksum ("00*74", "*74").
struct GroupValue {
    bool bEmpty = true;
    uint32_t nValue = 0;
};
std::optional<GroupValue> GroupValueOf(std::string_view field)
{
    if (field.empty() || field[0] == '*') return GroupValue{};
    size_t cbDigits = 0;
    const auto n = LeadingNumber(field, &cbDigits);
    if (!n || cbDigits > 3 || (cbDigits < field.size() && field[cbDigits] != '*')) return std::nullopt;
    return GroupValue{false, *n};
}

BYTE ByteOf(uint32_t n) { return BYTE(n > 255 ? 255 : n); }

// Degrees of nDegreeDigits, whole minutes and the minutes' decimal part
// taken as seconds: five decimals of a minute times 0.0006.
std::optional<GPS_COORDINATE> CoordinateOf(std::string_view field, size_t nDegreeDigits, std::string_view hemisphere)
{
    const auto degrees = FixedDigits(field, 0, nDegreeDigits);
    const auto minutes = FixedDigits(field, nDegreeDigits, 2);
    if (!degrees || !minutes || *degrees > 255) return std::nullopt;
    double dSeconds = 0;
    const size_t nPoint = nDegreeDigits + 2;
    if (nPoint < field.size()) {
        if (field[nPoint] != '.') return std::nullopt;
        size_t cbDigits = 0;
        const auto fraction = LeadingNumber(field.substr(nPoint + 1), &cbDigits);
        if (fraction) dSeconds = double(*fraction) * 0.0006;
    }
    GPS_COORDINATE coordinate{};
    coordinate.hemisphere = hemisphere.empty() ? '\0' : hemisphere[0];
    coordinate.degrees = BYTE(*degrees);
    coordinate.minutes = BYTE(*minutes);
    coordinate.seconds = float(dSeconds);
    return coordinate;
}

// Reads the groups of one GSV sentence into the array from nFilled on.
bool ReadSatelliteGroups(std::string_view line, int nGroups, GPS_SATELLITE_INFO* pSatellites, int& nFilled)
{
    for (int g = 0; g < nGroups; ++g) {
        GroupValue values[4];
        for (int v = 0; v < 4; ++v) {
            const auto field = FieldOf(line, 4 + g * 4 + v);
            if (!field) return false;  // the satellite runs past its line
            const auto value = GroupValueOf(*field);
            if (!value) return false;
            values[v] = *value;
        }
        GPS_SATELLITE_INFO& info = pSatellites[nFilled++];
        info.prn = values[0].bEmpty ? 0 : ByteOf(values[0].nValue);
        info.elevation = values[1].bEmpty ? NO_ELEVATION : ByteOf(values[1].nValue);
        info.azimuth = values[2].bEmpty ? NO_AZIMUTH : SHORT(values[2].nValue);
        info.snr = values[3].bEmpty ? 0 : ByteOf(values[3].nValue);
    }
    return true;
}
}

bool ParseVisibleSatellites(std::string_view text, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites)
{
    auto sentence = FindSentence(text, "GPGSV,");
    if (!sentence) return false;
    const auto messages = FieldOf(sentence->line, 1);
    const auto number = FieldOf(sentence->line, 2);
    const auto inView = FieldOf(sentence->line, 3);
    if (!messages || !number || !inView) return false;
    if (messages->size() != 1 || (*messages)[0] < '1' || (*messages)[0] > '9') return false;
    if (*number != "1") return false;  // a set is read from its first message
    int nCount = 0;
    if (!inView->empty()) {
        size_t cbDigits = 0;
        const auto n = LeadingNumber(*inView, &cbDigits);
        if (!n || cbDigits != inView->size() || cbDigits > 2) return false;
        nCount = int(*n);
        *pnCount = BYTE(nCount);
    }
    if (nCount == 0) return false;

    const int nMessages = (*messages)[0] - '0';
    int nFilled = 0;
    for (int k = 0;; ++k) {
        const int nLeft = nCount - 4 * k;
        if (nLeft < 0) return false;
        if (!ReadSatelliteGroups(sentence->line, nLeft < 4 ? nLeft : 4, pSatellites, nFilled)) return false;
        if (k + 1 >= nMessages || nFilled >= GPS_MAX_SATELLITES - 1) return true;
        sentence = FindSentence(text, "GPGSV,", sentence->nNext);
        if (!sentence) return false;
    }
}

bool ParseDateTime(std::string_view text, SYSTEMTIME* pTime)
{
    const auto sentence = FindSentence(text, "GPRMC,");
    if (!sentence) return false;
    const auto time = FieldOf(sentence->line, 1);
    const auto date = FieldOf(sentence->line, 9);
    if (!time || !date || time->empty() || date->empty()) return false;
    const auto hour = FixedDigits(*time, 0, 2), minute = FixedDigits(*time, 2, 2), second = FixedDigits(*time, 4, 2);
    const auto day = FixedDigits(*date, 0, 2), month = FixedDigits(*date, 2, 2), year = FixedDigits(*date, 4, 2);
    if (!hour || !minute || !second || !day || !month || !year) return false;
    // "123519.5" gives 5 ms: the digits after the point are taken as a number.
    WORD wMilliseconds = 0;
    if (time->size() > 6 && (*time)[6] == '.') {
        if (const auto n = LeadingNumber(time->substr(7))) wMilliseconds = WORD(*n);
    }
    pTime->wHour = WORD(*hour);
    pTime->wMinute = WORD(*minute);
    pTime->wSecond = WORD(*second);
    pTime->wMilliseconds = wMilliseconds;
    pTime->wDay = WORD(*day);
    pTime->wMonth = WORD(*month);
    pTime->wYear = WORD(2000 + *year);
    return true;
}

bool ParsePosition(std::string_view text, int* pbValid, GPS_COORDINATE* pLatitude, GPS_COORDINATE* pLongitude)
{
    const auto sentence = FindSentence(text, "GPRMC,");
    if (!sentence) return false;
    *pbValid = 0;
    const auto status = FieldOf(sentence->line, 2);
    const auto latitude = FieldOf(sentence->line, 3);
    const auto north = FieldOf(sentence->line, 4);
    const auto longitude = FieldOf(sentence->line, 5);
    const auto east = FieldOf(sentence->line, 6);
    if (!status || !latitude || !north || !longitude || !east) return false;
    if (*status == "V" || latitude->empty()) return false;
    // The comma before the status starts field 2: a fix needs this much after it.
    const size_t nAfterStatusComma = sentence->line.size() - size_t(status->data() - sentence->line.data());
    if (nAfterStatusComma < 26) return false;
    const auto lat = CoordinateOf(*latitude, 2, *north);
    const auto lon = CoordinateOf(*longitude, 3, *east);
    if (!lat || !lon) return false;
    // Field by field: the byte after the minutes is the caller's.
    auto store = [](GPS_COORDINATE* pTo, const GPS_COORDINATE& from) {
        pTo->hemisphere = from.hemisphere;
        pTo->degrees = from.degrees;
        pTo->minutes = from.minutes;
        pTo->seconds = from.seconds;
    };
    *pbValid = 1;
    store(pLatitude, *lat);
    store(pLongitude, *lon);
    return true;
}

bool ParseSpeed(std::string_view text, float* pfKnots)
{
    const auto sentence = FindSentence(text, "GPRMC,");
    if (!sentence) return false;
    const auto field = FieldOf(sentence->line, 7);
    if (!field || field->empty()) return false;
    const auto speed = DecimalOf(*field);
    if (!speed) return false;
    *pfKnots = *speed;
    return true;
}

// Unlike speed, an altitude or a count of satellites in use that the
// receiver left empty (no fix yet) reads as 0: the dialogs show that at once
// instead of keeping the last value until they give the item up.
bool ParseHeight(std::string_view text, float* pfMetres)
{
    const auto sentence = FindSentence(text, "GPGGA,");
    if (!sentence) return false;
    const auto field = FieldOf(sentence->line, 9);
    if (!field) return false;
    const auto height = field->empty() ? std::optional<float>(0.0f) : DecimalOf(*field);
    if (!height) return false;
    *pfMetres = *height;
    return true;
}

bool ParseSatellitesInUse(std::string_view text, BYTE* pnCount)
{
    const auto sentence = FindSentence(text, "GPGGA,");
    if (!sentence) return false;
    const auto field = FieldOf(sentence->line, 7);
    if (!field) return false;
    const auto n = field->empty() ? std::optional<uint32_t>(0) : LeadingNumber(*field);
    if (!n) return false;
    *pnCount = ByteOf(*n);
    return true;
}
