// Detection, eye location and extraction through the library's exports, on
// photographs of held-out people (skipped without the shared data).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>

#include "FaceMatch.h"
#include "GreyImage.h"
#include "core/WinTypes.h"

namespace {

// Every fixture test is skipped when the list file under this directory is missing.
const std::filesystem::path FACES = std::filesystem::path(TVR_DATA_DIR) / "faces";

// A held-out face (its eyes as labelled) and the image.
struct LabelledFace {
    GreyImage image;
    double lx, ly, rx, ry;
};

// A missing image gives an empty GreyImage (width 0) instead of failing here.
LabelledFace HeldOutFace(const char* pszName, double lx, double ly, double rx, double ry)
{
    std::optional<GreyImage> image = LoadGreyImage(FACES / "lfw5590_cuhk80" / pszName);
    return LabelledFace{image ? *image : GreyImage{}, lx, ly, rx, ry};
}

// Width goes in bytes 4 and 5 and height in bytes 6 and 7, high byte first. Every other byte stays
// 0.
FaceImageHeader HeaderFor(int nWidth, int nHeight)
{
    FaceImageHeader header{};
    header.bytes[4] = BYTE(nWidth >> 8);
    header.bytes[5] = BYTE(nWidth);
    header.bytes[6] = BYTE(nHeight >> 8);
    header.bytes[7] = BYTE(nHeight);
    return header;
}

class FaceDetectExports : public testing::Test
{
protected:
    // Detection and eye location are used after an init that is given a directory that does not
    // exist. Only the extraction test points init at model files.
    void SetUp() override
    {
        if (!std::filesystem::exists(FACES / "lfw5590_cuhk80.txt"))
            GTEST_SKIP() << "no face data";
        int32_t params[FACE_PARAM_COUNT] = {};
        params[0] = 1;
        char szMessage[256];
        ASSERT_EQ(TvrFace_Init_Ex("/nonexistent/", nullptr, params, szMessage), 0);
    }
    void TearDown() override
    {
        char szMessage[256];
        TvrFace_Destroy_Ex(szMessage);
    }

    // Words 10 to 15 as the SDK sets them for detection.
    static void Detection(int32_t* p, int nWidth, int nHeight, int nMode = 1)
    {
        // 11 is set to the shorter image side. The tests that turn the search set words 14 and 15.
        p[1] = nMode;
        p[10] = 20;
        p[11] = std::min(nWidth, nHeight);
        p[12] = 2;
        p[13] = 2;
        p[14] = 0;
        p[15] = 0;
    }
};

// Scaled up three times and framed in grey, so faces are of a camera's size.
GreyImage Framed(const GreyImage& face, int nScale, int nWidth, int nHeight, int nLeft, int nTop)
{
    // The face is enlarged by nearest pixel, placed at (nLeft, nTop) on a canvas of 128 and
    // clipped at the right and bottom edges. A label x of 34.14 becomes 40 + 102.42 + 1 = 143.42
    // in the tests' checks.
    GreyImage out;
    out.nWidth = nWidth;
    out.nHeight = nHeight;
    out.pixels.assign(size_t(nWidth) * size_t(nHeight), 128);
    for (int y = 0; y < face.nHeight * nScale; ++y)
        for (int x = 0; x < face.nWidth * nScale; ++x)
            if (nLeft + x < nWidth && nTop + y < nHeight)
                out.pixels[size_t(nTop + y) * size_t(nWidth) + size_t(nLeft + x)] = face.At(x / nScale, y / nScale);
    return out;
}

} // namespace

