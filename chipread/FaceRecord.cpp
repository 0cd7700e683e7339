// Unpacking the facial record; every read stays inside the block.
#include "FaceRecord.h"

#include <algorithm>
#include <array>

#include "core/ByteReader.h"

namespace {

constexpr size_t FACIAL_INFORMATION_BYTES = 20;
constexpr size_t FEATURE_POINT_BYTES = 8;
constexpr size_t IMAGE_INFORMATION_BYTES = 12;

// Reads one entry starting at the reader's position. dwDataLength counts the whole entry from
// nStart, including the 20 fixed bytes read first (4+2+1+1+1+3+2+3+3). On failure, entry may
// already hold some fields, and the reader may have moved.
bool ReadEntry(CByteReader& block, FaceImageEntry& entry)
{
    const size_t nStart = block.Position();
    auto dataLength = block.ReadU32BE();
    auto featurePoints = block.ReadU16BE();
    auto gender = block.ReadU8();
    auto eyes = block.ReadU8();
    auto hair = block.ReadU8();
    auto featureMask = block.ReadU24BE();
    auto expression = block.ReadU16BE();
    auto poseAngles = block.ReadU24BE();
    auto poseUncertainties = block.ReadU24BE();
    // A failed read consumes nothing, so a later one may still succeed: check each.
    if (!dataLength || !featurePoints || !gender || !eyes || !hair || !featureMask || !expression || !poseAngles ||
        !poseUncertainties)
        return false;

    // The image data fills the rest of the data block, which must hold the
    // fixed parts and must lie inside the facial record's block.
    const uint64_t cbFixed = FACIAL_INFORMATION_BYTES + uint64_t(*featurePoints) * FEATURE_POINT_BYTES +
                             IMAGE_INFORMATION_BYTES;
    // cbFixed is at least 32, so the subtraction cannot underflow once the first test passes. For
    // example, with 0 feature points and dwDataLength 1032, cbFixed is 32, the image is 1000
    // bytes, and 1012 bytes must remain after the first 20.
    if (*dataLength < cbFixed || *dataLength - FACIAL_INFORMATION_BYTES > block.Remaining()) return false;
    // Feature points are stepped over and not kept; only their count is stored.
    if (!block.Skip(size_t(*featurePoints) * FEATURE_POINT_BYTES)) return false;

    entry.dwDataLength = *dataLength;
    entry.wFeaturePoints = *featurePoints;
    entry.nGender = *gender;
    entry.nEyeColour = *eyes;
    entry.nHairColour = *hair;
    entry.dwFeatureMask = *featureMask;
    entry.wExpression = *expression;
    entry.dwPoseAngles = *poseAngles;
    entry.dwPoseUncertainties = *poseUncertainties;
    auto faceImageType = block.ReadU8();
    auto imageDataType = block.ReadU8();
    auto width = block.ReadU16BE();
    auto height = block.ReadU16BE();
    const bool bSkipped = block.Skip(2);  // colour space and source type
    auto deviceType = block.ReadU16BE();
    auto quality = block.ReadU16BE();
    if (!faceImageType || !imageDataType || !width || !height || !bSkipped || !deviceType || !quality) return false;
    entry.nFaceImageType = *faceImageType;
    entry.nImageDataType = *imageDataType;
    entry.wWidth = *width;
    entry.wHeight = *height;
    entry.wDeviceType = *deviceType;
    entry.wQuality = *quality;

    // The image is everything after the fixed parts. The span points into the caller's block, so
    // it is valid only while that block lives.
    auto image = block.ReadBytes(size_t(*dataLength - cbFixed));
    if (!image) return false;
    entry.image = *image;
    // 20 + 8 per feature point + 12 + image bytes adds up to dwDataLength, so this comparison
    // holds whenever the reads above succeeded.
    return block.Position() - nStart == *dataLength;
}

}  // namespace

// The header is 14 bytes: format, version, record length and image count. The record length is
// only checked against the block size; entries are read from the block itself.
std::optional<FaceRecord> UnpackFaceRecord(std::span<const BYTE> block)
{
    static constexpr std::array<BYTE, 4> FORMAT = {'F', 'A', 'C', 0};
    static constexpr std::array<BYTE, 4> VERSION = {'0', '1', '0', 0};
    CByteReader in(block);
    auto format = in.ReadBytes(4);
    auto version = in.ReadBytes(4);
    auto recordLength = in.ReadU32BE();
    auto imageCount = in.ReadU16BE();
    if (!format || !version || !recordLength || !imageCount) return std::nullopt;
    // Both four-byte tags are compared with their trailing zero byte included.
    if (!std::equal(format->begin(), format->end(), FORMAT.begin()) ||
        !std::equal(version->begin(), version->end(), VERSION.begin()) || *recordLength > block.size())
        return std::nullopt;

    FaceRecord record;
    record.dwRecordLength = *recordLength;
    record.wImageCount = *imageCount;
    // Each entry must unpack, or the whole record is rejected; no partial list is returned.
    for (WORD i = 0; i < *imageCount; ++i) {
        FaceImageEntry entry;
        if (!ReadEntry(in, entry)) return std::nullopt;
        record.images.push_back(entry);
    }
    return record;
}
