// The exports as a caller sees them: set-up and release, check order,
// results and messages, through the shared library.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FaceMatch.h"
#include "GreyImage.h"
#include "ModelFiles.h"
#include "RandomImage.h"

namespace {

// The message buffer is filled with this byte so a test can tell whether an export wrote anything
// to it, even a lone terminator.
constexpr char POISON = '\x5A';

// Zeroed parameter words. Tests set single words by index, such as 0, 10 and 20 for the detector,
// extractor and matcher flags in Init.
struct Params {
    int32_t words[FACE_PARAM_COUNT] = {};
};

// Puts the width and the height big-endian into header bytes 4–5 and 6–7, leaving every other byte
// zero: 220 becomes 0x00, 0xDC.
FaceImageHeader HeaderFor(int nWidth, int nHeight)
{
    FaceImageHeader header{};
    header.bytes[4] = uint8_t(nWidth >> 8);
    header.bytes[5] = uint8_t(nWidth);
    header.bytes[6] = uint8_t(nHeight >> 8);
    header.bytes[7] = uint8_t(nHeight);
    return header;
}

// Each test starts with no engine set up and leaves none behind.
class FaceExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Destroying first releases anything another test set up, so every test starts with no
        // engine ready. The poison fill then follows.
        TvrFace_Destroy_Ex(m_message);
        std::memset(m_message, POISON, sizeof(m_message));
    }
    void TearDown() override { TvrFace_Destroy_Ex(m_message); }

    // A model folder with valid files of made-up values.
    void WriteModels(bool bWithMean = true)
    {
        // Without the mean file the matcher cannot be set up, which FailedSetUpReleasesWhatItMade
        // relies on.
        WriteBytes(m_folder.File("TavrinData1.dat"), MakeModelBytes(ProjectionFields()));
        if (bWithMean) WriteBytes(m_folder.File("TavrinData2.dat"), MakeModelBytes(MeanFields()));
    }
    int Init(int nDetector, int nExtractor, int nMatcher)
    {
        Params params;
        params.words[0] = nDetector;
        params.words[10] = nExtractor;
        params.words[20] = nMatcher;
        int32_t scratch[64];
        // The folder prefix is passed with a 64-word scratch array and a fresh parameter block
        // holding the three flags.
        return TvrFace_Init_Ex(m_folder.Prefix().c_str(), scratch, params.words, m_message);
    }
    bool MessageUntouched() const
    {
        // Any byte other than POISON means the export wrote a message.
        for (char c : m_message)
            if (c != POISON) return false;
        return true;
    }
    // Eye mode 1 extraction of a grey image.
    int ExtractGiven(const std::vector<uint8_t>& image, int nWidth, int nHeight, EyeRecord eyes,
                     std::vector<uint8_t>& templ, int nCapacity = 2000, int nPixelBytes = 1)
    {
        Params params;
        // Word 0 holds the bytes per pixel, 1 for grey or 3 for colour. Eye mode 1 makes the
        // export read the eye record whose address is stored in the parameters.
        params.words[0] = nPixelBytes;
        params.words[FACE_PARAM_EYE_MODE] = 1;
        TvrFace_SetParamAddress(params.words, FACE_PARAM_EYE_RECORD, &eyes);
        const FaceImageHeader header = HeaderFor(nWidth, nHeight);
        templ.assign(size_t(std::max(nCapacity, 0)), 0xA5);
        // cbSize goes in as the capacity and comes back as the bytes written. The template is cut
        // to that size only on success.
        int cbSize = nCapacity;
        const int nResult = TvrFace_FeatureExtract_Ex(image.data(), &header, templ.data(), &cbSize, params.words, m_message);
        if (nResult == 0) templ.resize(size_t(cbSize));
        return nResult;
    }

    CModelFolder m_folder;
    // 256 bytes, all rewritten with POISON before each test.
    char m_message[256];
};

const EyeRecord EYES = {130, 100, 90, 102, 0, {255, 255}, {0, 0}};

}  // namespace

