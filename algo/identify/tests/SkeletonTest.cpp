// Thinning, pixel classes, spur and bridge removal, candidate slots and the
// joining of broken ridges.
#include <gtest/gtest.h>

#include <vector>

#include "StageFixtures.h"

namespace {

// Tests the skeleton stages on small hand-drawn states. Each test builds an all-clear state with
// SkeletonState, paints ridge pixels with DrawRow or Pixel, runs one stage, and reads back each
// pixel's class from its low four bits. The ending and junction passes only act on classes set
// earlier, so MntClassifySkeleton runs before them. CountComponents checks that thinning neither
// splits nor merges shapes. Candidate slots and the line-of-sight walk are tested directly on
// empty states.
constexpr BYTE SKELETON = 0xC1;  // ridge, still in the skeleton, class 1

// A state whose blocks are all clear (level 0, coherent, period class 7).
MntState SkeletonState(int W, int H)
{
    MntState state = StateFor(std::vector<BYTE>(size_t(W * H), 0), W, H);
    std::fill(state.blockMask.begin(), state.blockMask.end(), BYTE(0));
    std::fill(state.blockIncoherence.begin(), state.blockIncoherence.end(), BYTE(100));
    std::fill(state.blockPeriod.begin(), state.blockPeriod.end(), BYTE(7));
    return state;
}

void DrawRow(MntState& state, int y, int x0, int x1, BYTE v = SKELETON)
{
    for (int x = x0; x <= x1; ++x) state.Pixel(y, x) = v;
}

// Only the low four bits hold the class; the ridge flag 0x80 and the other high bits are masked
// off, so SKELETON (0xC1) reads as class 1.
int ClassOf(const MntState& state, int y, int x) { return state.Pixel(y, x) & 0x0F; }

// Counts 8-connected groups of set pixels by flood fill, so diagonal neighbours join one group; an
// all-false grid gives 0.
int CountComponents(const std::vector<bool>& on, int W, int H)
{
    std::vector<int> label(on.size(), 0);
    int n = 0;
    for (size_t start = 0; start < on.size(); ++start) {
        if (!on[start] || label[start] != 0) continue;
        ++n;
        std::vector<size_t> stack{ start };
        label[start] = n;
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            const int y = int(p) / W, x = int(p) % W;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= H || xx < 0 || xx >= W) continue;
                    const size_t q = size_t(yy * W + xx);
                    // A pixel is labelled when it is pushed rather than when it is popped, so it
                    // never enters the stack twice.
                    if (on[q] && label[q] == 0) {
                        label[q] = n;
                        stack.push_back(q);
                    }
                }
        }
    }
    return n;
}

}  // namespace

TEST(Skeleton, ThinningLeavesOnePixelLinesAndKeepsShapesConnected)
{
    const int W = 90;
    const int H = 70;
    MntState state = SkeletonState(W, H);
    for (int y = 10; y <= 14; ++y) DrawRow(state, y, 10, 60, 193);  // a bar five pixels thick
    for (int y = 30; y <= 60; ++y) DrawRow(state, y, 20 + (y - 30) / 2, 24 + (y - 30) / 2, 193);  // a slanted ridge
    for (int y = 40; y <= 52; ++y) DrawRow(state, y, 60, 75, 193);  // a blob
    std::vector<bool> ridge(size_t(W * H));
    for (size_t i = 0; i < ridge.size(); ++i) ridge[i] = state.image[i] == 193;

    MntThin(state);
    std::vector<bool> skeleton(size_t(W * H));
    for (size_t i = 0; i < skeleton.size(); ++i) {
        skeleton[i] = (state.image[i] & 0x0F) != 0;
        if (skeleton[i]) {
            EXPECT_TRUE(ridge[i]) << "skeleton outside the ridge at " << i;
        }
        // Thinning may clear a pixel's class, but bit 0x80 must stay exactly as before: set on
        // every original ridge pixel and nowhere else.
        EXPECT_EQ(state.image[i] & 0x80, ridge[i] ? 0x80 : 0) << i;  // the ridge flag is kept
    }
    EXPECT_EQ(CountComponents(skeleton, W, H), CountComponents(ridge, W, H));
    // Columns 13 to 57 skip three pixels at each end of the bar, where the thinned line may
    // shorten or bend. Between them, each column across the five rows must hold exactly one
    // skeleton pixel.
    for (int x = 13; x <= 57; ++x) {
        int n = 0;
        for (int y = 10; y <= 14; ++y) n += skeleton[size_t(y * W + x)];
        EXPECT_EQ(n, 1) << "column " << x;
    }
}

