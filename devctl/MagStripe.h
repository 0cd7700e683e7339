// Magnetic-stripe swipes: the raw record of the stripe reader (one byte per
// bit) decoded into character codes, and a decoded record rendered as the
// swipe text. No port here, so the decoding is tested alone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/WinTypes.h"

// Record bytes that frame the tracks.
constexpr BYTE SWIPE_RECORD_START = 0x02;
constexpr BYTE SWIPE_TRACK1 = 0xF1;
constexpr BYTE SWIPE_TRACK2 = 0xF2;
constexpr BYTE SWIPE_TRACK3 = 0xF3;
constexpr BYTE SWIPE_END = 0xF4;

// Limits of one decoded track and of a decoded record.
constexpr size_t SWIPE_TRACK_MAX_CHARS = 511;
constexpr size_t SWIPE_DECODED_MAX_BYTES = 2048;

enum class TrackAlphabet { SixBit, FourBit };

// The character codes of one track, start sentinel through end sentinel,
// from its bit bytes read in either direction; nullopt when it does not decode.
std::optional<std::vector<BYTE>> DecodeTrackBits(std::span<const BYTE> bits, TrackAlphabet alphabet);

struct DecodedSwipe {
    std::vector<BYTE> record;  // 0xF1, codes, 0xF2, ... as far as tracks decoded
    int nTracks = 0;           // 1 to 3
    int nTrack3Mode = 2;       // SWAP_DATA_MODE1 or SWAP_DATA_MODE2
};

// Decodes a raw record (starting 0x02 0xF1); nullopt when track 1 does not decode.
std::optional<DecodedSwipe> DecodeSwapBinary(std::span<const BYTE> raw);

// The swipe text ("FIRST:...\r\nSECOND:...\r\nTHIRD:...") of a record, raw or
// decoded; empty when no track is found.
std::wstring SwipeTextOf(std::span<const BYTE> record);
