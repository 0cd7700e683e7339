#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "SlapSplitFixture.h"
#include "SyntheticSlap.h"

namespace {

using SegmentFn = int (*)(int, int, const unsigned char*, int, int, int, int, SlapSplitResultType**) noexcept;

const struct {
    const char* pszName;
    SegmentFn pRun;
} ROADS[] = {{"SlapSplitQuick", SlapSplitQuick}, {"SlapSplitQuickNew", SlapSplitQuickNew},
             {"SeparateImages", SeparateImages}};

const HandSlap& UprightHand()
{
    static const HandSlap s_slap = MakeHandSlap(500, {30, 20, 25, 40});
    return s_slap;
}

int RunOn(SegmentFn pRun, const HandSlap& slap, SlapSplitResultType** ppResult, int nType = 0)
{
    return pRun(500, 500, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, nType, ppResult);
}

}  // namespace

TEST_F(SlapSplitTest, ArgumentsAreCheckedInOrderAndReleaseTheHeldResult)
{
    const HandSlap& slap = UprightHand();
    const unsigned char* pImage = slap.pixels.data();
    const int h = slap.nHeight, w = slap.nWidth;
    const struct {
        int nXDpi, nYDpi;
        const unsigned char* pImage;
        int nHeight, nWidth, nCount;
        int nExpected;
    } cases[] = {
        {200, 500, pImage, h, w, 4, SLAP_ERR_X_RESOLUTION},
        {500, 200, pImage, h, w, 4, SLAP_ERR_Y_RESOLUTION},
        {200, 200, nullptr, 0, 0, 0, SLAP_ERR_X_RESOLUTION},   // the first failing check wins
        {500, 500, nullptr, 0, 0, 0, SLAP_ERR_NO_IMAGE},
        {500, 500, pImage, 0, 0, 0, SLAP_ERR_HEIGHT},
        {500, 500, pImage, h, 0, 0, SLAP_ERR_WIDTH},
        {500, 500, pImage, h, w, 0, SLAP_ERR_FINGER_COUNT},
        {500, 500, pImage, h, w, -3, SLAP_ERR_FINGER_COUNT},
    };
    for (const auto& road : ROADS) {
        for (const auto& c : cases) {
            CHeldResult result;
            ASSERT_EQ(RunOn(road.pRun, slap, &result), SLAP_OK) << road.pszName;
            ASSERT_NE(result.Get(), nullptr);
            EXPECT_EQ(road.pRun(c.nXDpi, c.nYDpi, c.pImage, c.nHeight, c.nWidth, c.nCount, 0, &result), c.nExpected)
                << road.pszName << " expecting " << c.nExpected;
            EXPECT_EQ(result.Get(), nullptr) << road.pszName << " expecting " << c.nExpected;
        }
    }
}

