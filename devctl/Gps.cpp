// GPS_: the receiver's serial port and the NMEA parsers over text the caller read.
#include <cstddef>
#include <cstring>

#include "DevCtl.h"
#include "Nmea.h"
#include "UtilBase.h"

// Gives the model code that decides, in GPS_Open, which serial path reaches the receiver.
BYTE ModelFromCamerasVersionKey();

// Callers lay these records out byte for byte.
static_assert(sizeof(GPS_SATELLITE_INFO) == 6 && offsetof(GPS_SATELLITE_INFO, azimuth) == 2);
// A change in padding or field order stops the build instead of shifting the fields callers read.
static_assert(sizeof(GPS_COORDINATE) == 8 && offsetof(GPS_COORDINATE, seconds) == 4);

namespace {
// The same setting is used for both lines: 9600 baud, 8 data bits.
int OpenGpsLine(const WCHAR* pszPort) { return COM_Open(pszPort, 9600, 0, 8, 0, 50, 0); }
}

extern "C" int GPS_Open(void) noexcept
{
    if (ModelFromCamerasVersionKey() == 2) {
        // This model reaches its receiver through the first serial line, which
        // has to stay open while the receiver is used.
        RetailMsg(L"[OpenGpsPort]::COM1\r\n");
        // The handle for this line is not kept, so GPS_Close never closes it; the caller only ever
        // holds the "GPS1:" handle.
        OpenGpsLine(L"COM1:");
    } else {
        RetailMsg(L"[OpenGpsPort]::GPS1\r\n");
    }
    // The result is the "GPS1:" handle on either model.
    return OpenGpsLine(L"GPS1:");
}

extern "C" int GPS_Close(int hPort) noexcept { return COM_Close(hPort); }

// Unlike CARD_Read, this does not check the handle or the buffer before reading.
extern "C" int GPS_Read(int hPort, BYTE* pBuffer, int cbBuffer) noexcept { return COM_Read(hPort, pBuffer, cbBuffer); }

extern "C" int GPS_GetVisibleSatelliteInfo(const char* pszText, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites) noexcept
{
    // A null pointer gives 0 before any parsing; otherwise the parser's true or false becomes 1 or
    // 0.
    if (pszText == nullptr || pnCount == nullptr || pSatellites == nullptr) return 0;
    return ParseVisibleSatellites(pszText, pnCount, pSatellites) ? 1 : 0;
}

extern "C" int GPS_GetDateTime(const char* pszText, SYSTEMTIME* pTime) noexcept
{
    if (pszText == nullptr || pTime == nullptr) return 0;
    return ParseDateTime(pszText, pTime) ? 1 : 0;
}

// The result only says whether the text was parsed; whether the position is valid is reported
// separately through pbValid.
extern "C" int GPS_GetPosition(const char* pszText, int* pbValid, GPS_COORDINATE* pLatitude,
                               GPS_COORDINATE* pLongitude) noexcept
{
    if (pszText == nullptr || pbValid == nullptr || pLatitude == nullptr || pLongitude == nullptr) return 0;
    return ParsePosition(pszText, pbValid, pLatitude, pLongitude) ? 1 : 0;
}

extern "C" int GPS_GetSpeed(const char* pszText, float* pfSpeed) noexcept
{
    if (pszText == nullptr || pfSpeed == nullptr) return 0;
    return ParseSpeed(pszText, pfSpeed) ? 1 : 0;
}

extern "C" int GPS_GetHeight(const char* pszText, float* pfHeight) noexcept
{
    if (pszText == nullptr || pfHeight == nullptr) return 0;
    return ParseHeight(pszText, pfHeight) ? 1 : 0;
}

// This count is of satellites in use, while GPS_GetVisibleSatelliteInfo reports the satellites in
// view.
extern "C" int GPS_GetAvailableSatellite(const char* pszText, BYTE* pnCount) noexcept
{
    if (pszText == nullptr || pnCount == nullptr) return 0;
    return ParseSatellitesInUse(pszText, pnCount) ? 1 : 0;
}
