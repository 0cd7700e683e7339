// How the WSQ codec holds its subbands: the split tree, the 64 storage slots
// and the 20 nodes of the inverse transform, shared by encoder and decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "WsqTables.h"

// A rectangle of the image plane whose samples are stored contiguously, row
// after row, with its own width as stride.
struct WsqBand {
    int nRow = 0;
    int nCol = 0;
    int nHeight = 0;
    int nWidth = 0;

    size_t Size() const { return size_t(nHeight) * size_t(nWidth); }
};

// Quarter q of a split: 0 low rows and low columns, 1 low rows and high
// columns, 2 high rows and low columns, 3 high rows and high columns; the low
// halves take the extra sample of an odd length.
std::array<WsqBand, 4> WsqQuarterGeometry(const WsqBand& band);

// One split of the tree: the band, where it starts in the coefficient array
// and its depth (1 for the whole image, 5 for the deepest).
struct WsqNode {
    WsqBand band;
    size_t nOffset = 0;
    int nDepth = 0;
    std::array<bool, 4> quarterPresent{};  // filled by the decoder's dequantisation
};

constexpr int WSQ_NODES = 20;

struct WsqLayout {
    std::array<WsqBand, WSQ_SUBBANDS> slots;      // indexed by slot
    std::array<size_t, WSQ_SUBBANDS + 1> slotStart{};  // prefix sums of the slot sizes
    // Decoder numbering: 0 the image, 1 Q2, 2 Q1, 3 Q0, 4 Q0.2, 5 Q0.1, 6 Q0.0,
    // 7-10 inside Q0.2, 11-14 inside Q0.1, 15-18 inside Q0.0 (each group in
    // reverse quarter order), 19 Q0.0.0.0. Synthesis runs from 19 down to 0.
    std::array<WsqNode, WSQ_NODES> nodes;
};

// The layout of an image of the given size (sides of at least 1).
WsqLayout WsqBuildLayout(int nHeight, int nWidth);

// The order in which the encoder splits: parents before their quarters.
constexpr std::array<int, WSQ_NODES> WSQ_ANALYSIS_ORDER = {
    0, 3, 2, 1, 6, 18, 17, 16, 15, 5, 14, 13, 12, 11, 4, 10, 9, 8, 7, 19};