// Each refused setting answers like an image without a face: -4, the "No face is detected"
// message, and the preset count of 77 reset to 0. The cases are mode 2, mode -1, smallest size
// above largest, smallest size 19, step 0, and size 0 with a negative step.
TEST_F(FaceDetectExports, DetectionFailuresAndRefusedSettings)
{
    const LabelledFace face = HeldOutFace("Abdullah_Gul_0001.jpg", 34.14, 34.78, 46.46, 36.86);
    ASSERT_GT(face.image.nWidth, 0);
    const FaceImageHeader header = HeaderFor(face.image.nWidth, face.image.nHeight);
    std::vector<FaceRecord> faces(100);
    const struct {
        int nMode, nMin, nMax, nStep;
    } cases[] = {{2, 20, 80, 2}, {-1, 20, 80, 2}, {1, 81, 80, 2}, {1, 19, 80, 2}, {1, 20, 80, 0}, {0, 0, 80, -3}};
    for (const auto& c : cases) {
        int32_t p[FACE_PARAM_COUNT] = {};
        Detection(p, 80, 80, c.nMode);
        p[10] = c.nMin;
        p[11] = c.nMax;
        p[12] = c.nStep;
        int nCount = 77;
        char szMessage[256] = {};
        EXPECT_EQ(TvrFace_FaceDetect_Ex(face.image.pixels.data(), &header, faces.data(), &nCount, p, szMessage), -4)
            << c.nMode << " " << c.nMin << " " << c.nMax << " " << c.nStep;
        EXPECT_EQ(nCount, 0);
        EXPECT_STREQ(szMessage, "No face is detected\n");
    }
    // A flat image has no face either.
    const std::vector<BYTE> flat(200 * 150, 90);
    const FaceImageHeader flatHeader = HeaderFor(200, 150);
    int32_t p[FACE_PARAM_COUNT] = {};
    Detection(p, 200, 150, 0);
    int nCount = 5;
    char szMessage[256] = {};
    // Mode 0 on a flat 200 x 150 image also finds nothing.
    EXPECT_EQ(TvrFace_FaceDetect_Ex(flat.data(), &flatHeader, faces.data(), &nCount, p, szMessage), -4);
}

TEST_F(FaceDetectExports, FindsTheFaceOfAPhotographGreyOrColour)
{
    const LabelledFace face = HeldOutFace("Abdullah_Gul_0001.jpg", 34.14, 34.78, 46.46, 36.86);
    const GreyImage big = Framed(face.image, 3, 320, 240, 40, 0);
    const FaceImageHeader header = HeaderFor(big.nWidth, big.nHeight);
    // The colour image repeats each grey value in all three channels, so both runs must find the
    // same single face.
    std::vector<BYTE> colour(big.pixels.size() * 3);
    for (size_t i = 0; i < big.pixels.size(); ++i)
        colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = big.pixels[i];
    for (bool bColour : {false, true}) {
        std::vector<FaceRecord> faces(100);
        for (FaceRecord& r : faces)
            std::fill(std::begin(r.words), std::end(r.words), 0x5A5A5A5A);
        int32_t p[FACE_PARAM_COUNT] = {};
        Detection(p, big.nWidth, big.nHeight);
        p[0] = bColour ? 3 : 1;
        int nCount = 0;
        char szMessage[256] = {};
        ASSERT_EQ(TvrFace_FaceDetect_Ex(bColour ? colour.data() : big.pixels.data(), &header, faces.data(), &nCount, p,
                                        szMessage),
                  0)
            << szMessage;
        ASSERT_EQ(nCount, 1);
        const FaceRecord& r = faces[0];
        // Corners (left, top), (right, top), (right, bottom), (left, bottom).
        EXPECT_EQ(r.words[1], r.words[3]);
        EXPECT_EQ(r.words[2], r.words[4]);
        EXPECT_EQ(r.words[0], r.words[6]);
        EXPECT_EQ(r.words[5], r.words[7]);
        // The midpoint of the eyes, (34.14 + 46.46) / 2 x 3 + 41, is about 161.9. The left eye's
        // y, 3 x 34.78 + 1, is about 105.3. The box must contain both.
        const double mx = 40 + 3 * (face.lx + face.rx) / 2 + 1, my = 3 * face.ly + 1;
        EXPECT_LT(r.words[0], mx);
        EXPECT_GT(r.words[2], mx);
        EXPECT_LT(r.words[1], my);
        EXPECT_GT(r.words[5], my);
        // Angle word 0. Words 8 and 11 are not written, and the second record stays untouched
        // because only one face is found.
        EXPECT_EQ(r.words[10], 0);
        EXPECT_EQ(r.words[8], 0x5A5A5A5A) << "not written by detection";
        EXPECT_EQ(r.words[11], 0x5A5A5A5A);
        EXPECT_EQ(r.words[13] & 0xFF, 255);
        EXPECT_GE(r.words[12], 0);
        EXPECT_EQ(faces[1].words[0], 0x5A5A5A5A);

        EyeRecord eyes;
        std::memset(&eyes, 0xA5, sizeof eyes);
        ASSERT_EQ(TvrFace_EyeLocate_Ex(bColour ? colour.data() : big.pixels.data(), &header, &r, &eyes, p, szMessage), 0);
        // Eye distance 3 x 12.32 = 36.96, so each eye must be within about 9.2 pixels. The first
        // eye is the label's right eye.
        const double dDistance = 3 * (face.rx - face.lx);
        EXPECT_LT(std::hypot(eyes.nFirstX - (40 + 3 * face.rx + 1), eyes.nFirstY - (3 * face.ry + 1)), 0.25 * dDistance);
        EXPECT_LT(std::hypot(eyes.nSecondX - (40 + 3 * face.lx + 1), eyes.nSecondY - (3 * face.ly + 1)),
                  0.25 * dDistance);
        EXPECT_EQ(eyes.markers[0], 255);
        EXPECT_EQ(eyes.markers[1], 255);
    }
}

