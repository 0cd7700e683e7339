// The angle list, the pyramid, and the merging of accepted windows.
#include <gtest/gtest.h>

#include "DetectFixtures.h"
#include "FaceImage.h"
#include "FaceScan.h"

// The expected lists start at 0, then alternate +step and -step. 180 appears only once, as +180. A
// limit that is not a multiple of the step still reaches the next multiple: 15 by 10 gives ±20. A
// zero step gives the limit alone, and a negative limit or a step of 400 gives only 0.
TEST(FaceAngleList, AnglesInScanOrder)
{
    const struct {
        int nLimit, nStep;
        std::vector<int> expected;
    } cases[] = {
        {30, 10, {0, 10, -10, 20, -20, 30, -30}},
        {15, 10, {0, 10, -10, 20, -20}},
        {180, 90, {0, 90, -90, 180}},
        {0, 0, {0}},
        {30, 0, {30}},
        {-5, 10, {0}},
        {500, 400, {0}},
    };
    // The limit and the step go into each failure message, so a failing case can be told apart
    // from the other six.
    for (const auto& c : cases)
        EXPECT_EQ(BuildAngleList(c.nLimit, c.nStep), c.expected) << c.nLimit << " by " << c.nStep;
}

TEST(FaceAngleList, ListHoldsWhatTheLoopMakes)
{
    // 180 by 7: 51 fit in 360 / 7, at most 25 steps: 0 and the pairs +-7 to +-175.
    const std::vector<int> bySeven = BuildAngleList(180, 7);
    // 51 is 0 plus 25 pairs, and 25 × 7 = 175 is the last multiple of 7 not above 180, so the
    // final pair sits at indices 49 and 50.
    ASSERT_EQ(bySeven.size(), 51u);
    EXPECT_EQ(bySeven[49], 175);
    EXPECT_EQ(bySeven[50], -175);
    // 180 by 25: 360 / 25 = 14, yet 0 and seven pairs make 15 angles.
    const std::vector<int> byTwentyFive = BuildAngleList(180, 25);
    // 15 is 0 plus seven pairs, since 7 × 25 = 175. The list holds one more angle than the 360 /
    // 25 = 14 quotient.
    ASSERT_EQ(byTwentyFive.size(), 15u);
    EXPECT_EQ(byTwentyFive.back(), -175);
}