TEST_F(FaceExports, VersionAndSetUpOfNothing)
{
    // Init with all three flags at 0 succeeds and writes no message. GetMaxFeatureSize then fails
    // with -1, since no extractor is set up.
    EXPECT_EQ(TvrFace_GetVersion_Ex(), 0x01030100);
    EXPECT_EQ(Init(0, 0, 0), 0);
    EXPECT_TRUE(MessageUntouched());
    EXPECT_EQ(TvrFace_GetMaxFeatureSize_Ex(nullptr, m_message), -1);
    EXPECT_STREQ(m_message, "Feature extracting not Initialized\n");
}

TEST_F(FaceExports, ExtractorAndMatcherSetUpOnceEach)
{
    WriteModels();
    ASSERT_EQ(Init(0, 1, 1), 0);
    // 1725 is the largest template size once the extractor is ready.
    EXPECT_EQ(TvrFace_GetMaxFeatureSize_Ex(nullptr, m_message), 1725);
    // Removing the files does not matter to engines that are ready.
    std::filesystem::remove(m_folder.File("TavrinData1.dat"));
    std::filesystem::remove(m_folder.File("TavrinData2.dat"));
    // The second Init succeeds with the model files gone, so engines already set up are not loaded
    // again.
    EXPECT_EQ(Init(0, 1, 1), 0);
    EXPECT_TRUE(MessageUntouched());
    // A null message pointer is accepted here, and the extractor is released all the same.
    TvrFace_Destroy_Ex(nullptr);
    EXPECT_EQ(TvrFace_GetMaxFeatureSize_Ex(nullptr, m_message), -1);
}

TEST_F(FaceExports, FailedSetUpReleasesWhatItMade)
{
    WriteModels(false);  // no mean file
    // A failed matcher returns -4, and the extractor built in the same call is released too.
    EXPECT_EQ(Init(0, 1, 1), -4);
    EXPECT_STREQ(m_message, "Feature1 Matching Initialization Failed\n");
    EXPECT_EQ(TvrFace_GetMaxFeatureSize_Ex(nullptr, m_message), -1);  // the extractor went too

    std::filesystem::remove(m_folder.File("TavrinData1.dat"));
    // With only the extractor asked for and its file removed, the result is -3.
    EXPECT_EQ(Init(0, 1, 0), -3);
    EXPECT_STREQ(m_message, "Feature1 Extraction Initialization Failed\n");

    // A folder too long for the name buffer is refused, not cut.
    Params params;
    params.words[10] = 1;
    const std::string strLong(241, 'x');
    // 241 characters are refused with -3, and a null scratch pointer does not change that.
    EXPECT_EQ(TvrFace_Init_Ex(strLong.c_str(), nullptr, params.words, m_message), -3);
}

TEST_F(FaceExports, DetectorAsked)
{
    WriteModels(false);
    const int nResult = Init(1, 0, 1);
#ifdef FACEMATCH_TESTS_HAVE_DETECT
    // The detector starts, but the matcher fails on the missing mean file. That failure leaves
    // detection unusable, and the face count is reset from 7 to 0.
    EXPECT_EQ(nResult, -4);
    Params params;
    FaceRecord faces[100];
    int nCount = 7;
    const FaceImageHeader header = HeaderFor(64, 64);
    const std::vector<uint8_t> image(64 * 64, 0);
    EXPECT_EQ(TvrFace_FaceDetect_Ex(image.data(), &header, faces, &nCount, params.words, m_message), -1);
    EXPECT_EQ(nCount, 0);
    EXPECT_STREQ(m_message, "Face detection not Initialized\n");

    // A failed extractor takes the detector it found ready back down.
    ASSERT_EQ(Init(1, 0, 0), 0);
    std::filesystem::remove(m_folder.File("TavrinData1.dat"));
    EXPECT_EQ(Init(1, 1, 0), -3);
    EXPECT_EQ(TvrFace_FaceDetect_Ex(image.data(), &header, faces, &nCount, params.words, m_message), -1);
#else
    // Without the detect build, asking for the detector fails with -1 before anything else is
    // tried.
    EXPECT_EQ(nResult, -1);  // this build carries no detector
    EXPECT_STREQ(m_message, "Face Detection Initialization Failed\n");
#endif
}

