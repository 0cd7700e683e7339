// The files of a test passport, built from their parts: EF.COM, DG1 with
// the MRZ, DG2 with a facial record around an image.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "OpenSslOracle.h"

// The specimen passport of ICAO Doc 9303.
inline constexpr std::string_view SPECIMEN_LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
inline constexpr std::string_view SPECIMEN_LINE2 = "L898902C<3UTO6908061F9406236ZE184226B<<<<<14";
inline constexpr std::string_view SPECIMEN_MRZ_INFORMATION = "L898902C<369080619406236";

// A BER-TLV element with a tag of one or two bytes.
Bytes MakeTlv(uint32_t nTag, std::span<const uint8_t> value);
Bytes Concat(std::initializer_list<Bytes> parts);

Bytes BuildEfCom(std::span<const uint8_t> fileTags);
Bytes BuildDg1(std::string_view line1, std::string_view line2);
// A facial record with one image; feature points are written as zeros.
Bytes BuildFaceRecord(std::span<const uint8_t> image, uint8_t nImageDataType, uint16_t nFeaturePoints = 0);
Bytes BuildDg2(std::span<const uint8_t> biometricBlock, uint32_t nBlockTag = 0x5F2E);
// A small colour face (120 x 160 JPEG): an image the chip stores and must
// hand back unchanged.
Bytes MakeFaceJpeg();
// Bytes that look like a JPEG stream (SOI ... EOI) of the given length, for
// tests that only move images around.
Bytes FakeJpeg(size_t cb, uint8_t nSeed = 1);