TEST(FaceScanPyramid, LevelSizesAndSteps)
{
    int w = 0, h = 0;
    // A level scales the image by 20 / size: at size 20 it keeps 640 x 480, and at 25 it gives 640
    // × 20 / 25 = 512 by 480 × 20 / 25 = 384.
    FaceLevelSize(640, 480, 20, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
    FaceLevelSize(640, 480, 25, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(512, 384));
    FaceLevelSize(100, 19, 20, w, h);
    EXPECT_EQ(w, 0) << "a side under 20 skips the level";
    std::vector<int> sizes;
    // Each size is about 1.25 times the last, truncated: 25 → 31 (31.25), 31 → 38 (38.75), 38 → 47
    // (47.5). The loop stops on a 0 or on the first size above 100, which is 112 after 90.
    for (int z = 20; z != 0 && z <= 100; z = NextFaceSize(z))
        sizes.push_back(z);
    EXPECT_EQ(sizes, (std::vector<int>{20, 25, 31, 38, 47, 58, 72, 90}));
    EXPECT_EQ(NextFaceSize(2000000000), 0) << "no size past the int range";

    // 2 x 2 block means at Q15 steps: a 40 x 40 image at size 40 halves.
    std::vector<BYTE> image(40 * 40);
    // The left 20 columns hold 10 and the right 20 hold 13, so each 2 x 2 mean keeps its half's
    // value. level[0] comes from columns 0 and 1, and level[19] from columns 38 and 39.
    for (int i = 0; i < 1600; ++i)
        image[size_t(i)] = BYTE(i % 40 < 20 ? 10 : 13);
    std::vector<BYTE> level(20 * 20);
    BuildFaceLevel(image.data(), 40, 40, 20, 20, level.data());
    EXPECT_EQ(level[0], 10);
    EXPECT_EQ(level[19], 13);

    int32_t x0, y0, x1, y1;
    // (31 × 1024) / 20 = 1587 is a scale in units of 1/1024. 2 × 1587 / 1024 truncates to 3 and 4
    // × 1587 / 1024 to 6. The 20-pixel window scales to 30, so the far corner is 33, 36.
    FaceWindowBox(2, 4, (31 * 1024) / 20, x0, y0, x1, y1);
    EXPECT_EQ(std::make_tuple(x0, y0, x1, y1), std::make_tuple(3, 6, 33, 36));
}

namespace {

// Builds a candidate in FaceCandidate's aggregate order: the level, a square box of side nSize at
// nBoxX, nBoxY, the window position x, y, then the score.
FaceCandidate Window(int nLevel, int x, int y, int nBoxX, int nBoxY, int nSize, float fScore)
{
    return FaceCandidate{nLevel, nBoxX, nBoxY, nBoxX + nSize, nBoxY + nSize, x, y, fScore};
}

} // namespace

// Windows 5 apart join and windows 6 apart do not. The joined cluster counts both members. Its
// right edge, 35, is the second box's 15 + 20, and it keeps the higher score, 2.
TEST(FaceScanMerge, LevelClustersJoinWithinFivePixels)
{
    const std::vector<FaceCandidate> near = {Window(1, 10, 10, 10, 10, 20, 1), Window(1, 15, 15, 15, 15, 20, 2)};
    ASSERT_EQ(ClusterLevelWindows(near).size(), 1u);
    EXPECT_EQ(ClusterLevelWindows(near)[0].nOwnCount, 2);
    EXPECT_EQ(ClusterLevelWindows(near)[0].nX1, 35);
    EXPECT_EQ(ClusterLevelWindows(near)[0].fScore, 2.0f);
    const std::vector<FaceCandidate> far = {Window(1, 10, 10, 10, 10, 20, 1), Window(1, 16, 10, 16, 10, 20, 2)};
    EXPECT_EQ(ClusterLevelWindows(far).size(), 2u);
    // Every member must be near: a chain 0 - 5 - 10 makes two clusters.
    const std::vector<FaceCandidate> chain = {Window(1, 0, 0, 0, 0, 20, 1), Window(1, 5, 0, 5, 0, 20, 1),
                                              Window(1, 10, 0, 10, 0, 20, 1)};
    // Windows at 0 and 10 are 10 apart, so the three cannot form one cluster, even though each
    // neighbouring pair is within 5.
    EXPECT_EQ(ClusterLevelWindows(chain).size(), 2u);
}

// The window at 10 is alone, while those at 60 and 61 cluster. A least total of 1 keeps both
// faces; a least total of 2 drops the lone one.
TEST(FaceScanMerge, LeastTotalDropsLoneWindows)
{
    const std::vector<FaceCandidate> raw = {Window(1, 10, 10, 10, 10, 20, 1), Window(1, 60, 60, 60, 60, 20, 3),
                                            Window(1, 61, 61, 61, 61, 20, 4)};
    EXPECT_EQ(MergeFaceWindows(raw, 1).size(), 2u);
    const std::vector<FaceCandidate> faces = MergeFaceWindows(raw, 2);
    ASSERT_EQ(faces.size(), 1u);
    // The merged face reports level 0, the box of the window at 60 and the pair's higher score, 4.
    EXPECT_EQ(faces[0].nLevel, 0);
    EXPECT_EQ(faces[0].nX0, 60);
    EXPECT_EQ(faces[0].fScore, 4.0f);
}

TEST(FaceScanMerge, LevelGapOfFiveWaitsForTheSecondPass)
{
    // The aggregate order is the level, the box, the score, the own cluster count and the total.
    // The two groups sit at levels 1 and 6, five apart, with identical boxes.
    const std::vector<FaceCandidateGroup> groups = {
        FaceCandidateGroup{1, 0, 0, 40, 40, 1.0f, 3, 3},
        FaceCandidateGroup{6, 0, 0, 40, 40, 2.0f, 2, 2},
    };
    EXPECT_EQ(MergeGroupPass(groups, 1).size(), 2u);
    const std::vector<FaceCandidateGroup> second = MergeGroupPass(groups, 2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].nLevel, 1) << "the larger own cluster wins";
    // The total 5 is 3 + 2, and the score is the higher of the two.
    EXPECT_EQ(second[0].nTotal, 5);
    EXPECT_EQ(second[0].fScore, 2.0f);
}

