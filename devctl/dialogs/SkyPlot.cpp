#include "SkyPlot.h"

#include <cmath>

#include "DialogResources.h"

SkyPoint SkyPlotPoint(int nElevation, int nAzimuth)
{
    // The radius is whole pixels; the angle runs anticlockwise from east.
    const int nRadius = SKY_RADIUS * (90 - nElevation) / 90;
    int nAngle = 450 - nAzimuth;
    if (nAngle > 360) nAngle -= 360;
    const double dTheta = nAngle * 3.1415926 / 180;
    const double dX = SKY_CENTRE_X + nRadius * std::cos(dTheta);
    const double dY = SKY_CENTRE_Y - nRadius * std::sin(dTheta);
    return SkyPoint{static_cast<int>(dX), static_cast<int>(dY)};
}
