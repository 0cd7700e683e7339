// The stages of minutiae extraction, in the order the driver runs them. Each
// takes the extraction state by reference and returns 0 or a negative code;
// the smaller operations they are built from are declared beside them so that
// each can be run alone on a fixture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "MntState.h"

// Preprocessing: clip the highlights, measure the central grey range, smooth.
int MntPreprocess(MntState& state, int nMode);
int MntSmooth(const MntState& state, std::span<const BYTE> source, std::span<BYTE> destination);
// Stretches the rows y - 1, y and y + 1 of the image by the percentiles of a
// (2r + 1)-square window; the low bits are the value 0..s, bit 7 marks
// background. Rows outside the image come out as s | 0x80.
void MntLocalStretch(const MntState& state, std::span<const BYTE> image, int r, int nMax, int s, int y,
                     std::span<BYTE> above, std::span<BYTE> centre, std::span<BYTE> below);
int MntStretchValue(int v, int lo, int hi, int nPivot, int nMinRange, int s);

// Orientation field, incoherence and foreground mask per block.
int MntOrientation(MntState& state);
// The stretched image the gradients are taken on (rows in triples about the
// block grid's first row).
std::vector<BYTE> MntStretchedImage(const MntState& state);

// Ridge period per coarse cell, period classes and the block contrast stretch.
int MntBlockAnalysis(MntState& state, int nMode);
struct MntPeriodGrid {
    int nRows = 0;
    int nCols = 0;
    std::vector<int> p1;  // nRows x nCols
};
MntPeriodGrid MntRidgePeriod(const MntState& state);
int64_t MntPeriodScore(const MntState& state, int y, int x, int R, int k, std::span<const int> offsets);
std::vector<int> MntPeriodOffsets(const MntState& state);  // entry [k * 253 + d]
void MntBlockStretch(const MntState& state, int cy, int cx, int h, std::span<const BYTE> source,
                     std::span<BYTE> destination, int r, int nTop);
constexpr int MNT_PERIOD_CLASS[20] = { 7, 7, 7, 7, 7, 7, 5, 5, 6, 6, 7, 7, 7, 8, 8, 9, 9, 7, 7, 7 };

// Binarisation of the ridges; ends with the block quality map.
int MntBinarize(MntState& state, int g);
struct MntLineExtent {
    int nForward = 0;
    int nBackward = 0;
};
MntLineExtent MntClipLine(const MntState& state, int y, int x, int d, int L);
int MntMajority3x3(const MntState& state, std::span<const BYTE> source, std::span<BYTE> destination);
// Offsets of the 32 points of a line in each of the 252 directions (0 where
// a point repeats the one before).
std::vector<int> MntLineTable(int nWidth);
int MntBlockQuality(MntState& state);

// Skeleton, minutia candidates, directions, clean-up and the minutia list.
int MntMinutiae(MntState& state);
void MntThin(MntState& state);
void MntClassifySkeleton(MntState& state);
int MntCrossingCode(const MntState& state, int y, int x);
bool MntKeepPoint(const MntState& state, int y, int x);
void MntEndingPass(MntState& state, bool bRecord);
void MntJunctionPass(MntState& state, bool bRecord);
int MntCandidateSlot(MntState& state, int q);
void MntCandidateReset(MntState& state);
struct MntPoint {
    int row = 0;
    int col = 0;
};
bool MntLineOfSight(const MntState& state, int dr, int dc, int nStartRow, int nStartCol, std::vector<MntPoint>* pPoints);

int MntLocalDirection(const MntState& state, int row, int col, int r, int nLimit);
bool MntInsideFinger(const MntState& state, int col, int row, int nDegrees);
void MntGradeMinutiae(const MntState& state, std::span<BYTE> flags);
void MntDropFacingPairs(MntState& state);
void MntFinishMinutiae(MntState& state);

// Degrees and steps of the 504-step turn.
constexpr int StepsFromDegrees(int nDegrees) { return nDegrees * 7 / 5; }
constexpr int DegreesFromSteps(int nSteps) { return nSteps * 5 / 7; }
