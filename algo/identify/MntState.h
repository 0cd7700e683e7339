// The working state that the minutiae extraction stages share: parameters
// derived from the resolution, the block grid, the work image with its four
// block maps, and the minutia lists the last stage fills.
#pragma once

#include <cstdint>
#include <vector>

#include "core/WinTypes.h"

// Every resolution-dependent length, in pixels at the working resolution;
// scale and invScale are the factors to and from 500 dpi in units of 1/1024.
struct MntParams {
    int16_t scale = 0;
    int16_t dpi = 0;
    int16_t invScale = 0;
    int16_t coarseSize = 0;
    int16_t blockSize = 0;
    int16_t bias = 0;
    int16_t limitA = 0;
    int16_t limitB = 0;
};

struct MntBlockGrid {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t blockRows = 0;
    int32_t blockCols = 0;
};

// One detected minutia in working-image pixels; direction in whole degrees.
struct MntMinutia {
    int16_t row = 0;
    int16_t column = 0;
    int16_t direction = 0;
    uint8_t quality = 0;  // 0..11, lower is more reliable
    uint8_t drop = 0;     // non-zero keeps the entry out of the record
};

struct MntCoreDelta {
    int16_t values[16] = {};  // two cores {row, column, direction, type}, two deltas {row, column, type}, one 32-bit word

    void Clear()
    {
        for (int16_t& n : values) n = 0;
        values[3] = values[7] = values[10] = values[13] = 4;  // type 4: nothing found
    }
};

constexpr int MNT_LIST_CAPACITY = 198;
constexpr int MNT_RECORD_MINUTIAE = 126;

struct MntMinutiaList {
    int16_t head[4] = {};
    MntMinutia entries[MNT_LIST_CAPACITY] = {};
    int16_t count = 0;
    MntCoreDelta coreDelta;
};

// Minutia candidates between detection and grading. Slot 0 holds nothing.
constexpr int MNT_CANDIDATE_SLOTS = 498;
constexpr int MNT_LEVEL_FREE = 16;

struct MntCandidateList {
    int16_t row[MNT_CANDIDATE_SLOTS + 1] = {};
    int16_t column[MNT_CANDIDATE_SLOTS + 1] = {};
    int16_t direction[MNT_CANDIDATE_SLOTS + 1] = {};
    uint8_t level[MNT_CANDIDATE_SLOTS + 1] = {};
    int16_t traceLength[MNT_CANDIDATE_SLOTS + 1] = {};
    int16_t traceEndRow[MNT_CANDIDATE_SLOTS + 1] = {};
    int16_t traceEndColumn[MNT_CANDIDATE_SLOTS + 1] = {};
    int count = 0;
    int histogram[16] = {};
    int cursor = 1;
};

// Width, height and resolution of the image being worked on; the other bytes
// of the 32-byte image header carry the bits per pixel and the kind letter.
struct MntImgHeader {
    int nWidth = 0;
    int nHeight = 0;
    int nDpi = 0;
    BYTE bitsPerPixel = 0;
    BYTE kind = 0;
};

// The extraction state. It is created for each extraction, so two threads can
// extract at the same time.
struct MntState {
    MntParams params;
    MntBlockGrid grid;
    int nMode = 0;
    int W = 0;
    int H = 0;
    MntImgHeader header;
    int32_t info[3] = {};
    int32_t centralMin = 0;
    int32_t centralMax = 0;
    int32_t contrast = 0;

    std::vector<BYTE> image;  // W x H, row after row
    std::vector<BYTE> blockDirection;
    std::vector<BYTE> blockIncoherence;
    std::vector<BYTE> blockMask;
    std::vector<BYTE> blockPeriod;

    MntMinutiaList minutiae;
    MntCandidateList candidates;
    std::vector<int> blockRowOfY;
    std::vector<int> blockColOfX;

    int ClampedBlock(int nOffset, int nBlocks) const
    {
        int n = nOffset / params.blockSize;  // truncates toward zero
        if (n < 0) n = 0;
        if (n > nBlocks - 1) n = nBlocks - 1;
        return n;
    }
    int BlockCount() const { return grid.blockRows * grid.blockCols; }
    BYTE& Pixel(int y, int x) { return image[size_t(y) * size_t(W) + size_t(x)]; }
    BYTE Pixel(int y, int x) const { return image[size_t(y) * size_t(W) + size_t(x)]; }

    // Block of a pixel, margins taking the nearest edge block.
    int BlockRowOf(int y) const
    {
        if (y >= 0 && size_t(y) < blockRowOfY.size()) return blockRowOfY[size_t(y)];
        return ClampedBlock(y - grid.offsetY, grid.blockRows);
    }
    int BlockColOf(int x) const
    {
        if (x >= 0 && size_t(x) < blockColOfX.size()) return blockColOfX[size_t(x)];
        return ClampedBlock(x - grid.offsetX, grid.blockCols);
    }
    // Looks the blocks of every row and column up once: the stages ask for
    // them per pixel.
    void BuildBlockLookup()
    {
        blockRowOfY.resize(size_t(H > 0 ? H : 0));
        blockColOfX.resize(size_t(W > 0 ? W : 0));
        for (int y = 0; y < H; ++y) blockRowOfY[size_t(y)] = ClampedBlock(y - grid.offsetY, grid.blockRows);
        for (int x = 0; x < W; ++x) blockColOfX[size_t(x)] = ClampedBlock(x - grid.offsetX, grid.blockCols);
    }
    int BlockIndexOf(int y, int x) const { return BlockRowOf(y) * grid.blockCols + BlockColOf(x); }
};

// Derives the parameters for a resolution and sets the block grid for a
// working image of nWidth x nHeight.
MntParams MntDeriveParams(int nDpi);
MntBlockGrid MntGridFor(int nWidth, int nHeight, int nBlockSize);
