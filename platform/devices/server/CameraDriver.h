// "CAM1:": the camera driver of the simulated terminal, found by the camera
// device class. It answers the capture source's requests (properties, format,
// frames) from the camera scene, and the control commands that change what
// the cameras see ("finger place FILE", "finger lift", "camera source ...",
// "camera mrz LINE1 LINE2" for the zone on the document camera's page).
#pragma once

#include <memory>
#include <string>

#include "Drivers.h"

std::unique_ptr<CDriver> MakeCameraDriver(CTerminalState& state);

// A control command for the cameras, or nullopt-like empty text when the
// command is not one of theirs.
std::string CameraControl(CDriver& driver, const std::string& line);
