// The GPS receiver the terminal plays on "GPS1:" and the NMEA text it sends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SerialPeripheral.h"
#include "core/WinTypes.h"

struct GpsSatellite {
    int nPrn = 0;
    int nElevation = 0;  // degrees, 0-90
    int nAzimuth = 0;    // degrees, 0-359
    int nSnr = 0;        // dB; 0 when not tracked
};

struct GpsReport {
    SYSTEMTIME time{};   // UTC
    bool bFix = false;
    double dLatitude = 0;   // degrees, negative south
    double dLongitude = 0;  // degrees, negative west
    double dAltitude = 0;   // metres
    double dSpeedKnots = 0;
    double dCourse = 0;
    std::vector<GpsSatellite> satellites;
};

// "PRN:elevation:azimuth:signal" entries separated by commas (or "none");
// nullopt for a malformed list or more than 12 satellites.
std::optional<std::vector<GpsSatellite>> ParseSatellites(const std::string& list);
// One sentence with its checksum and line end, from the text between "$" and "*".
std::string NmeaSentence(const std::string& body);
// One second's sentences: RMC, GGA, GSA and the GSV set.
std::string NmeaBurst(const GpsReport& report);
