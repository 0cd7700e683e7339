// The card readers the terminal plays: the magnetic-stripe reader on "SWC1:"
// and the contact and contactless chip-card readers on "ICC1:" and "RFC1:".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SwipeTracks {
    std::string tracks[3];  // the text of each track, sentinels optional; empty: nothing on it
};

// The bytes the stripe reader sends for one swipe: the raw record (0x02,
// then each track's bits one byte each behind its marker 0xF1-0xF3, 0xF4 at
// the end; bReverse for a card swiped the other way) or the decoded record
// (each track's character codes from start to end sentinel). Empty with
// *pError set when a track holds a character its alphabet lacks, is too
// long, or cannot travel in the chosen record.
std::vector<uint8_t> SwipeRecord(const SwipeTracks& swipe, bool bDecoded, bool bReverse, std::string* pError);
