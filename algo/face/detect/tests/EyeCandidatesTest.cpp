// The eye candidate search: crop sizes, passes, scan ranges, records.
#include <gtest/gtest.h>

#include "DetectFixtures.h"
#include "EyeCandidates.h"

namespace {

// Holds caller storage for both candidate lists, with room for EYE_CANDIDATE_CAPACITY records
// each. The counts start at 99 so a test can tell whether the search wrote them: a declined crop
// leaves 99 and a scanned crop resets them.
struct Lists {
    std::vector<EyeCandidate> left = std::vector<EyeCandidate>(EYE_CANDIDATE_CAPACITY);
    std::vector<EyeCandidate> right = std::vector<EyeCandidate>(EYE_CANDIDATE_CAPACITY);
    int nLeft = 99, nRight = 99;
    // The list writes records into these vectors and its count through the pointer to nLeft or
    // nRight, so a Lists object must outlive the lists taken from it.
    EyeCandidateList Left() { return EyeCandidateList{left, &nLeft}; }
    EyeCandidateList Right() { return EyeCandidateList{right, &nRight}; }
};

} // namespace

// A crop is declined when its width or height is 20 or less. The search then returns 0 and leaves
// both counts at 99. The 40 x 40 buffer is larger than every box tried, so only the box size
// decides.
TEST(EyeCandidateSearch, DeclinesCropsOfTwentyPixelsOrLess)
{
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    const std::vector<BYTE> crop = TexturedImage(40, 40);
    for (const auto& [w, h] : {std::pair{20, 40}, std::pair{40, 20}, std::pair{5, 5}}) {
        Lists lists;
        // Boxes are left, top, right, bottom, so the width is right minus left.
        const int32_t box[4] = {0, 0, w, h};
        EXPECT_EQ(FindEyeCandidates(banks.Tables(), crop.data(), box, lists.Left(), lists.Right()), 0);
        EXPECT_EQ(lists.nLeft, 99);
        EXPECT_EQ(lists.nRight, 99);
    }
}

// The pass size scales the crop so that its shorter side equals the given length. 45 x 52 to 60
// gives a scale of 60 / 45, so the height becomes 52 x 1.333 = 69.3, kept as 69. 70 x 31 to 110
// gives a width of 70 x 110 / 31 = 248.4, kept as 248.
TEST(EyeCandidateSearch, PassSizes)
{
    const EyePassSize square = EyePassSizeFor(21, 21, 60);
    EXPECT_EQ(std::make_pair(square.nWidth, square.nHeight), std::make_pair(60, 60));
    const EyePassSize tall = EyePassSizeFor(45, 52, 60);
    EXPECT_EQ(std::make_pair(tall.nWidth, tall.nHeight), std::make_pair(60, 69));
    // Compared exactly, so fScale must come from this same float division.
    EXPECT_EQ(tall.fScale, 60.0f / 45.0f);
    const EyePassSize wide = EyePassSizeFor(70, 31, 110);
    EXPECT_EQ(std::make_pair(wide.nWidth, wide.nHeight), std::make_pair(248, 110));
}

TEST(EyeCandidateSearch, RecordsMapWindowsBackIntoTheImage)
{
    // Box left 37, top 21, a 45 x 52 crop: the pass-1 window at (4, 2) covers
    // image columns 40 to 57 and rows 22 to 31.
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    const std::vector<BYTE> crop = TexturedImage(45, 52, 4);
    Lists lists;
    const int32_t box[4] = {37, 21, 37 + 45, 21 + 52};
    // A crop wider and taller than 20 is scanned, and the call returns 1.
    ASSERT_EQ(FindEyeCandidates(banks.Tables(), crop.data(), box, lists.Left(), lists.Right()), 1);
    const EyeCandidate* pFound = nullptr;
    for (int i = 0; i < lists.nLeft; ++i)
        if (lists.left[size_t(i)].nPass == 1 && lists.left[size_t(i)].nWindowX == 4 && lists.left[size_t(i)].nWindowY == 2)
            pFound = &lists.left[size_t(i)];
    ASSERT_NE(pFound, nullptr);
    EXPECT_EQ(std::make_tuple(pFound->nLeft, pFound->nTop, pFound->nRight, pFound->nBottom),
              std::make_tuple(40, 22, 57, 31));
    // The centre is the integer midpoint of the mapped edges: (40 + 57) / 2 = 48 and (22 + 31) / 2
    // = 26.
    EXPECT_EQ(std::make_pair(pFound->nCentreX, pFound->nCentreY), std::make_pair(48, 26));
    // 7 is the window score that the accept-all banks give, as traced in the window classifier
    // test.
    EXPECT_EQ(pFound->nScore, 7);

    // Pass order, then rows, then columns, in both lists; only the upper half.
    for (const auto& [pList, nCount] : {std::pair{&lists.left, lists.nLeft}, std::pair{&lists.right, lists.nRight}})
        for (int i = 1; i < nCount; ++i) {
            const EyeCandidate& a = (*pList)[size_t(i - 1)];
            const EyeCandidate& b = (*pList)[size_t(i)];
            EXPECT_LE(std::make_tuple(a.nPass, a.nWindowY, a.nWindowX), std::make_tuple(b.nPass, b.nWindowY, b.nWindowX));
            // Window rows stay below half the pass height less 11, so only the upper part of each
            // pass is scanned. nPass counts from 1, hence the index nPass - 1.
            EXPECT_LT(b.nWindowY, EyePassSizeFor(45, 52, EYE_PASS_SHORT_SIDES[b.nPass - 1]).nHeight / 2 - 11);
        }
}