TEST_F(FaceExports, DetectionAndEyeLocationChecks)
{
    Params params;
    FaceRecord faces[100];
    int nCount = 7;
    const FaceImageHeader header = HeaderFor(64, 64);
    const std::vector<uint8_t> image(64 * 64, 0);
    // With a valid header but a null message pointer the call returns -5. A null header returns -5
    // with "Buffer is null"; an unset detector returns -1 and resets the count to 0.
    EXPECT_EQ(TvrFace_FaceDetect_Ex(image.data(), &header, faces, &nCount, params.words, nullptr), -5);
    EXPECT_EQ(TvrFace_FaceDetect_Ex(image.data(), nullptr, faces, &nCount, params.words, m_message), -5);
    EXPECT_STREQ(m_message, "Buffer is null\n");
    EXPECT_EQ(TvrFace_FaceDetect_Ex(image.data(), &header, faces, &nCount, params.words, m_message), -1);
    EXPECT_EQ(nCount, 0);

    FaceRecord face{};
    EyeRecord eyes{};
    for (int nAngle : {181, -181}) {
        // Word 10 of the face record is the angle. 181 and -181 both fall outside ±180 and give
        // -2.
        face.words[10] = nAngle;
        EXPECT_EQ(TvrFace_EyeLocate_Ex(image.data(), &header, &face, &eyes, params.words, m_message), -2);
        EXPECT_STREQ(m_message, "Parameters error\n");
    }
    EXPECT_EQ(TvrFace_EyeLocate_Ex(image.data(), &header, nullptr, &eyes, params.words, m_message), -5);
}

TEST_F(FaceExports, ExtractionCheckOrder)
{
    const std::vector<uint8_t> image = RandomImage(220, 200, 1);
    std::vector<uint8_t> templ;
    Params params;
    const FaceImageHeader header = HeaderFor(220, 200);
    uint8_t buffer[2000];
    int cbSize = 2000;
    // A null size pointer is reported with -7 before the initialisation check, which returns -5.
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(image.data(), &header, buffer, nullptr, params.words, m_message), -7);
    EXPECT_STREQ(m_message, "Buffer is null\n");
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(image.data(), &header, buffer, &cbSize, params.words, m_message), -5);
    EXPECT_STREQ(m_message, "Feature extracting not initialized\n");

    WriteModels();
    ASSERT_EQ(Init(0, 1, 0), 0);
    // Eye mode 0 needs the detector, so with only the extractor ready the call returns -3.
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(image.data(), &header, buffer, &cbSize, params.words, m_message), -3);
    EXPECT_STREQ(m_message, "Face detecting not initialized\n");
    params.words[FACE_PARAM_EYE_MODE] = 1;
    // Eye mode 1 with no eye record address, and eye mode 2, are each refused with -5 and their
    // own message.
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(image.data(), &header, buffer, &cbSize, params.words, m_message), -5);
    EXPECT_STREQ(m_message, "Parameters[21] error (No eye)\n");
    params.words[FACE_PARAM_EYE_MODE] = 2;
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(image.data(), &header, buffer, &cbSize, params.words, m_message), -5);
    EXPECT_STREQ(m_message, "Feature extraction Parameter[20] error\n");

    // Eyes at one point cannot give a face.
    EXPECT_EQ(ExtractGiven(image, 220, 200, EyeRecord{100, 100, 100, 100, 0, {0, 0}, {0, 0}}, templ), -5);
    EXPECT_STREQ(m_message, "Feature extraction error\n");
    // Templates here take 1702 bytes, so a capacity of 1701 gives -6 and 1702 succeeds with the
    // buffer filled exactly.
    EXPECT_EQ(ExtractGiven(image, 220, 200, EYES, templ, 1701), -6);
    EXPECT_STREQ(m_message, "Not enough memory for QFD buffer\n");
    // The -6 call wrote a message, so the buffer is poisoned again to show that success writes
    // none.
    std::memset(m_message, POISON, sizeof(m_message));
    ASSERT_EQ(ExtractGiven(image, 220, 200, EYES, templ, 1702), 0);
    EXPECT_EQ(templ.size(), 1702u);
    EXPECT_TRUE(MessageUntouched());
}