// The expected class follows the number of separate branches: one gives 3, two give 1, three give
// 5 and four give 7. Two touching neighbours form one branch, and a full ring with no gap counts
// as none, giving 0.
TEST(Skeleton, CrossingCodeCountsTheBranches)
{
    const struct { std::vector<std::pair<int, int>> neighbours; int nClass; } cases[] = {
        { {}, 0 },
        { { { 0, 1 } }, 3 },
        { { { 0, 1 }, { -1, 1 } }, 3 },
        { { { 0, 1 }, { 0, -1 } }, 1 },
        { { { 0, 1 }, { 1, -1 }, { -1, -1 } }, 5 },
        { { { 0, 1 }, { 0, -1 }, { 1, 0 }, { -1, 0 } }, 7 },
        { { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 } }, 0 },
    };
    for (const auto& c : cases) {
        MntState state = SkeletonState(20, 20);
        state.Pixel(10, 10) = SKELETON;
        for (auto [dy, dx] : c.neighbours) state.Pixel(10 + dy, 10 + dx) = SKELETON;
        EXPECT_EQ(MntCrossingCode(state, 10, 10), c.nClass) << c.neighbours.size() << " neighbours";
    }
}

TEST(Skeleton, ShortPieceBetweenTwoEndingsDisappears)
{
    MntState state = SkeletonState(60, 60);
    DrawRow(state, 20, 10, 12);  // three pixels: shorter than the spur length
    DrawRow(state, 40, 10, 40);  // a long ridge stays
    MntClassifySkeleton(state);
    // An end of the short piece must already be class 3 before the pass, or the removal below
    // would prove nothing.
    ASSERT_EQ(ClassOf(state, 20, 10), 3);
    MntEndingPass(state, false);
    for (int x = 10; x <= 12; ++x) EXPECT_EQ(ClassOf(state, 20, x), 0) << x;
    EXPECT_EQ(ClassOf(state, 40, 10), 3);
    EXPECT_EQ(ClassOf(state, 40, 25), 1);
    EXPECT_EQ(ClassOf(state, 40, 40), 3);
}

TEST(Skeleton, SpurOffARidgeIsRemovedAndItsJunctionHealed)
{
    MntState state = SkeletonState(60, 60);
    DrawRow(state, 30, 5, 50);
    state.Pixel(29, 20) = SKELETON;  // a two-pixel spur up from the ridge
    state.Pixel(28, 20) = SKELETON;
    MntClassifySkeleton(state);
    ASSERT_EQ(ClassOf(state, 30, 20), 5);
    MntEndingPass(state, false);
    EXPECT_EQ(ClassOf(state, 28, 20), 0);
    EXPECT_EQ(ClassOf(state, 29, 20), 0);
    EXPECT_EQ(ClassOf(state, 30, 20), 1);  // the junction is an ordinary ridge point again
}

