// NMEA sentences of the GPS receiver: satellites in view (GSV), date, time,
// position and speed (RMC), altitude and satellites in use (GGA). Parsing
// only: no port, no thread, so it is tested alone. Each parser reads the
// first sentence of its kind in the text, and only a complete line of it.
#pragma once

#include <string_view>

#include "DevCtl.h"

constexpr int GPS_MAX_SATELLITES = 12;

// Satellites in view into *pnCount and the array of 12 (partly written when
// a later sentence of the set is missing). False on any failure.
bool ParseVisibleSatellites(std::string_view text, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites);
bool ParseDateTime(std::string_view text, SYSTEMTIME* pTime);
// *pbValid is 0 once the sentence is found, 1 with both coordinates on success.
bool ParsePosition(std::string_view text, int* pbValid, GPS_COORDINATE* pLatitude, GPS_COORDINATE* pLongitude);
bool ParseSpeed(std::string_view text, float* pfKnots);
// An empty altitude or count of satellites in use (no fix yet) reads as 0.
bool ParseHeight(std::string_view text, float* pfMetres);
bool ParseSatellitesInUse(std::string_view text, BYTE* pnCount);