TEST(FaceScanMerge, WinnerRulesOfEachPass)
{
    // Equal own clusters: pass 1 prefers the newcomer only when it scores more,
    // passes 2 and 3 keep the kept group only when it scores more.
    const FaceCandidateGroup kept{1, 0, 0, 40, 40, 5.0f, 2, 2};
    // The newcomer overlaps the kept box closely and has the same own count and score, but a total
    // of 4.
    const FaceCandidateGroup newcomer{2, 2, 2, 42, 42, 5.0f, 2, 4};
    // Pass 1 keeps the kept group, level 1, on equal scores; pass 2 takes the newcomer, level 2.
    EXPECT_EQ(MergeGroupPass({kept, newcomer}, 1)[0].nLevel, 1);
    EXPECT_EQ(MergeGroupPass({kept, newcomer}, 2)[0].nLevel, 2);
    // Pass 3 compares totals: 4 beats 2 whatever the scores.
    FaceCandidateGroup strongKept = kept;
    strongKept.fScore = 9.0f;
    // The newcomer's total of 4 wins the level, yet the merged group keeps the stronger score of
    // 9.
    EXPECT_EQ(MergeGroupPass({strongKept, newcomer}, 3)[0].nLevel, 2);
    EXPECT_EQ(MergeGroupPass({strongKept, newcomer}, 3)[0].fScore, 9.0f);
    // Too little overlap: a 40-wide box and one moved 10 right overlap 30,
    // 900 < 4 x 1600 / 5.
    const FaceCandidateGroup moved{1, 10, 0, 50, 40, 1.0f, 1, 1};
    EXPECT_EQ(MergeGroupPass({kept, moved}, 1).size(), 2u);
    EXPECT_EQ(MergeGroupPass({kept, moved}, 3).size(), 2u) << "900 < trunc(0.6 x 1600)";
}

TEST(FaceScanMerge, IntersectionOfBoxes)
{
    // b overlaps a by a 5 x 5 square. c shares only the line x = 10 with a.
    const int32_t a[4] = {0, 0, 10, 10}, b[4] = {5, 5, 15, 15}, c[4] = {10, 0, 20, 10};
    // out starts at 9s, so each check also proves that IntersectBoxes writes all four values.
    int32_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(IntersectBoxes(a, b, out), 1);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{5, 5, 10, 10}));
    EXPECT_EQ(IntersectBoxes(a, c, out), 0) << "touching boxes do not overlap";
    // With no overlap the output is zeroed rather than left as it was.
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(FaceScan, RefusesSettingsThatWouldNotEnd)
{
    CFaceCascade cascade;
    ASSERT_TRUE(cascade.Build(AcceptAllCascade()));
    const std::vector<BYTE> image = TexturedImage(48, 40);
    std::vector<FaceCandidate> faces(MAX_DETECTED_FACES);
    // The fields in order are the smallest size, the largest size and the step, followed by three
    // further settings. With an accept-all cascade these valid settings find at least one face on
    // a 48 x 40 image.
    FaceScanSettings scan{20, 40, 2, 1, 0, 0};
    EXPECT_GT(ScanFaces(cascade, image.data(), 48, 40, scan, faces), 0);
    const struct {
        int nMin, nMax, nStep;
    } refused[] = {{19, 40, 2}, {0, 40, 2}, {-20, 40, 2}, {20, 40, 0}, {20, 40, -1}, {41, 40, 2}};
    for (const auto& r : refused) {
        scan = FaceScanSettings{r.nMin, r.nMax, r.nStep, 1, 0, 0};
        EXPECT_EQ(ScanFaces(cascade, image.data(), 48, 40, scan, faces), 0) << r.nMin << " " << r.nMax << " " << r.nStep;
    }
    scan = FaceScanSettings{20, 40, 2, 1, 0, 0};
    EXPECT_EQ(ScanFaces(cascade, image.data(), 19, 40, scan, faces), 0) << "narrower than a window";
    scan = FaceScanSettings{20, INT32_MAX, 1, 1, 0, 0};
    // The scan must still finish, and report faces, when the largest size is INT32_MAX.
    EXPECT_GT(ScanFaces(cascade, image.data(), 48, 40, scan, faces), 0) << "a huge largest size ends";
}

TEST(FaceScan, OnlyTheFirstHundredMergedFacesLeave)
{
    CFaceCascade cascade;
    ASSERT_TRUE(cascade.Build(AcceptAllCascade()));
    // Windows 6 apart never cluster and their boxes overlap too little to
    // merge, so a wide image at one level makes many faces.
    const std::vector<BYTE> image = TexturedImage(1400, 20);
    std::vector<FaceCandidate> faces(MAX_DETECTED_FACES + 5);
    // The span given to ScanFaces stops at index MAX_DETECTED_FACES - 1. The -7 just past it shows
    // that nothing is written outside the span.
    faces[MAX_DETECTED_FACES].nX0 = -7;
    const FaceScanSettings scan{20, 20, 12, 1, 0, 0};
    EXPECT_EQ(ScanFaces(cascade, image.data(), 1400, 20, scan, std::span(faces).first(MAX_DETECTED_FACES)),
              MAX_DETECTED_FACES);
    // Faces come back in scan order along x, with the 12-pixel step between the first two.
    EXPECT_EQ(faces[0].nX0, 0);
    EXPECT_EQ(faces[1].nX0, 12);
    EXPECT_EQ(faces[MAX_DETECTED_FACES].nX0, -7) << "written past the hundred";
}
