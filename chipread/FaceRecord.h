// The facial record (ISO/IEC 19794-5) inside DG2's biometric data block.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/WinTypes.h"

constexpr BYTE FACE_IMAGE_DATA_JPEG2000 = 1;  // every other image data type is taken as JPEG

struct FaceImageEntry {
    DWORD dwDataLength = 0;    // the whole facial record data block
    WORD wFeaturePoints = 0;
    BYTE nGender = 0;
    BYTE nEyeColour = 0;
    BYTE nHairColour = 0;
    DWORD dwFeatureMask = 0;   // 24 bits
    WORD wExpression = 0;
    DWORD dwPoseAngles = 0;    // 24 bits: yaw, pitch, roll
    DWORD dwPoseUncertainties = 0;
    BYTE nFaceImageType = 0;
    BYTE nImageDataType = 0;
    WORD wWidth = 0;
    WORD wHeight = 0;
    WORD wDeviceType = 0;
    WORD wQuality = 0;
    std::span<const BYTE> image;  // inside the block the record was unpacked from
};

struct FaceRecord {
    DWORD dwRecordLength = 0;
    WORD wImageCount = 0;
    std::vector<FaceImageEntry> images;
};

// Nothing when the block is not a facial record of version "010", or when a
// length or count in it would lead outside the block.
std::optional<FaceRecord> UnpackFaceRecord(std::span<const BYTE> block);