TEST_F(FaceExports, ColourImagesAreMatchedAsTheirGrey)
{
    WriteModels();
    ASSERT_EQ(Init(0, 1, 1), 0);
    // Colour pixels whose grey is known: white, pure red 76, pure blue 29, and a mix.
    const uint8_t colours[4][3] = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {10, 200, 40}};
    const uint8_t greys[4] = {255, 76, 29, uint8_t((114 * 10 + 587 * 200 + 299 * 40) / 1000)};
    const int nWidth = 220, nHeight = 200;
    std::vector<uint8_t> colour(size_t(nWidth * nHeight * 3)), grey(size_t(nWidth * nHeight));
    // A fixed seed gives the same colour pattern on every run. The two templates must then be
    // byte-for-byte equal.
    std::mt19937 random(3);
    for (size_t i = 0; i < grey.size(); ++i) {
        const int k = int(random() % 4);
        std::memcpy(&colour[3 * i], colours[k], 3);
        grey[i] = greys[k];
    }
    std::vector<uint8_t> fromColour, fromGrey;
    ASSERT_EQ(ExtractGiven(colour, nWidth, nHeight, EYES, fromColour, 2000, 3), 0);
    ASSERT_EQ(ExtractGiven(grey, nWidth, nHeight, EYES, fromGrey, 2000, 1), 0);
    EXPECT_EQ(fromColour, fromGrey);
}

TEST_F(FaceExports, VerifyResults)
{
    int nScore = 77;
    Params params;
    // Without a matcher the call returns -2 and sets the score to 0 rather than leaving 77.
    EXPECT_EQ(TvrFace_Verify_Ex(nullptr, 0, nullptr, 0, &nScore, params.words, m_message), -2);
    EXPECT_STREQ(m_message, "Feature matching not initialized\n");
    EXPECT_EQ(nScore, 0);

    WriteModels();
    ASSERT_EQ(Init(0, 1, 1), 0);
    const std::vector<uint8_t> image = RandomImage(220, 200, 2);
    std::vector<uint8_t> probe, gallery;
    ASSERT_EQ(ExtractGiven(image, 220, 200, EYES, probe), 0);
    ASSERT_EQ(ExtractGiven(image, 220, 200, EyeRecord{132, 99, 88, 103, 0, {0, 0}, {0, 0}}, gallery), 0);
    const int cbProbe = int(probe.size()), cbGallery = int(gallery.size());

    EXPECT_EQ(TvrFace_Verify_Ex(probe.data(), cbProbe, probe.data(), cbProbe, &nScore, params.words, m_message), 0);
    // A template matched with itself scores 5000. Two templates of one image with slightly moved
    // eyes score within 0 to 5000.
    EXPECT_EQ(nScore, 5000);
    EXPECT_EQ(TvrFace_Verify_Ex(probe.data(), cbProbe, gallery.data(), cbGallery, &nScore, params.words, m_message), 0);
    EXPECT_GE(nScore, 0);
    EXPECT_LE(nScore, 5000);

    EXPECT_EQ(TvrFace_Verify_Ex(probe.data(), cbProbe, gallery.data(), cbGallery, &nScore, nullptr, m_message), -1);
    // A size one short fails to decode the probe. A single flipped bit at byte 500 fails the
    // gallery.
    EXPECT_EQ(TvrFace_Verify_Ex(probe.data(), cbProbe - 1, gallery.data(), cbGallery, &nScore, params.words, m_message), -3);
    EXPECT_STREQ(m_message, "Decode pProbe error\n");
    std::vector<uint8_t> broken = gallery;
    broken[500] ^= 1;
    EXPECT_EQ(TvrFace_Verify_Ex(probe.data(), cbProbe, broken.data(), cbGallery, &nScore, params.words, m_message), -3);
    EXPECT_STREQ(m_message, "Decode pGallery error\n");

    // A template whose only block is of type 33, and one with no block at all.
    FaceTemplateRecord record{};
    // The decoded gallery is re-encoded with its first type changed, then again with no blocks.
    ASSERT_EQ(TvrFace_FeatureDecode_Ex(gallery.data(), cbGallery, &record, params.words, m_message), 0);
    record.types[0] = FACE_FEATURE_TYPE_OTHER;
    std::vector<uint8_t> other(2000);
    int cbOther = 2000;
    const FaceImageHeader header = HeaderFor(220, 200);
    ASSERT_EQ(TvrFace_FeatureEncode_Ex(&record, &header, other.data(), &cbOther, params.words, m_message), 0);
    EXPECT_EQ(TvrFace_Verify_Ex(probe.data(), cbProbe, other.data(), cbOther, &nScore, params.words, m_message), -4);
    EXPECT_STREQ(m_message, "Version not compatible\n");
    const int nBlocks = record.nBlocks;
    record.nBlocks = 0;
    ASSERT_EQ(TvrFace_FeatureEncode_Ex(&record, &header, other.data(), &cbOther, params.words, m_message), 0);
    EXPECT_EQ(TvrFace_Verify_Ex(other.data(), cbOther, probe.data(), cbProbe, &nScore, params.words, m_message), -1);
    EXPECT_STREQ(m_message, "Buffer is null\n");
    // nBlocks is restored before the free so every decoded block is released. The free clears the
    // value pointers.
    record.nBlocks = nBlocks;
    EXPECT_EQ(TvrFace_Free_FMF(&record, nullptr), 0);
    EXPECT_EQ(record.pValues[0], nullptr);
}

