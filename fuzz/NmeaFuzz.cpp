// NMEA text as the GPS receiver's port delivers it, through every sentence
// parser. The text is the input's bytes exactly, without a terminator.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Nmea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), cbData);

    // The count is the receiver's own (two digits, up to 99); the records
    // stop at the array's 12, which the sanitizer watches.
    BYTE nCount = 0xA5;
    GPS_SATELLITE_INFO satellites[GPS_MAX_SATELLITES];
    std::memset(satellites, 0xA5, sizeof satellites);
    (void)ParseVisibleSatellites(text, &nCount, satellites);

    SYSTEMTIME time;
    (void)ParseDateTime(text, &time);
    int bValid = -1;
    GPS_COORDINATE latitude, longitude;
    (void)ParsePosition(text, &bValid, &latitude, &longitude);
    float fValue = 0.0f;
    (void)ParseSpeed(text, &fValue);
    (void)ParseHeight(text, &fValue);
    BYTE nInUse = 0;
    (void)ParseSatellitesInUse(text, &nInUse);
    return 0;
}
