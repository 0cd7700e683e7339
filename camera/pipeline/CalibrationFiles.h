// The finger sensor's calibration files as every finger start reads them:
// "\Windows\para.cal", three little-endian 32-bit integers, and
// "\Windows\xqm.raw", one raw frame of the empty sensor (the reference).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/WinTypes.h"

struct PARA_CAL {
    int32_t nUnused = 0;
    int32_t nGainStep = 0;
    int32_t nExposure = 0;
};

struct FingerCalibration {
    PARA_CAL para;
    std::vector<BYTE> reference;  // FINGER_FRAME_BYTES
};

// Both files; nothing when either is missing or shorter than its size. Only
// the first bytes of a longer file are read.
std::optional<FingerCalibration> ReadFingerCalibration();
