// Track decoding follows the stripe alphabets: odd parity over every bit of a
// character, least significant bit first, and a longitudinal check character
// after the end sentinel. A card may be swiped either way, so each track is
// read from both ends and the longer good reading wins.
#include "MagStripe.h"

#include <algorithm>

#include "DevCtl.h"
#include "UtilBase.h"

namespace {
struct Alphabet {
    size_t nBits;          // per character, with the parity bit
    BYTE nStart;           // start sentinel code
    BYTE nEnd;             // end sentinel code
    BYTE nDataMask;        // the data bits of a character
};
constexpr Alphabet SIX_BIT = {7, 5, 31, 0x3F};
constexpr Alphabet FOUR_BIT = {5, 11, 15, 0x0F};
// The end sentinel with its parity bit reads 31 in both alphabets.
constexpr BYTE END_WITH_PARITY = 31;

const Alphabet& AlphabetOf(TrackAlphabet alphabet) { return alphabet == TrackAlphabet::SixBit ? SIX_BIT : FOUR_BIT; }

// A byte 1 stands for a 0 bit; every other byte for a 1 bit.
BYTE BitOf(BYTE b) { return b == 1 ? 0 : 1; }

struct Direction {
    bool bOk = true;
    std::vector<BYTE> codes;
};

// Reads characters from one end of the track. bitAt(i) gives the i-th bit in
// reading order; nCount bits are there.
template <typename BitAt>
Direction ReadDirection(const Alphabet& alphabet, BitAt bitAt, size_t nCount, bool bFourBit)
{
    Direction result;
    if (nCount < 2) {
        result.bOk = false;
        return result;
    }
    // Clocking zeros first: the 4-bit start sentinel begins with two 1 bits.
    size_t nPos = 0;
    if (bFourBit) {
        while (nPos < nCount - 2 && !(bitAt(nPos) && bitAt(nPos + 1))) ++nPos;
    } else {
        while (nPos < nCount - 2 && !bitAt(nPos)) ++nPos;
    }
    BYTE nPrevious = 0;
    bool bFirst = true;
    BYTE nXor = 0;
    // A character that would run past the track ends the reading: no bit
    // outside the track is ever taken.
    while (nPos + 4 < nCount && nPos + alphabet.nBits <= nCount) {
        BYTE nChar = 0;
        int nOnes = 0;
        for (size_t i = 0; i < alphabet.nBits; ++i) {
            const BYTE bit = bitAt(nPos + i);
            nChar = BYTE(nChar | (bit << i));
            nOnes += bit;
        }
        const BYTE nData = BYTE(nChar & alphabet.nDataMask);
        if (bFirst && nData != alphabet.nStart) {
            result.bOk = false;
            return result;
        }
        if (!bFirst && nPrevious == END_WITH_PARITY) {
            if (nData == nXor) {
                result.bOk = true;
                return result;
            }
            result.bOk = false;  // check character error
            if (bFourBit) return result;
            nPrevious = nChar;
            nPos += alphabet.nBits;
            continue;
        }
        if (nOnes % 2 == 0) {
            result.bOk = false;  // parity error
            return result;
        }
        result.codes.push_back(nData);
        if (result.codes.size() > SWIPE_TRACK_MAX_CHARS) {
            result.bOk = false;
            return result;
        }
        nXor = BYTE(nXor ^ nData);
        nPrevious = nChar;
        bFirst = false;
        nPos += alphabet.nBits;
    }
    return result;  // out of bits: the mark stands as it is
}

// Position of the last occurrence of a byte, or -1.
long LastIndexOf(std::span<const BYTE> bytes, BYTE b)
{
    for (size_t i = bytes.size(); i-- > 0;)
        if (bytes[i] == b) return long(i);
    return -1;
}

std::span<const BYTE> Between(std::span<const BYTE> bytes, long nFrom, long nTo)
{
    return bytes.subspan(size_t(nFrom + 1), size_t(nTo - nFrom - 1));
}

// First index of the pair (a, b), or -1.
long FirstPair(std::span<const BYTE> bytes, BYTE a, BYTE b)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == a && bytes[i + 1] == b) return long(i);
    return -1;
}

// Last index of the pair (a, b) that starts before nBefore, or -1.
long LastPairBefore(std::span<const BYTE> bytes, BYTE a, BYTE b, long nBefore)
{
    for (long i = nBefore - 1; i >= 0; --i)
        if (size_t(i) + 1 < bytes.size() && bytes[size_t(i)] == a && bytes[size_t(i) + 1] == b) return i;
    return -1;
}

// The codes of one track between its framing pairs (marker, start sentinel)
// and (end sentinel, next marker), sentinels excluded; empty when absent or
// shorter than two characters.
std::span<const BYTE> FindTrack(std::span<const BYTE> record, BYTE nMarker, BYTE nStart, BYTE nEnd, BYTE nNextMarker)
{
    const long nEndPair = FirstPair(record, nEnd, nNextMarker);
    if (nEndPair < 0) return {};
    const long nStartPair = LastPairBefore(record, nMarker, nStart, nEndPair);
    if (nStartPair < 0) return {};
    const long nFirst = nStartPair + 2;
    const long nLast = nEndPair - 1;  // the last code before the end sentinel
    if (nFirst >= nLast) return {};
    return record.subspan(size_t(nFirst), size_t(nLast - nFirst + 1));
}

std::wstring Render(std::span<const BYTE> codes, TrackAlphabet alphabet)
{
    std::wstring text;
    for (BYTE code : codes) {
        if (alphabet == TrackAlphabet::SixBit) text += code == 60 ? L'/' : WCHAR(0x20 + code);
        else text += WCHAR(0x30 + code);
    }
    return text;
}
}