// Pins the last pass-1 row scanned on the right list for the smallest square crop at 18, so any
// change to the row bound shows up here.
TEST(EyeCandidateSearch, SmallestSquareCropScansRowsUpToEighteen)
{
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    const std::vector<BYTE> crop = TexturedImage(21, 21, 8);
    Lists lists;
    const int32_t box[4] = {0, 0, 21, 21};
    ASSERT_EQ(FindEyeCandidates(banks.Tables(), crop.data(), box, lists.Left(), lists.Right()), 1);
    int nMaxRow = -1;
    for (int i = 0; i < lists.nRight; ++i)
        if (lists.right[size_t(i)].nPass == 1)
            nMaxRow = std::max(nMaxRow, lists.right[size_t(i)].nWindowY);
    EXPECT_EQ(nMaxRow, 18);
}

TEST(EyeCandidateSearch, FlatTopCropHasNoAxisAndNoLeftScan)
{
    // 70 x 31: 40 x 31 / 70 = 17 rows, under 20, so there is no axis; the
    // left scan ends before it starts and the right scan starts at column 0.
    EXPECT_EQ(EstimateFaceAxis(TexturedImage(70, 31).data(), 70, 31), -1);
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    const std::vector<BYTE> crop = TexturedImage(70, 31, 2);
    Lists lists;
    const int32_t box[4] = {0, 0, 70, 31};
    ASSERT_EQ(FindEyeCandidates(banks.Tables(), crop.data(), box, lists.Left(), lists.Right()), 1);
    // Unlike a declined crop, a scanned crop has its counts written: the left list comes back
    // empty rather than at 99.
    EXPECT_EQ(lists.nLeft, 0);
    ASSERT_GT(lists.nRight, 0);
    EXPECT_EQ(lists.right[0].nWindowX, 0);
}

// The banks accept the textured crops, yet a uniform crop yields no candidate in either list while
// the call still returns 1.
TEST(EyeCandidateSearch, EvenGreyCropGivesNothing)
{
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    const std::vector<BYTE> crop(60 * 60, 128);
    Lists lists;
    const int32_t box[4] = {0, 0, 60, 60};
    ASSERT_EQ(FindEyeCandidates(banks.Tables(), crop.data(), box, lists.Left(), lists.Right()), 1);
    EXPECT_EQ(lists.nLeft, 0);
    EXPECT_EQ(lists.nRight, 0);
}

TEST(EyeCandidateSearch, AxisColumnLiesBetweenSeventeenAndTwentyTwo)
{
    std::vector<BYTE> flatTop(80 * 80, 200);
    // The axis is found on a copy 40 columns wide and mapped back to the centre of the chosen
    // column. For width 80, copy column c becomes (2 x c x 80 + 80) x 0.0125 = 2c + 1, so the flat
    // image lands on copy column 17, which is image column 35.
    EXPECT_EQ(EstimateFaceAxis(flatTop.data(), 80, 80), int((double(17 * 80) * 2 + 80) * 0.0125));
    // A bright uniform band over copy columns 19 to 21: the axis is column 20.
    std::vector<BYTE> banded = TexturedImage(80, 80, 6);
    for (int y = 0; y < 80; ++y)
        for (int x = 38; x < 44; ++x)
            banded[size_t(y * 80 + x)] = 250;
    // Image columns 38 to 43 halve to copy columns 19 to 21. The middle one, 20, maps to 2 x 20 +
    // 1 = 41.
    EXPECT_EQ(EstimateFaceAxis(banded.data(), 80, 80), 41);
}

// A full list overwrites its lowest-scoring record in place when a higher score arrives. Here 5
// and 3 fill it, 9 overwrites 3, and then 1 and 4 are below the lowest kept score of 5 and are
// dropped.
TEST(EyeCandidateSearch, FullListKeepsTheBestWindows)
{
    std::vector<EyeCandidate> records(2);
    int nCount = 0;
    EyeCandidateList list{records, &nCount};
    for (int nScore : {5, 3, 9, 1, 4})
        list.Add(EyeCandidate{1, 0, 0, 0, 0, 0, 0, 0, 0, nScore});
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(records[0].nScore, 5);
    EXPECT_EQ(records[1].nScore, 9);

    // A big crop where every window is accepted never writes past 300.
    const CTestEyeBanks banks = AcceptAllEyeBanks();
    const std::vector<BYTE> crop = TexturedImage(200, 200, 3);
    // Each vector has one extra record holding a -5 sentinel, and the lists see only the first
    // EYE_CANDIDATE_CAPACITY records, so a write past the capacity would change the sentinel.
    std::vector<EyeCandidate> left(EYE_CANDIDATE_CAPACITY + 1), right(EYE_CANDIDATE_CAPACITY + 1);
    left.back().nScore = right.back().nScore = -5;
    int nLeft = 0, nRight = 0;
    const int32_t box[4] = {0, 0, 200, 200};
    FindEyeCandidates(banks.Tables(), crop.data(), box,
                      EyeCandidateList{std::span(left).first(EYE_CANDIDATE_CAPACITY), &nLeft},
                      EyeCandidateList{std::span(right).first(EYE_CANDIDATE_CAPACITY), &nRight});
    // Both counts stop at the capacity instead of growing with the number of accepted windows.
    EXPECT_EQ(nLeft, EYE_CANDIDATE_CAPACITY);
    EXPECT_EQ(nRight, EYE_CANDIDATE_CAPACITY);
    EXPECT_EQ(left.back().nScore, -5);
    EXPECT_EQ(right.back().nScore, -5);
}
