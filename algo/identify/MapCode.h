// The code of the block maps in the extended template: a canonical prefix
// code over the map's byte values, sent as its table of code lengths.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/ByteReader.h"
#include "core/WinTypes.h"

constexpr int MNT_MAP_CODE_MAX_BITS = 15;
// A map has at most 64 x 64 cells.
constexpr size_t MNT_MAP_MAX_CELLS = 64 * 64;

// Appends the coded map to out: the number of values used less one, each
// value with its code length (values ascending), the length of the bit
// stream (16 bits, big-endian), then the cells' codes, first bit in a byte's
// top bit, the last byte filled with zero bits. A map of one value has the
// length 0 and an empty stream. Returns the bytes appended, -1 for a map
// without cells and -2 for one of more than 64 x 64 cells.
int EncodeBlockMap(std::span<const BYTE> cells, std::vector<BYTE>& out);

// Reads a coded map of cells.size() cells. False, with the reader anywhere,
// when the table is not a whole prefix code of lengths up to 15 over
// ascending values, or the stream does not end with the last cell's code.
bool DecodeBlockMap(CByteReader& reader, std::span<BYTE> cells);
