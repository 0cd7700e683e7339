// Stitches the partial line texts of successive frames into one pair of MRZ
// lines: frames are placed where three consecutive characters of both lines
// match, the more confident character wins each overlapping position, and an
// ambiguous placement is re-synchronised on a field whose check digit holds.
#pragma once

#include <array>
#include <span>

constexpr int PAIR_CAPACITY = 400;
constexpr int MRZ_LINE_CHARS = 44;

struct MrzLinePair {
    std::array<char, PAIR_CAPACITY> line2{};
    std::array<float, PAIR_CAPACITY> confidences2{};
    std::array<char, PAIR_CAPACITY> line1{};
    std::array<float, PAIR_CAPACITY> confidences1{};
    int nCount = 0;
    bool bFillerJunction = false;  // a frame was joined at a run of fillers
    int nJunction = 0;
};

struct FrameTexts {
    std::span<const char> line2;
    std::span<const float> confidences2;
    std::span<const char> line1;
    std::span<const float> confidences1;
    int Length() const { return int(line2.size()); }
};

void MergeFrame(MrzLinePair& pair, const FrameTexts& frame);

// After the last frame: the 44 positions after a filler junction come from
// the last ones known, which drops surplus fillers gathered there.
void CloseLinePair(MrzLinePair& pair);