std::optional<std::vector<BYTE>> DecodeTrackBits(std::span<const BYTE> bits, TrackAlphabet alphabetKind)
{
    const Alphabet& alphabet = AlphabetOf(alphabetKind);
    const bool bFourBit = alphabetKind == TrackAlphabet::FourBit;
    const size_t nCount = bits.size();
    Direction forward = ReadDirection(alphabet, [&](size_t i) { return BitOf(bits[i]); }, nCount, bFourBit);
    Direction backward =
        ReadDirection(alphabet, [&](size_t i) { return BitOf(bits[nCount - 1 - i]); }, nCount, bFourBit);
    if (!forward.bOk && !backward.bOk) return std::nullopt;
    const size_t nForward = forward.bOk ? forward.codes.size() : 0;
    const size_t nBackward = backward.bOk ? backward.codes.size() : 0;
    std::vector<BYTE>& chosen = nForward > nBackward ? forward.codes : backward.codes;
    if (std::max(nForward, nBackward) == 0) return std::nullopt;
    return std::move(chosen);
}

std::optional<DecodedSwipe> DecodeSwapBinary(std::span<const BYTE> raw)
{
    const long nTrack1 = LastIndexOf(raw, SWIPE_TRACK1);
    const long nTrack2 = LastIndexOf(raw, SWIPE_TRACK2);
    const long nTrack3 = LastIndexOf(raw, SWIPE_TRACK3);
    const long nEnd = LastIndexOf(raw, SWIPE_END);
    if (nTrack1 < 0 || nTrack2 <= nTrack1) return std::nullopt;
    RetailMsg(L"DecodeSwapBinary......%d,%d,%d,%d", int(nTrack1), int(nTrack2), int(nTrack3), int(nEnd));

    auto track1 = DecodeTrackBits(Between(raw, nTrack1, nTrack2), TrackAlphabet::SixBit);
    if (!track1) return std::nullopt;
    DecodedSwipe swipe;
    swipe.record.push_back(SWIPE_TRACK1);
    swipe.record.insert(swipe.record.end(), track1->begin(), track1->end());
    swipe.record.push_back(SWIPE_TRACK2);
    swipe.nTracks = 1;

    // A bad track drops itself and the tracks after it; track 3 needs track 2
    // before it, since a decoded record holds the tracks in order.
    if (nTrack3 > nTrack2) {
        auto track2 = DecodeTrackBits(Between(raw, nTrack2, nTrack3), TrackAlphabet::FourBit);
        if (track2) {
            swipe.record.insert(swipe.record.end(), track2->begin(), track2->end());
            swipe.record.push_back(SWIPE_TRACK3);
            swipe.nTracks = 2;
            if (nEnd > nTrack3) {
                const auto bits3 = Between(raw, nTrack3, nEnd);
                auto track3 = DecodeTrackBits(bits3, TrackAlphabet::FourBit);
                swipe.nTrack3Mode = SWAP_DATA_MODE2;
                if (!track3) {
                    track3 = DecodeTrackBits(bits3, TrackAlphabet::SixBit);
                    swipe.nTrack3Mode = SWAP_DATA_MODE1;
                }
                if (track3) {
                    swipe.record.insert(swipe.record.end(), track3->begin(), track3->end());
                    swipe.record.push_back(SWIPE_END);
                    swipe.nTracks = 3;
                } else {
                    swipe.nTrack3Mode = SWAP_DATA_MODE2;
                }
            }
        }
    }
    RetailMsg(L"DecodeSwapBinary.....%d,%d", swipe.nTracks, int(swipe.record.size()));
    return swipe;
}

std::wstring SwipeTextOf(std::span<const BYTE> record)
{
    std::vector<BYTE> decodedBytes;
    int nTrack3Mode = SWAP_DATA_MODE2;
    std::span<const BYTE> decoded = record;
    if (record.size() >= 2 && record[0] == SWIPE_RECORD_START && record[1] == SWIPE_TRACK1) {
        auto swipe = DecodeSwapBinary(record);
        if (!swipe) return {};
        decodedBytes = std::move(swipe->record);
        nTrack3Mode = swipe->nTrack3Mode;
        decoded = decodedBytes;
    }

    const auto track1 = FindTrack(decoded, SWIPE_TRACK1, SIX_BIT.nStart, SIX_BIT.nEnd, SWIPE_TRACK2);
    const auto track2 = FindTrack(decoded, SWIPE_TRACK2, FOUR_BIT.nStart, FOUR_BIT.nEnd, SWIPE_TRACK3);
    const bool bTrack3SixBit = nTrack3Mode == SWAP_DATA_MODE1;
    const Alphabet& alphabet3 = bTrack3SixBit ? SIX_BIT : FOUR_BIT;
    const auto track3 = FindTrack(decoded, SWIPE_TRACK3, alphabet3.nStart, alphabet3.nEnd, SWIPE_END);

    std::wstring text;
    auto append = [&](const WCHAR* pszLabel, std::span<const BYTE> codes, TrackAlphabet alphabet) {
        if (codes.empty()) return;
        if (!text.empty()) text += L"\r\n";
        text += pszLabel;
        text += Render(codes, alphabet);
    };
    append(L"FIRST:", track1, TrackAlphabet::SixBit);
    append(L"SECOND:", track2, TrackAlphabet::FourBit);
    append(L"THIRD:", track3, bTrack3SixBit ? TrackAlphabet::SixBit : TrackAlphabet::FourBit);
    return text;
}