TEST_F(SlapSplitTest, ResolutionsJustAbove200AreAccepted)
{
    // 201 dpi: factor 3.24, the synthetic slap's fingers look larger but are found.
    const HandSlap slap = MakeHandSlap(201, {30, 20, 25, 40});
    CHeldResult result;
    EXPECT_EQ(SlapSplitQuick(201, 201, slap.pixels.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_OK);
    ASSERT_NE(result.Get(), nullptr);
    EXPECT_EQ(result->nFingerCount, 4);
}

TEST_F(SlapSplitTest, NowhereToPutTheResultIsRefused)
{
    const HandSlap& slap = UprightHand();
    for (const auto& road : ROADS)
        EXPECT_EQ(RunOn(road.pRun, slap, nullptr), SLAP_ERR_NO_IMAGE) << road.pszName;
}

TEST_F(SlapSplitTest, AResultPassedBackIsReleasedAndReplaced)
{
    const HandSlap& slap = UprightHand();
    for (const auto& road : ROADS) {
        CHeldResult result;
        ASSERT_EQ(RunOn(road.pRun, slap, &result), SLAP_OK) << road.pszName;
        const int nFirstCount = result->nFingerCount;
        // The same pointer again: the old result is released (once: the
        // sanitizer build would see a second free), a new one comes back.
        ASSERT_EQ(RunOn(road.pRun, slap, &result), SLAP_OK) << road.pszName;
        ASSERT_NE(result.Get(), nullptr);
        EXPECT_EQ(result->nFingerCount, nFirstCount);
        // A call that finds nothing leaves the pointer null.
        const SyntheticFinger speck[] = {{300, 300, 3, 3, 0}};
        const std::vector<uint8_t> specked = DrawSlap(slap.nWidth, slap.nHeight, speck);
        EXPECT_EQ(road.pRun(500, 500, specked.data(), slap.nHeight, slap.nWidth, 4, 0, &result), SLAP_ERR_NO_FINGER)
            << road.pszName;
        EXPECT_EQ(result.Get(), nullptr);
    }
}

TEST_F(SlapSplitTest, ReleaseTakesOnlyWhatTheLibraryHandedOut)
{
    SlapSplitResultType* pNull = nullptr;
    DestroySlapSplitResult1(&pNull);
    EXPECT_EQ(pNull, nullptr);
    DestroySlapSplitResult1(nullptr);

    // A fill pattern, or a record the caller made itself: forgotten, never freed.
    SlapSplitResultType* pFill = reinterpret_cast<SlapSplitResultType*>(uintptr_t(0xCCCCCCCC));
    DestroySlapSplitResult1(&pFill);
    EXPECT_EQ(pFill, nullptr);
    SlapSplitResultType ownRecord{13, 0, nullptr};
    SlapSplitResultType* pOwn = &ownRecord;
    DestroySlapSplitResult1(&pOwn);
    EXPECT_EQ(pOwn, nullptr);
    // Passed in as the held result of a segmentation: the same.
    SlapSplitResultType* pHeld = &ownRecord;
    const HandSlap& slap = UprightHand();
    ASSERT_EQ(RunOn(SlapSplitQuick, slap, &pHeld), SLAP_OK);
    EXPECT_NE(pHeld, &ownRecord);
    DestroySlapSplitResult1(&pHeld);

    // A copy of a pointer already released is not released twice.
    SlapSplitResultType* pResult = nullptr;
    ASSERT_EQ(RunOn(SlapSplitQuick, slap, &pResult), SLAP_OK);
    SlapSplitResultType* pCopy = pResult;
    DestroySlapSplitResult1(&pResult);
    DestroySlapSplitResult1(&pCopy);
    EXPECT_EQ(pCopy, nullptr);
}

TEST_F(SlapSplitTest, ReleasingTheSettingsEmptiesOnlyTheLatestUnreleasedResult)
{
    const HandSlap& slap = UprightHand();
    CHeldResult first, second;
    ASSERT_EQ(RunOn(SlapSplitQuick, slap, &first), SLAP_OK);
    ASSERT_EQ(RunOn(SlapSplitQuick, slap, &second), SLAP_OK);
    DestroySlapSplitParameter();
    // The latest result's record stays readable, emptied; the earlier one is whole.
    EXPECT_EQ(second->nFingerCount, 0);
    EXPECT_EQ(second->pFingers, nullptr);
    ASSERT_EQ(first->nFingerCount, 4);
    EXPECT_NE(first->pFingers[3].pImage, nullptr);
    DestroySlapSplitParameter();   // twice in a row: nothing more happens

    // Releasing any result clears the latest-result reference, so the settings'
    // release leaves the results alone.
    CHeldResult third, fourth;
    ASSERT_EQ(RunOn(SlapSplitQuick, slap, &third), SLAP_OK);
    ASSERT_EQ(RunOn(SlapSplitQuick, slap, &fourth), SLAP_OK);
    DestroySlapSplitResult1(&first);
    DestroySlapSplitParameter();
    EXPECT_EQ(fourth->nFingerCount, 4);
    EXPECT_EQ(third->nFingerCount, 4);

    // Everything is made afresh at the next call.
    CHeldResult fifth;
    EXPECT_EQ(RunOn(SlapSplitQuick, slap, &fifth), SLAP_OK);
}

TEST_F(SlapSplitTest, ImageFileNameIsBoundedByItsField)
{
    ASSERT_NE(SlapCutGetImageFileName(), nullptr);
    EXPECT_STREQ(SlapCutGetImageFileName(), "");
    SlapCutSetImageFileName("\\Temp\\slap.raw");
    EXPECT_STREQ(SlapCutGetImageFileName(), "\\Temp\\slap.raw");

    const std::string strLongest(255, 'a');
    SlapCutSetImageFileName(strLongest.c_str());
    EXPECT_EQ(std::string(SlapCutGetImageFileName()), strLongest);
    const std::string strTooLong(256, 'b');
    SlapCutSetImageFileName(strTooLong.c_str());
    EXPECT_EQ(std::string(SlapCutGetImageFileName()), strLongest);   // refused: the stored name stays
    SlapCutSetImageFileName(nullptr);
    EXPECT_EQ(std::string(SlapCutGetImageFileName()), strLongest);

    DestroySlapSplitParameter();
    EXPECT_STREQ(SlapCutGetImageFileName(), "");
}

TEST_F(SlapSplitTest, Cent2ReportsFingerInfoWithoutImages)
{
    // Two upright thumbs at 500 dpi.
    const SyntheticFinger thumbs[] = {{400, 500, 300, 170, 0}, {1100, 500, 300, 170, 0}};
    const int nWidth = 1500, nHeight = 1000;
    const std::vector<uint8_t> image = DrawSlap(nWidth, nHeight, thumbs);

    FingerInfo fingers[4];
    std::memset(fingers, 0xA5, sizeof(fingers));
    char szStatus[16];
    std::memset(szStatus, 'x', sizeof(szStatus));
    // Any type but 13, 14 and 15 looks for two thumbs.
    ASSERT_EQ(SlapSplitCent2(image.data(), nHeight, nWidth, 0, 0, 0, 0, 0, 0, 0, fingers, szStatus), 2);
    EXPECT_STREQ(szStatus, "StartToSegement");
    for (int i = 0; i < 2; ++i) {
        const FingerInfo& f = fingers[i];
        EXPECT_EQ(f.nPosition, i == 0 ? 6 : 1);
        EXPECT_EQ(f.nFixed, 15);
        // An upright finger: pi/2 in units of two degrees, truncated; 44 when
        // the centres of its upper and lower bands fall a working column apart.
        EXPECT_GE(f.nAngle, 44);
        EXPECT_LE(f.nAngle, 45);
        EXPECT_EQ(f.nTopLeftRow, f.nTopRightRow);
        EXPECT_EQ(f.nBottomLeftRow, f.nBottomRightRow);
        EXPECT_EQ(f.nTopLeftCol, f.nBottomLeftCol);
        EXPECT_EQ(f.nTopRightCol, f.nBottomRightCol);
        EXPECT_EQ(f.nWidth, f.nTopRightCol - f.nTopLeftCol + 1);
        EXPECT_EQ(f.nHeight, f.nBottomLeftRow - f.nTopLeftRow + 1);
        EXPECT_NEAR(f.nCenterX, int(thumbs[i].dCenterX), 40);
        EXPECT_NEAR(f.nCenterY, int(thumbs[i].dCenterY), 40);
    }
    EXPECT_EQ(fingers[2].nCenterY, int(0xA5A5A5A5));   // nothing written past the fingers found

    // For 13, 14 and 15 the flag only switches the search on: one finger
    // (two for thumbs) when set, none when clear.
    EXPECT_EQ(SlapSplitCent2(image.data(), nHeight, nWidth, 13, 0, 0, 0, 0, 0, 4, fingers, szStatus), 1);
    EXPECT_EQ(SlapSplitCent2(image.data(), nHeight, nWidth, 15, 0, 0, 0, 0, 0, 1, fingers, szStatus), 2);
    std::memset(szStatus, 'x', sizeof(szStatus));
    EXPECT_EQ(SlapSplitCent2(image.data(), nHeight, nWidth, 14, 0, 0, 0, 0, 0, 0, fingers, szStatus), 0);
    EXPECT_STREQ(szStatus, "StartToSegement");
    EXPECT_EQ(SlapSplitCent2(nullptr, nHeight, nWidth, 15, 0, 0, 0, 0, 0, 1, fingers, szStatus), 0);

    // The cut setting is back on afterwards: the quick road cuts images again.
    CHeldResult result;
    ASSERT_EQ(SlapSplitQuick(500, 500, image.data(), nHeight, nWidth, 2, 15, &result), SLAP_OK);
    EXPECT_NE(result->pFingers[0].pImage, nullptr);
}
