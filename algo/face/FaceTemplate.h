// Face templates: the big-endian byte form of a FaceTemplateRecord (header,
// face, eye, feature and attachment blocks, end marker, check byte), and the
// record's memory. Records own their blocks through malloc'd memory because
// callers free them through TvrFace_Free_FMF and make attachments themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "FaceMatch.h"
#include "core/WinTypes.h"

inline constexpr int FACE_HEADER_BYTES = 64;
inline constexpr int FACE_BLOCK_BYTES = 23;      // 255, tag, length, 17 bytes
inline constexpr int EYE_BLOCK_BYTES = 16;       // 255, tag, length, 10 bytes
inline constexpr int FEATURE_BLOCK_HEAD = 20;    // 255, tag, length, version, text, two zeros
inline constexpr int ATTACHMENT_BLOCK_HEAD = 11; // 255, tag, length, 5-byte head
inline constexpr int EMPTY_TEMPLATE_BYTES = FACE_HEADER_BYTES + 2;

// Result of a template step: the export's code and, on failure, its message.
struct TemplateStatus {
    int nResult = 0;
    const char* pszMessage = nullptr;
    bool Ok() const { return nResult == 0; }
};

// Template length for a record, or nothing when the record cannot be encoded
// (more than 16 blocks, a block length that is negative or not whole 32-bit
// values, a negative attachment length, a length past 2^31 - 1, a missing
// value array).
std::optional<int> TemplateLength(const FaceTemplateRecord& record);

// Writes the template into buffer (whose size is the caller's capacity).
// 0 with cbLength set; -1 "Buffer is null\n" for a record that cannot be
// encoded; -2 "Not enough memory for QFD buffer\n" with the buffer untouched.
TemplateStatus EncodeTemplate(const FaceTemplateRecord& record, const BYTE* pHeader64, std::span<BYTE> buffer,
                              int& cbLength);

// Checks and decodes a template into record (which is cleared first). -2 when
// the stored length differs from the bytes given or is below 66; -3 when the
// check byte is wrong or the blocks do not fit the template (a block running
// past the end marker, a block shorter than its fixed part, a feature length
// that is not whole values, a 17th feature block, no end marker); -4 when
// memory is short. On failure nothing stays allocated.
TemplateStatus DecodeTemplate(std::span<const BYTE> bytes, FaceTemplateRecord& record);

// Frees what the record's address fields point to and clears them; the block
// count, versions, types and lengths stay.
void FreeTemplateRecord(FaceTemplateRecord& record);

// The check byte: the sum of all bytes but byte 12, modulo 256.
BYTE TemplateCheckByte(std::span<const BYTE> bytes);