TEST_F(FaceDetectExports, FaceFoundAtThirtyDegreesHasItsEyesInTheUnturnedImage)
{
    const LabelledFace face = HeldOutFace("Abdullah_Gul_0001.jpg", 34.14, 34.78, 46.46, 36.86);
    const GreyImage big = Framed(face.image, 3, 240, 240, 0, 0);
    // Turn the photograph by 30 degrees about its centre (nearest pixel).
    GreyImage turned = big;
    const double a = 30.0 * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = 119.5, cy = 119.5;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x) {
            const double sx = cx + (x - cx) * c + (y - cy) * s, sy = cy - (x - cx) * s + (y - cy) * c;
            const int ix = int(std::lround(sx)), iy = int(std::lround(sy));
            turned.pixels[size_t(y * 240 + x)] = ix >= 0 && ix < 240 && iy >= 0 && iy < 240 ? big.At(ix, iy) : 128;
        }
    // The inverse of the sampling map: it gives where an unturned point appears in the turned
    // image.
    auto turnPoint = [&](double x, double y) {
        return std::make_pair(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c);
    };
    const auto [lx, ly] = turnPoint(3 * face.lx + 1, 3 * face.ly + 1);
    const auto [rx, ry] = turnPoint(3 * face.rx + 1, 3 * face.ry + 1);

    const FaceImageHeader header = HeaderFor(240, 240);
    int32_t p[FACE_PARAM_COUNT] = {};
    Detection(p, 240, 240);
    // With the angle words at 30 the scan reaches the 30 degree turn. Only the size of the
    // reported angle is checked, not its sign.
    p[14] = 30;
    p[15] = 30;
    std::vector<FaceRecord> faces(100);
    int nCount = 0;
    char szMessage[256] = {};
    ASSERT_EQ(TvrFace_FaceDetect_Ex(turned.pixels.data(), &header, faces.data(), &nCount, p, szMessage), 0) << szMessage;
    ASSERT_EQ(nCount, 1);
    EXPECT_EQ(std::abs(faces[0].words[10]), 30);
    EyeRecord eyes{};
    // The eyes are expected in the coordinates of the image passed, here the turned one. A turn
    // keeps distances, so the tolerance follows the label distance.
    ASSERT_EQ(TvrFace_EyeLocate_Ex(turned.pixels.data(), &header, &faces[0], &eyes, p, szMessage), 0);
    const double dDistance = std::hypot(rx - lx, ry - ly);
    // The first eye is the one with the larger x in the turned search, which
    // for this turn is the image-right eye.
    EXPECT_LT(std::hypot(eyes.nFirstX - rx, eyes.nFirstY - ry), 0.3 * dDistance);
    EXPECT_LT(std::hypot(eyes.nSecondX - lx, eyes.nSecondY - ly), 0.3 * dDistance);
}

