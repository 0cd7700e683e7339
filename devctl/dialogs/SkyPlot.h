// Where the GPS dialog's sky plot places a satellite: north up, east right,
// the horizon a circle of 67 pixels around (91, 84) of the plot picture.
#pragma once

#include "core/WinTypes.h"

struct SkyPoint {
    int x;
    int y;
};

// Elevation 0-90 and azimuth 0-360 in degrees, as the receiver sends them.
SkyPoint SkyPlotPoint(int nElevation, int nAzimuth);