TEST_F(FaceExports, SearchScoresInOrderAndStopsAtTheFirstBadRecord)
{
    int anScores[3] = {9, 9, 9};
    // Without a matcher the call returns -2 and writes 0 into the scores, shown here by the last
    // one.
    EXPECT_EQ(TvrFace_Search_Ex(nullptr, nullptr, 3, anScores, nullptr, m_message), -2);
    EXPECT_EQ(anScores[2], 0);

    WriteModels();
    ASSERT_EQ(Init(0, 1, 1), 0);
    Params params;
    const std::vector<uint8_t> image = RandomImage(220, 200, 5);
    std::vector<uint8_t> templ;
    ASSERT_EQ(ExtractGiven(image, 220, 200, EYES, templ), 0);
    FaceTemplateRecord records[4] = {};
    for (FaceTemplateRecord& record : records)
        ASSERT_EQ(TvrFace_FeatureDecode_Ex(templ.data(), int(templ.size()), &record, params.words, m_message), 0);
    // A count of 0 succeeds with nothing to score, while a null gallery returns -1.
    EXPECT_EQ(TvrFace_Search_Ex(&records[0], &records[1], 0, anScores, nullptr, m_message), 0);
    EXPECT_EQ(TvrFace_Search_Ex(&records[0], nullptr, 2, anScores, nullptr, m_message), -1);

    records[2].types[0] = FACE_FEATURE_TYPE_OTHER;
    std::fill(anScores, anScores + 3, 9);
    // The gallery runs from records[1], so records[2] is its second entry. Score 0 is written,
    // score 1 is zeroed, and the call stops with -3.
    EXPECT_EQ(TvrFace_Search_Ex(&records[0], &records[1], 3, anScores, nullptr, m_message), -3);
    EXPECT_STREQ(m_message, "Version not compatible\n");
    EXPECT_EQ(anScores[0], 5000);  // written before the stop, and kept
    EXPECT_EQ(anScores[1], 0);
    records[2].types[0] = FACE_FEATURE_TYPE;
    EXPECT_EQ(TvrFace_Search_Ex(&records[0], &records[1], 3, anScores, nullptr, m_message), 0);
    // All four records decode the same template, so each score is the self-match 5000.
    EXPECT_EQ(anScores[2], 5000);
    for (FaceTemplateRecord& record : records) TvrFace_Free_FMF(&record, nullptr);
}