TEST_F(FaceDetectExports, EveryFaceModeStopsAtAHundredRecords)
{
    // Sixty-four faces of held-out people, three angles: more than a hundred
    // finds, a hundred records.
    std::vector<std::filesystem::path> paths;
    // Sorting the directory makes the choice of the first 64 loadable tiles the same on every run.
    for (const auto& entry : std::filesystem::directory_iterator(FACES / "lfw5590_cuhk80"))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<GreyImage> tiles;
    for (const std::filesystem::path& path : paths) {
        if (tiles.size() == 64)
            break;
        if (std::optional<GreyImage> image = LoadGreyImage(path))
            tiles.push_back(*image);
    }
    ASSERT_EQ(tiles.size(), 64u);
    GreyImage mosaic;
    mosaic.nWidth = mosaic.nHeight = 640;
    mosaic.pixels.assign(640 * 640, 0);
    // An 8 x 8 grid of 80 x 80 tiles fills the 640 x 640 mosaic.
    for (int t = 0; t < 64; ++t)
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                mosaic.pixels[size_t((t / 8 * 80 + y) * 640 + t % 8 * 80 + x)] = tiles[size_t(t)].At(x, y);
    const FaceImageHeader header = HeaderFor(640, 640);
    int32_t p[FACE_PARAM_COUNT] = {};
    Detection(p, 640, 640, 0);
    // Largest face 60, with angle words 10 and 10, so more than one angle is scanned.
    p[11] = 60;
    p[14] = 10;
    p[15] = 10;
    // A 101st record with a sentinel shows that nothing is written past the hundredth.
    std::vector<FaceRecord> faces(101);
    faces[100].words[0] = -99;
    int nCount = 0;
    char szMessage[256] = {};
    ASSERT_EQ(TvrFace_FaceDetect_Ex(mosaic.pixels.data(), &header, faces.data(), &nCount, p, szMessage), 0);
    EXPECT_EQ(nCount, 100);
    EXPECT_EQ(faces[100].words[0], -99);
    // The unturned angle's faces come first in the list.
    EXPECT_EQ(faces[0].words[10], 0);
    EXPECT_NE(faces[99].words[10], 0) << "later angles fill the list";
}

TEST_F(FaceDetectExports, EyeLocationOfHostileFaceRecords)
{
    const LabelledFace face = HeldOutFace("Abdullah_Gul_0001.jpg", 34.14, 34.78, 46.46, 36.86);
    const FaceImageHeader header = HeaderFor(80, 80);
    int32_t p[FACE_PARAM_COUNT] = {};
    for (int nAngle : {0, 45, -180, 180}) {
        // The corner sets are far outside the image, at the int extremes, and reversed (right of
        // left, bottom above top). Each set is tried with each angle, including both ends of -180
        // to 180.
        for (const std::array<int32_t, 8>& corners :
             {std::array<int32_t, 8>{-500, -500, 900, -500, 900, 900, -500, 900},
              std::array<int32_t, 8>{INT32_MIN, INT32_MAX, 0, 0, INT32_MAX, INT32_MIN, 0, 0},
              std::array<int32_t, 8>{70, 70, 10, 70, 10, 10, 70, 10}}) {
            FaceRecord r{};
            std::copy(corners.begin(), corners.end(), r.words);
            r.words[10] = nAngle;
            EyeRecord eyes{};
            char szMessage[256];
            // Each case must still return 0 with marker 255 and both eyes inside the 80 x 80
            // image.
            ASSERT_EQ(TvrFace_EyeLocate_Ex(face.image.pixels.data(), &header, &r, &eyes, p, szMessage), 0);
            EXPECT_EQ(eyes.markers[0], 255);
            for (int32_t v : {eyes.nFirstX, eyes.nFirstY, eyes.nSecondX, eyes.nSecondY})
                EXPECT_TRUE(v >= 0 && v < 80) << v;
        }
    }
}

