// Magnetic-stripe records as the stripe reader sends them, raw (one byte a
// bit) or decoded, through CARD_ParseSwapData and the track decoder. The
// caller's text buffer is exactly its stated capacity, so a write past it is
// seen.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "DevCtl.h"
#include "MagStripe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 16384) return 0;
    const std::vector<BYTE> record(pData, pData + cbData);
    for (int nCapacity : {1, 9, 4096}) {
        std::vector<WCHAR> text(static_cast<size_t>(nCapacity));
        const int n = CARD_ParseSwapData(record.data(), int(record.size()), text.data(), nCapacity);
        if (n < 0 || n > nCapacity) std::abort();
    }
    for (TrackAlphabet alphabet : {TrackAlphabet::SixBit, TrackAlphabet::FourBit}) {
        if (auto codes = DecodeTrackBits(record, alphabet); codes && codes->size() > SWIPE_TRACK_MAX_CHARS + 2)
            std::abort();
    }
    if (auto swipe = DecodeSwapBinary(record)) {
        if (swipe->record.size() > SWIPE_DECODED_MAX_BYTES || swipe->nTracks < 1 || swipe->nTracks > 3) std::abort();
    }
    return 0;
}

// Card.cpp also holds the readers' port calls, which live with the serial
// ports elsewhere in DevCtl; parsing a swipe never reaches them, so they
// answer as a port that cannot be opened.
extern "C" int COM_Open(const WCHAR*, int, int, int, int, int, int) noexcept { return -1; }
extern "C" int COM_Close(int) noexcept { return 0; }
extern "C" int COM_Write(int, const BYTE*, int) noexcept { return -1; }
extern "C" int COM_Read(int, BYTE*, int) noexcept { return -1; }