TEST_F(FaceExports, EncodeAndDecodeChecks)
{
    Params params;
    FaceTemplateRecord record{};
    const FaceImageHeader header = HeaderFor(10, 10);
    uint8_t buffer[66];
    int cbSize = 66;
    // An empty record with a 10 x 10 header encodes to exactly 66 bytes. 65 is too small, and null
    // parameters give -1.
    EXPECT_EQ(TvrFace_FeatureEncode_Ex(&record, &header, buffer, &cbSize, nullptr, m_message), -1);
    cbSize = 65;
    EXPECT_EQ(TvrFace_FeatureEncode_Ex(&record, &header, buffer, &cbSize, params.words, m_message), -2);
    EXPECT_STREQ(m_message, "Not enough memory for QFD buffer\n");
    cbSize = 66;
    ASSERT_EQ(TvrFace_FeatureEncode_Ex(&record, &header, buffer, &cbSize, params.words, m_message), 0);
    EXPECT_EQ(cbSize, 66);
    EXPECT_EQ(TvrFace_FeatureDecode_Ex(buffer, 66, &record, nullptr, m_message), -1);
    // Decoding checks the given size against the encoded one, so 67 and -1 both give -2. A byte
    // flipped at 12 then fails the checksum with -3.
    EXPECT_EQ(TvrFace_FeatureDecode_Ex(buffer, 67, &record, params.words, m_message), -2);
    EXPECT_STREQ(m_message, "Buffer size not matched\n");
    EXPECT_EQ(TvrFace_FeatureDecode_Ex(buffer, -1, &record, params.words, m_message), -2);
    buffer[12] ^= 0xFF;
    EXPECT_EQ(TvrFace_FeatureDecode_Ex(buffer, 66, &record, params.words, m_message), -3);
    EXPECT_STREQ(m_message, "Check Sum not matched\n");
}

// With the trained model files: two photographs of one held-out person
// match better than photographs of two people.
TEST_F(FaceExports, TrainedModelsSeparatePeople)
{
    const std::filesystem::path data = TVR_DATA_DIR;
    const std::filesystem::path bin = TVR_BIN_DIR;
    // Without the data folder or the trained models the test is skipped rather than failed.
    if (data.empty() || !std::filesystem::exists(bin / "TavrinData1.dat")) GTEST_SKIP() << "no data or models";
    Params params;
    params.words[10] = 1;
    params.words[20] = 1;
    // The prefix ends in "/" so the model file names are appended to the folder.
    ASSERT_EQ(TvrFace_Init_Ex((bin.string() + "/").c_str(), nullptr, params.words, m_message), 0);
    // Yale photographs are aligned: the same eyes hold for every one of them.
    const EyeRecord eyes = {126, 41, 33, 44, 0, {255, 255}, {0, 0}};
    auto extract = [&](const char* pszName) {
        const auto image = LoadGreyImage(data / "faces/yaleb_cropped" / pszName);
        EXPECT_TRUE(image);
        std::vector<uint8_t> templ;
        EXPECT_EQ(ExtractGiven(image->pixels, image->nWidth, image->nHeight, eyes, templ), 0);
        return templ;
    };
    const auto a1 = extract("yaleB04_P00A+000E+00.png");
    const auto a2 = extract("yaleB04_P00A-010E+00.png");
    const auto b1 = extract("yaleB08_P00A+000E+00.png");
    int nGenuine = 0, nImpostor = 0;
    ASSERT_EQ(TvrFace_Verify_Ex(a1.data(), int(a1.size()), a2.data(), int(a2.size()), &nGenuine, params.words, m_message), 0);
    ASSERT_EQ(TvrFace_Verify_Ex(a1.data(), int(a1.size()), b1.data(), int(b1.size()), &nImpostor, params.words, m_message), 0);
    // The genuine score must beat the impostor score by more than 500, not merely exceed it.
    EXPECT_GT(nGenuine, nImpostor + 500);
}
