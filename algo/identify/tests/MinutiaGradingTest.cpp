// Final directions, the finger-area test, grading, facing pairs and the
// minutia list.
#include <gtest/gtest.h>

#include <vector>

#include "FixedPoint.h"
#include "StageFixtures.h"

namespace {

// Uniform, coherent ridge flow at nDirection (half-turn steps) everywhere.
MntState FlowState(int W, int H, int nDirection, int nLevel)
{
    MntState state = StateFor(std::vector<BYTE>(size_t(W * H), 0), W, H);
    std::fill(state.blockDirection.begin(), state.blockDirection.end(), BYTE(nDirection));
    std::fill(state.blockIncoherence.begin(), state.blockIncoherence.end(), BYTE(40));
    std::fill(state.blockMask.begin(), state.blockMask.end(), BYTE(nLevel));
    return state;
}

void AddCandidate(MntState& state, int row, int col, int nDirection)
{
    const int i = ++state.candidates.count;
    state.candidates.row[i] = int16_t(row);
    state.candidates.column[i] = int16_t(col);
    state.candidates.direction[i] = int16_t(nDirection);
}

}  // namespace

TEST(MinutiaGrading, InsideFingerProbesOneBlockAwayOnTheSidesOfItsDirection)
{
    MntState state = FlowState(130, 130, 0, 3);  // 10 x 10 blocks, margins of 5 pixels
    for (int i = 0; i < 10; ++i) state.blockMask[size_t(i * 10 + 9)] = 15;  // background on the right
    const struct { int col, row, nDegrees; bool bInside; } cases[] = {
        { 60, 60, 0, true },
        { 60, 60, 200, true },
        { 10, 60, 0, false },    // the probe to its left leaves the grid
        { 10, 60, 180, true },   // that side is not probed
        { 105, 60, 180, false }, // the probe to its right is background
        { 105, 60, 0, true },
        { 60, 122, 270, false }, // the probe below falls in the margin
        { 60, 122, 90, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MntInsideFinger(state, c.col, c.row, c.nDegrees), c.bInside) << c.col << "," << c.row << " " << c.nDegrees;
}

TEST(MinutiaGrading, LocalDirectionAveragesTheCoherentBlocks)
{
    MntState state = FlowState(120, 120, 100, 0);
    EXPECT_EQ(MntLocalDirection(state, 60, 60, 8, 230), 100);
    std::fill(state.blockIncoherence.begin(), state.blockIncoherence.end(), BYTE(240));
    EXPECT_EQ(MntLocalDirection(state, 60, 60, 8, 230), -1);
}

TEST(MinutiaGrading, GradesByFlowEdgeAndOpposingNeighbours)
{
    MntState state = FlowState(240, 240, 0, 3);
    AddCandidate(state, 120, 60, 90);   // alone in clear flow
    AddCandidate(state, 13, 120, 90);   // its 5 x 5 blocks leave the grid
    AddCandidate(state, 120, 180, 0);   // two minutia facing the other way, close along the flow
    AddCandidate(state, 120, 188, 180);
    std::vector<BYTE> flags(size_t(MNT_CANDIDATE_SLOTS + 1), 0);
    MntGradeMinutiae(state, flags);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 2);
    EXPECT_EQ(flags[3], 2);
    EXPECT_EQ(flags[4], 2);
}

TEST(MinutiaGrading, FacingPairsCloseTogetherAreDropped)
{
    MntState state = FlowState(240, 240, 0, 3);
    AddCandidate(state, 100, 100, 0);    // these two point at each other, 10 pixels apart
    AddCandidate(state, 100, 110, 180);
    AddCandidate(state, 150, 100, 180);  // these two point away from each other
    AddCandidate(state, 150, 110, 0);
    MntDropFacingPairs(state);
    EXPECT_EQ(state.candidates.row[1], 0);
    EXPECT_EQ(state.candidates.row[2], 0);
    EXPECT_EQ(state.candidates.row[3], 150);
    EXPECT_EQ(state.candidates.row[4], 150);
}

TEST(MinutiaGrading, ListHoldsTheFirst198WithLevelsFromTheirGrades)
{
    MntState state = FlowState(512, 512, 0, 3);
    // 256 parallel minutiae on a 24-pixel lattice, all inside and clear.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) AddCandidate(state, 60 + 24 * i, 60 + 24 * j, 126);
    MntFinishMinutiae(state);
    const MntMinutiaList& list = state.minutiae;
    EXPECT_EQ(list.head[0], 256);
    EXPECT_EQ(list.head[1], 256);
    EXPECT_EQ(list.head[2], 126);
    EXPECT_EQ(list.head[3], 4);
    ASSERT_EQ(list.count, MNT_LIST_CAPACITY);
    EXPECT_EQ(list.entries[0].row, 60);
    EXPECT_EQ(list.entries[0].column, 60);
    EXPECT_EQ(list.entries[197].row, 60 + 24 * 12);
    EXPECT_EQ(list.entries[197].column, 60 + 24 * 5);
    for (const MntMinutia& m : list.entries) {
        EXPECT_EQ(m.quality, 0);  // good minutiae in level-3 blocks: 3 - 4, held at 0
        EXPECT_TRUE(m.direction == 0 || m.direction == 180) << m.direction;
    }
    // The flow gives the line, the trace the side: raw 126 (along the
    // columns) is 180 degrees.
    EXPECT_EQ(list.entries[0].direction, 180);
}

TEST(MinutiaGrading, DoubtfulMinutiaInAPoorBlockGetsLevel11)
{
    MntState state = FlowState(240, 240, 0, 9);
    AddCandidate(state, 120, 120, 378);
    AddCandidate(state, 120, 128, 126);  // an opposing neighbour makes both doubtful...
    MntFinishMinutiae(state);
    // ...and facing each other 8 pixels apart they are dropped as a pair
    EXPECT_EQ(state.minutiae.count, 0);

    MntState alone = FlowState(240, 240, 0, 9);
    AddCandidate(alone, 120, 120, 126);
    AddCandidate(alone, 120, 20, 126);  // near the edge of the grid: doubtful
    MntFinishMinutiae(alone);
    ASSERT_EQ(alone.minutiae.count, 2);
    EXPECT_EQ(alone.minutiae.entries[0].quality, 5);   // good: 9 - 4
    EXPECT_EQ(alone.minutiae.entries[1].quality, 11);  // doubtful: 9 + 4, held at 11
}
