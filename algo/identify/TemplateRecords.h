// The template records that leave the library (the 1024-byte record, the
// compact record and the 992-byte record) and the checked reading of a
// template that comes back in.
#pragma once

#include <cstdint>
#include <span>

#include "MntState.h"

constexpr size_t MNT_RECORD_SIZE = 1024;
constexpr size_t MNT_RECORD992_SIZE = 992;
constexpr size_t MNT_COUNT_OFFSET = 1020;
constexpr size_t MNT_ENTRIES_OFFSET = 8;
constexpr size_t MNT_ENTRY_SIZE = 8;

// Direction of a template entry (504 steps, half a turn added) from whole degrees.
int RecordDirectionFromDegrees(int nDegrees);

// Writes the 1024-byte record from the minutia list: the entries not dropped,
// at most nLimit (and 126) of them, positions brought to 500 dpi. Counts the
// qualities written into the histogram. Returns the count.
int WriteMntRecord(const MntMinutiaList& list, const MntParams& params, std::span<BYTE, MNT_RECORD_SIZE> record,
                   std::span<BYTE, 16> histogram, int nLimit);
// The 992-byte record built from a finished 1024-byte one.
void WriteMntRecord992(std::span<const BYTE, MNT_RECORD_SIZE> record, const MntCoreDelta& coreDelta,
                       std::span<BYTE, MNT_RECORD992_SIZE> out);
// The compact record (4 x (count + 1) bytes; bytes 1 and 2 are left as they
// are). Returns the count, or -1 when out is too small.
int WriteMntCompactRecord(const MntMinutiaList& list, const MntParams& params, int nWorkWidth, int nWorkHeight,
                          std::span<BYTE> out, int nLimit);

// A template as the matcher and the prefilter read it. Every direction is
// held to 0..503, so a corrupt one can only give a poor score.
struct MntTemplateView {
    int count = 0;
    int row[MNT_RECORD_MINUTIAE] = {};
    int col[MNT_RECORD_MINUTIAE] = {};
    int dir[MNT_RECORD_MINUTIAE] = {};
    int quality[MNT_RECORD_MINUTIAE] = {};
};
// From a 1024-byte record (bCompact false) or a compact record. False, with
// count 0, for a record too short for its minutiae, or a 1024-byte record
// whose count is beyond 126 or below 0; a compact count above 126 reads as
// 126.
bool ReadMntTemplate(std::span<const BYTE> bytes, bool bCompact, MntTemplateView& view);