TEST_F(FaceDetectExports, ExtractionFromAPhotograph)
{
    // Init words 10 and 20 set to 1, together with the model directory, bring up extraction. The
    // test is skipped when that init fails.
    int32_t init[FACE_PARAM_COUNT] = {};
    init[10] = 1;
    init[20] = 1;
    char szMessage[256] = {};
    const std::string strModels = std::string(TVR_SOURCE_DIR) + "/models/face/";
    if (TvrFace_Init_Ex(strModels.c_str(), nullptr, init, szMessage) != 0)
        GTEST_SKIP() << "no extractor model files";
    const LabelledFace face = HeldOutFace("Abdullah_Gul_0001.jpg", 34.14, 34.78, 46.46, 36.86);
    const GreyImage big = Framed(face.image, 3, 320, 240, 40, 0);
    const FaceImageHeader header = HeaderFor(big.nWidth, big.nHeight);

    FaceRecord found;
    std::fill(std::begin(found.words), std::end(found.words), 0x5A5A5A5A);
    EyeRecord eyes;
    std::memset(&eyes, 0xA5, sizeof eyes);
    int32_t p[FACE_PARAM_COUNT] = {};
    Detection(p, big.nWidth, big.nHeight, 0);
    // In eye mode 0 the located eyes and the found face are copied out through these addresses.
    TvrFace_SetParamAddress(p, FACE_PARAM_EYE_RECORD, &eyes);
    p[FACE_PARAM_COPY_FACE] = 1;
    TvrFace_SetParamAddress(p, FACE_PARAM_FACE_RECORD, &found);
    std::vector<uint8_t> buffer(1725);
    int nSize = 1725;
    ASSERT_EQ(TvrFace_FeatureExtract_Ex(big.pixels.data(), &header, buffer.data(), &nSize, p, szMessage), 0) << szMessage;
    // The whole template takes exactly 1725 bytes.
    EXPECT_EQ(nSize, 1725);
    EXPECT_EQ(found.words[10], 0);
    EXPECT_EQ(found.words[8], 0);
    EXPECT_EQ(found.words[9], 0);
    EXPECT_EQ(found.words[11], 0);
    EXPECT_EQ(found.words[13], 255);
    // 37 is the rounded eye distance, 3 x 12.32.
    EXPECT_LT(std::hypot(eyes.nFirstX - (40 + 3 * face.rx + 1), eyes.nFirstY - (3 * face.ry + 1)), 0.25 * 37);
    EXPECT_EQ(eyes.markers[0], 255);

    // One byte short of the template: the encoder's refusal.
    nSize = 1724;
    // With one byte too few the encoder refuses and its result and message are passed through.
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(big.pixels.data(), &header, buffer.data(), &nSize, p, szMessage), -6);
    EXPECT_STREQ(szMessage, "Not enough memory for QFD buffer\n");

    // No face at any angle: -1, and neither record is written.
    const std::vector<uint8_t> flat(size_t(big.nWidth) * size_t(big.nHeight), 100);
    std::fill(std::begin(found.words), std::end(found.words), 0x5A5A5A5A);
    std::memset(&eyes, 0xA5, sizeof eyes);
    // Angle words 20 and 10 make the search cover several angles before giving up.
    p[14] = 20;
    p[15] = 10;
    nSize = 1725;
    // RunFeatureExtraction returns -1 before the copy-out step, so the 0x5A and 0xA5 fills must
    // survive.
    EXPECT_EQ(TvrFace_FeatureExtract_Ex(flat.data(), &header, buffer.data(), &nSize, p, szMessage), -1);
    EXPECT_STREQ(szMessage, "No face is detected\n");
    EXPECT_EQ(found.words[0], 0x5A5A5A5A);
    EXPECT_EQ(eyes.markers[0], 0xA5);
}

TEST_F(FaceDetectExports, TinyLongAndEmptyImages)
{
    const struct {
        int nWidth, nHeight;
    } sizes[] = {{0, 0}, {1, 1}, {3, 3}, {19, 400}, {4000, 1}, {1, 4000}, {3000, 20}};
    for (const auto& size : sizes) {
        for (bool bColour : {false, true}) {
            // One extra byte keeps the buffer from being empty, even at 0 x 0.
            const std::vector<uint8_t> image(size_t(size.nWidth) * size_t(size.nHeight) * (bColour ? 3 : 1) + 1, 60);
            const FaceImageHeader header = HeaderFor(size.nWidth, size.nHeight);
            int32_t p[FACE_PARAM_COUNT] = {};
            Detection(p, size.nWidth, size.nHeight, 0);
            p[0] = bColour ? 3 : 1;
            p[11] = 1000;
            p[14] = 90;
            p[15] = 45;
            std::vector<FaceRecord> faces(100);
            int nCount = 0;
            char szMessage[256];
            EXPECT_EQ(TvrFace_FaceDetect_Ex(image.data(), &header, faces.data(), &nCount, p, szMessage), -4)
                << size.nWidth << " x " << size.nHeight;
            FaceRecord face{};
            face.words[4] = face.words[5] = 5000;
            face.words[10] = 45;
            EyeRecord eyes{};
            // A face box with a corner at 5000 and angle 45 must still give result 0 and marker
            // 255 on each of these images.
            EXPECT_EQ(TvrFace_EyeLocate_Ex(image.data(), &header, &face, &eyes, p, szMessage), 0);
            EXPECT_EQ(eyes.markers[1], 255);
        }
    }
}