TEST(Skeleton, AdjacentJunctionsBecomeOrdinaryRidge)
{
    MntState state = SkeletonState(40, 40);
    DrawRow(state, 10, 5, 30);
    // The upper branch meets row 10 at column 12 and the lower one at column 13, so two junctions
    // sit side by side instead of forming one crossing.
    for (int y = 3; y <= 9; ++y) state.Pixel(y, 12) = SKELETON;
    for (int y = 11; y <= 18; ++y) state.Pixel(y, 13) = SKELETON;
    MntClassifySkeleton(state);
    ASSERT_EQ(ClassOf(state, 10, 12), 5);
    ASSERT_EQ(ClassOf(state, 10, 13), 5);
    MntJunctionPass(state, false);
    EXPECT_EQ(ClassOf(state, 10, 12), 1);
    EXPECT_EQ(ClassOf(state, 10, 13), 1);
}

TEST(Skeleton, FullCandidateListKeepsTheBetterLevels)
{
    MntState state = SkeletonState(40, 40);
    for (int n = 0; n < MNT_CANDIDATE_SLOTS; ++n) ASSERT_EQ(MntCandidateSlot(state, 9), n + 1);
    // Once every slot is taken, a level no better than those stored (9 or 10) gets -1 and changes
    // nothing.
    EXPECT_EQ(MntCandidateSlot(state, 9), -1);
    EXPECT_EQ(MntCandidateSlot(state, 10), -1);
    EXPECT_EQ(MntCandidateSlot(state, 3), 1);  // the first level-9 slot from the cursor
    EXPECT_EQ(MntCandidateSlot(state, 3), 2);
    // The histogram counts the level held by each slot, and two level-9 entries were replaced by
    // level 3.
    EXPECT_EQ(state.candidates.histogram[9], MNT_CANDIDATE_SLOTS - 2);
    EXPECT_EQ(state.candidates.histogram[3], 2);
}

TEST(Skeleton, LineOfSightStopsAtRidges)
{
    MntState state = SkeletonState(40, 40);
    std::vector<MntPoint> points;
    // From (10,10) with arguments 0 and 6, the walk must record five points on row 10, columns 11
    // to 15, without the start point.
    EXPECT_TRUE(MntLineOfSight(state, 0, 6, 10, 10, &points));
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points.front().col, 11);
    EXPECT_EQ(points.back().col, 15);
    state.Pixel(10, 13) = SKELETON;
    EXPECT_FALSE(MntLineOfSight(state, 0, 6, 10, 10, nullptr));
    // A diagonal step between two ridge pixels crosses a ridge.
    MntState diagonal = SkeletonState(40, 40);
    // These two pixels touch only diagonally, so the step from (20,20) to (21,21) passes between
    // them; the walk must still count that as crossing a ridge.
    diagonal.Pixel(21, 20) = SKELETON;
    diagonal.Pixel(20, 21) = SKELETON;
    EXPECT_FALSE(MntLineOfSight(diagonal, 4, 4, 20, 20, nullptr));
    EXPECT_TRUE(MntLineOfSight(diagonal, 1, 1, 20, 20, nullptr));  // one step: nothing between
}

TEST(Skeleton, FacingEndingsAcrossAShortGapAreJoined)
{
    MntState state = SkeletonState(90, 40);
    DrawRow(state, 20, 10, 40);
    DrawRow(state, 20, 45, 75);  // a gap of four pixels
    DrawRow(state, 32, 10, 75);  // an unbroken ridge for comparison
    MntClassifySkeleton(state);
    MntEndingPass(state, true);
    ASSERT_EQ(state.candidates.count, 4);  // the outer endings of both ridges
    for (int i = 1; i <= 4; ++i) {
        // Slots are read from 1, as in the slot test. Columns 10 and 75 are the outer ends shared
        // by both rows.
        const int x = state.candidates.column[i];
        EXPECT_TRUE(x == 10 || x == 75) << x;
    }
    // Columns 40 and 45 were endings before the pass; once the gap is joined they read as ordinary
    // ridge like the gap itself.
    for (int x = 40; x <= 45; ++x) EXPECT_EQ(ClassOf(state, 20, x), 1) << x;  // the gap is bridged
    // An ending on the left points left (252 steps), on the right right (126).
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(state.candidates.direction[i], state.candidates.column[i] == 10 ? 378 : 126);
}
