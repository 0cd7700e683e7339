/*
 * Checks how `FaceMatcher` scores template pairs and how it loads its mean file. `SmallMatcher`
 * sets only a dimension and a mean. `OneBlock` wraps a float vector as a one-block
 * `FaceTemplateRecord` whose value pointer refers into that vector, and `Score` runs `ScorePair`
 * on two such records. Loading tests write `TavrinData2.dat` into a temporary folder, call
 * `SetUpMatcher`, and require `mean` to stay empty whenever setup fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FaceMatcher.h"
#include "ModelFile.h"
#include "ModelFiles.h"

namespace {

FaceMatcher SmallMatcher(std::vector<float> mean)
{
    // Only the dimension and mean are set; every other member keeps its default.
    FaceMatcher matcher;
    matcher.nDimension = int(mean.size());
    matcher.mean = std::move(mean);
    return matcher;
}

// `record.pValues[0]` points into this object's own `values`. A copied `OneBlock` would still
// point at the original's buffer, so each object is used only where it was made.
struct OneBlock {
    std::vector<float> values;
    FaceTemplateRecord record{};
    explicit OneBlock(std::vector<float> v, uint8_t type = FACE_FEATURE_TYPE, uint32_t dwVersion = TVRFACE_VERSION)
        : values(std::move(v))
    {
        record.nBlocks = 1;
        record.types[0] = type;
        record.versions[0] = dwVersion;
        // The size is in bytes, 4 per float.
        record.cbValues[0] = int32_t(values.size() * 4);
        record.pValues[0] = values.data();
    }
};

int Score(const FaceMatcher& matcher, const std::vector<float>& a, const std::vector<float>& b)
{
    OneBlock probe(a), gallery(b);
    // Stays -1 if `ScorePair` does not write a score.
    int nScore = -1;
    EXPECT_EQ(ScorePair(matcher, probe.record, gallery.record, nScore), 0);
    return nScore;
}

}  // namespace

TEST(FaceMatcher, ScoreMapping)
{
    const FaceMatcher matcher = SmallMatcher({0.5f, -0.25f, 1.0f, 0.0f});
    // Identical templates give the top score of 5000.
    EXPECT_EQ(Score(matcher, {3, 1, -2, 7}, {3, 1, -2, 7}), 5000);
    // After subtracting the mean the probe is a zero vector, so it has no cosine and scores 0.
    EXPECT_EQ(Score(matcher, {0.5f, -0.25f, 1.0f, 0.0f}, {3, 1, -2, 7}), 0);  // probe at the mean

    const FaceMatcher centred = SmallMatcher({0, 0, 0, 0});
    EXPECT_EQ(Score(centred, {1, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}), 3000);  // cosine 0.5
    // The dot product is -10 and the lengths are 10 and √100 = 10, so the cosine is -10 / 100 =
    // -0.1, which maps to 0.
    EXPECT_EQ(Score(centred, {10, 0, 0, 0}, {-1, 3, 9, 3}), 0);               // cosine -0.1
    EXPECT_EQ(Score(centred, {1, 0, 0, 0}, {-1, 0, 0, 0}), 0);
    // Cosine 0.6 lands in the linear part: 5000 x 0.6 + 500, within float rounding.
    EXPECT_NEAR(Score(centred, {1, 0, 0, 0}, {0.6f, 0.8f, 0, 0}), 3500, 1);
    // A zero vector gives -2, a value outside [-1, 1].
    EXPECT_FLOAT_EQ(CenteredCosine(std::vector<float>{0, 0}, std::vector<float>{1, 2}), -2.0f);
}

TEST(FaceMatcher, PairResultsForMissingOrForeignBlocks)
{
    const FaceMatcher matcher = SmallMatcher({0, 0, 0, 0});
    OneBlock good({1, 2, 3, 4});
    OneBlock other({1, 2, 3, 4}, FACE_FEATURE_TYPE_OTHER);
    OneBlock oldVersion({1, 2, 3, 4}, FACE_FEATURE_TYPE, 0x01030000u);
    OneBlock tooShort({1, 2, 3});
    FaceTemplateRecord none{};
    int nScore = 99;
    // A gallery record with no blocks gives -2, and the score is reset from 99 to 0.
    EXPECT_EQ(ScorePair(matcher, good.record, none, nScore), -2);
    EXPECT_EQ(nScore, 0);
    EXPECT_EQ(ScorePair(matcher, other.record, good.record, nScore), -1);
    EXPECT_EQ(ScorePair(matcher, good.record, oldVersion.record, nScore), -1);
    // 3 floats are 12 bytes, but the dimension 4 needs 16.
    EXPECT_EQ(ScorePair(matcher, good.record, tooShort.record, nScore), -1);  // would be read past its end

    // The first compatible block counts, not the first block.
    OneBlock mixed({9, 9, 9, 9}, FACE_FEATURE_TYPE_OTHER);
    // Block 0 has a foreign type; block 1 is compatible and holds 1, 2, 3, 4, so the pair scores
    // as identical.
    mixed.record.nBlocks = 2;
    mixed.record.types[1] = FACE_FEATURE_TYPE;
    mixed.record.versions[1] = TVRFACE_VERSION;
    mixed.record.cbValues[1] = 16;
    mixed.record.pValues[1] = good.values.data();
    EXPECT_EQ(ScorePair(matcher, mixed.record, good.record, nScore), 0);
    EXPECT_EQ(nScore, 5000);
}

TEST(FaceMatcher, ModelFileChecksInOrder)
{
    struct Case {
        const char* pszName;
        ModelFields fields;
        int nExpected;
    };
    // Copies the valid mean fields and changes one, so each failing case differs from "valid" in a
    // single field.
    auto with = [](auto change) {
        ModelFields fields = MeanFields();
        change(fields);
        return fields;
    };
    const Case cases[] = {
        {"valid", MeanFields(), 0},
        {"401 values", MeanFields(401), 0},
        {"length one more", with([](ModelFields& f) { f.nLengthDelta = 1; }), MATCHER_SETUP_FAILED},
        {"version 0x01030101", with([](ModelFields& f) { f.dwVersion = 0x01030101u; }), MATCHER_SETUP_FAILED},
        {"399 values", MeanFields(399), MATCHER_SETUP_FAILED},
        {"check byte off by one", with([](ModelFields& f) { f.nCheckDelta = 1; }), MATCHER_SETUP_FAILED},
        {"values past the end", with([](ModelFields& f) { f.nValues = 399; }), MATCHER_SETUP_FAILED},
        {"shorter than its head", with([](ModelFields& f) { f.nValues = 0; f.nLengthDelta = -12; }), MATCHER_SETUP_FAILED},
    };
    for (const Case& c : cases) {
        CModelFolder folder;
        std::vector<uint8_t> bytes = MakeModelBytes(c.fields);
        // The length field already reads 20 (32 - 12). After the cut to 20 bytes it agrees with
        // the file, which still ends before the 32-byte head does.
        if (std::string(c.pszName) == "shorter than its head") {
            bytes.resize(20);
            bytes[3] = 20;
        }
        WriteBytes(folder.File("TavrinData2.dat"), bytes);
        FaceMatcher matcher;
        EXPECT_EQ(SetUpMatcher(matcher, folder.Prefix(), 400), c.nExpected) << c.pszName;
        // `mean` is filled exactly when setup succeeds.
        EXPECT_EQ(matcher.mean.empty(), c.nExpected != 0) << c.pszName;
    }
    CModelFolder empty;
    FaceMatcher matcher;
    EXPECT_EQ(SetUpMatcher(matcher, empty.Prefix(), 400), MATCHER_SETUP_FAILED);  // no file
    WriteBytes(empty.File("TavrinData2.dat"), {});
    EXPECT_EQ(SetUpMatcher(matcher, empty.Prefix(), 400), MATCHER_SETUP_FAILED);  // empty file
}

TEST(FaceMatcher, MeanValuesAreReadBigEndian)
{
    CModelFolder folder;
    std::vector<float> mean(400);
    for (size_t i = 0; i < mean.size(); ++i) mean[i] = float(i) - 0.5f;
    // `MakeModelBytes` stores each float's bit pattern big-endian, so the loaded mean must match
    // bit for bit.
    WriteBytes(folder.File("TavrinData2.dat"), MakeModelBytes(MeanFields(), &mean));
    FaceMatcher matcher;
    ASSERT_EQ(SetUpMatcher(matcher, folder.Prefix(), 400), 0);
    EXPECT_EQ(matcher.mean, mean);
    // After release the mean is emptied.
    ReleaseMatcher(matcher);
    EXPECT_TRUE(matcher.mean.empty());
}

TEST(FaceMatcher, FolderTooLongForTheNameBufferIsRefused)
{
    // 240 characters fit with "TavrinData2.dat" and the zero; 241 do not.
    EXPECT_EQ(ModelFilePath(std::string(240, 'a'), "TavrinData2.dat")->size(), 255u);
    EXPECT_FALSE(ModelFilePath(std::string(241, 'a'), "TavrinData2.dat"));
    FaceMatcher matcher;
    // `SetUpMatcher` refuses the same too-long folder as a setup failure.
    EXPECT_EQ(SetUpMatcher(matcher, std::string(241, 'a'), 400), MATCHER_SETUP_FAILED);
}
