// What the stages of one encoding hand each other.
#pragma once

#include <array>
#include <cstdint>

#include "WsqTables.h"

struct WsqEncoderState {
    int nHeight = -1;
    int nWidth = -1;
    int nResolution = -1;
    int nLowpassLength = WSQ_LOWPASS_LENGTH;
    int nHighpassLength = WSQ_HIGHPASS_LENGTH;
    int64_t nPixels = -1;
    int nSubbands = WSQ_CODED_SUBBANDS;
    std::array<int64_t, 3> blockEnd{-1, -1, -1};  // index counts at the ends of blocks 1, 2, 3
    std::array<int, 2> valueCount{-1, -1};        // values of Huffman tables 0 and 1
    int nBlack = -1;
    int nWhite = -1;
    int nRecording = -1;
    bool bClamped = false;  // the quantiser had to clamp a bin width or an index
};

struct WsqNormalization {
    int32_t nRate = 0;       // target bit rate in units of 1/65536 bit per pixel
    int32_t nMeanQ16 = 0;    // M
    int32_t nScaleQ16 = 0;   // R: the largest deviation from the mean over 128
};

// Bin widths and zero-bin widths of the 64 subbands, in Q14.
struct WsqQuantTable {
    std::array<int32_t, WSQ_SUBBANDS> q{};
    std::array<int32_t, WSQ_SUBBANDS> z{};
};
