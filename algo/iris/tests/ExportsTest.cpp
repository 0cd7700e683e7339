// The exported functions: result codes for unusable images, what is written
// on success and failure, both shared libraries' export lists, and a few
// real eye images.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GreyImage.h"
#include "IrisLib.h"
#include "SyntheticEye.h"
#include "core/WinTypes.h"

namespace
{
// Written into outputs before each call, so a test can tell whether the exported function wrote a
// slot or left it alone.
constexpr int POISON = -12345;

// Holds the result code and the six circle values in the order the location export writes them:
// pupil x, y, r, then iris x, y, r.
struct LocationOut {
    int nResult;
    std::array<int, 6> circles;
};

// Fills every circle slot with POISON first and passes one pointer per slot, so a failing call can
// be checked for leaving all six untouched.
LocationOut Locate(const BYTE* pImage, int nWidth, int nHeight)
{
    LocationOut out;
    out.circles.fill(POISON);
    int* c = out.circles.data();
    out.nResult = IrisLibLocationArm(pImage, nWidth, nHeight, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    return out;
}

// Holds what one encoder call returns: its result code, the result block and the template bytes.
struct EncodeOut {
    int nResult;
    std::array<int, IRIS_BLOCK_WORDS> block;
    std::vector<BYTE> templ;
};

// The block starts as POISON and the template as 0xA5 bytes, so untouched words and bytes stay
// recognisable; on success the result equals IRIS_TEMPLATE_LENGTH.
EncodeOut Encode(const GreyImage& image)
{
    EncodeOut out;
    out.block.fill(POISON);
    out.templ.assign(IRIS_TEMPLATE_LENGTH, 0xA5);
    out.nResult = IrisLibEncoderArm(image.pixels.data(), image.nWidth, image.nHeight, out.block.data(), out.templ.data());
    return out;
}

// The matcher must return 0; the score comes back through the pointer and is higher for templates
// of the same eye.
float Score(const std::vector<BYTE>& t1, const std::vector<BYTE>& t2)
{
    float fScore = 0;
    EXPECT_EQ(IrisLibMatcherArm(t1.data(), IRIS_TEMPLATE_LENGTH, t2.data(), IRIS_TEMPLATE_LENGTH, &fScore), 0);
    return fScore;
}

// TVR_DATA_DIR comes from the build; tests that read these images skip when a file cannot be
// loaded.
std::filesystem::path DataFolder()
{
    return std::filesystem::path(TVR_DATA_DIR) / "iris";
}
}  // namespace

TEST(IrisExports, UnusableImagesGetTheirCodesAndNothingIsWritten)
{
    // Each case expects -1 or -2 from location, and the encoder must return the same code for the
    // same image.
    const std::vector<BYTE> black(640 * 480, 0), grey(640 * 480, 128), white(640 * 480, 255);
    const std::vector<BYTE> tiny(30 * 30, 100);
    const struct {
        const char* pszWhat;
        const BYTE* pImage;
        int nWidth, nHeight;
        int nLocation;
    } cases[] = {
        {"null", nullptr, 640, 480, -1},
        {"zero width", grey.data(), 0, 480, -1},
        {"negative height", grey.data(), 640, -5, -1},
        {"30 x 30", tiny.data(), 30, 30, -1},        // too small to search a quarter image
        {"black", black.data(), 640, 480, -2},       // coarse ties, the cleaning finds no reflection
        {"uniform grey", grey.data(), 640, 480, -2},
        {"saturated", white.data(), 640, 480, -2},   // one reflection covering everything
    };
    // Only the first and last circle slots, block word 1 and both ends of the template are checked
    // for being left unwritten.
    for (const auto& c : cases) {
        const LocationOut out = Locate(c.pImage, c.nWidth, c.nHeight);
        EXPECT_EQ(out.nResult, c.nLocation) << c.pszWhat;
        EXPECT_EQ(out.circles[0], POISON) << c.pszWhat;
        EXPECT_EQ(out.circles[5], POISON) << c.pszWhat;

        std::array<int, IRIS_BLOCK_WORDS> block;
        block.fill(POISON);
        std::vector<BYTE> templ(IRIS_TEMPLATE_LENGTH, 0xA5);
        EXPECT_EQ(IrisLibEncoderArm(c.pImage, c.nWidth, c.nHeight, block.data(), templ.data()), c.nLocation) << c.pszWhat;
        EXPECT_EQ(block[1], POISON) << c.pszWhat;
        EXPECT_EQ(templ[0], 0xA5) << c.pszWhat;
        EXPECT_EQ(templ[IRIS_TEMPLATE_LENGTH - 1], 0xA5) << c.pszWhat;
    }

    // The encoder calls use a usable synthetic eye, so -2 there comes only from the null block or
    // the null template pointer.
    int x, y, r;
    EXPECT_EQ(IrisLibLocationArm(grey.data(), 640, 480, &x, &y, &r, &x, &y, nullptr), -2);
    std::vector<BYTE> templ(IRIS_TEMPLATE_LENGTH);
    const GreyImage eye = RenderSyntheticEye(SyntheticEyeSpec{});
    EXPECT_EQ(IrisLibEncoderArm(eye.pixels.data(), 640, 480, nullptr, templ.data()), -2);
    int block[IRIS_BLOCK_WORDS];
    EXPECT_EQ(IrisLibEncoderArm(eye.pixels.data(), 640, 480, block, nullptr), -2);
}

TEST(IrisExports, QualityIsTheCoarseVotePeakOverFifty)
{
    std::array<int, IRIS_BLOCK_WORDS> block;
    block.fill(POISON);
    // A null image yields quality 0 and leaves block word 0 unwritten.
    EXPECT_EQ(IrisLibQulityCheck(nullptr, 640, 480, block.data()), 0);
    EXPECT_EQ(block[0], POISON);

    // A uniform image has no votes: quality 0, and the circle of the last
    // candidate examined (radius 17 quarter cells at the last interior cell).
    const std::vector<BYTE> grey(640 * 480, 128);
    // Word 0 stays the caller's; words 1 to 3 are x, y and r of the last candidate: 4 * 155 + 2 =
    // 622, 4 * 115 + 2 = 462, 4 * 17 = 68.
    EXPECT_EQ(IrisLibQulityCheck(grey.data(), 640, 480, block.data()), 0);
    EXPECT_EQ(block[0], POISON);
    EXPECT_EQ(block[1], 622);
    EXPECT_EQ(block[2], 462);
    EXPECT_EQ(block[3], 68);
    // A null block is accepted and only the quality is returned.
    EXPECT_EQ(IrisLibQulityCheck(grey.data(), 640, 480, nullptr), 0);

    // A sharp pupil rates far higher than a blurred, low-contrast one.
    SyntheticEyeSpec sharp;
    // Raising the pupil grey and lowering the iris grey narrows the pupil edge's contrast.
    SyntheticEyeSpec faint = sharp;
    faint.nPupilGrey = 80;
    faint.nIrisGrey = 100;
    const GreyImage sharpEye = RenderSyntheticEye(sharp), faintEye = RenderSyntheticEye(faint);
    const int nSharp = IrisLibQulityCheck(sharpEye.pixels.data(), 640, 480, block.data());
    EXPECT_NEAR(block[1], 320, 4);
    EXPECT_NEAR(block[2], 240, 4);
    EXPECT_GT(nSharp, 2 * IrisLibQulityCheck(faintEye.pixels.data(), 640, 480, block.data()));

    // Repeated initialisation keeps returning 0.
    EXPECT_EQ(initEncoderArm(), 0);
    EXPECT_EQ(initEncoderArm(), 0);
}

TEST(IrisExports, EncodesSyntheticEyesAndMatchesTheSameIrisTurned)
{
    SyntheticEyeSpec spec;
    spec.dUpperLidApexY = 160;
    spec.dLowerLidApexY = 335;
    const EncodeOut first = Encode(RenderSyntheticEye(spec));
    // Block words 1 to 3 carry the pupil circle and word 6 the iris radius, in image pixels.
    ASSERT_EQ(first.nResult, IRIS_TEMPLATE_LENGTH);
    EXPECT_EQ(first.block[0], POISON);  // word 0 is the caller's
    EXPECT_NEAR(first.block[1], 320, 2);
    EXPECT_NEAR(first.block[2], 240, 2);
    EXPECT_NEAR(first.block[3], 40, 2);
    EXPECT_NEAR(first.block[6], 110, 3);

    // The same eye, turned by two template positions and captured with other
    // sensor noise and highlights.
    SyntheticEyeSpec turned = spec;
    // 360 / 128 degrees is one template position, so this turns the eye by exactly two positions.
    turned.dRotationDegrees = 2 * 360.0 / 128;
    turned.nNoiseSeed = 99;
    turned.highlights = {{305, 235, 5}, {340, 250, 4}};
    const EncodeOut second = Encode(RenderSyntheticEye(turned));
    ASSERT_EQ(second.nResult, IRIS_TEMPLATE_LENGTH);

    SyntheticEyeSpec other = spec;
    other.nTextureSeed = 2;
    const EncodeOut third = Encode(RenderSyntheticEye(other));
    ASSERT_EQ(third.nResult, IRIS_TEMPLATE_LENGTH);

    // The turned capture must score above 0.8 and the eye with other texture below 0.65.
    const float fGenuine = Score(first.templ, second.templ);
    const float fImpostor = Score(first.templ, third.templ);
    EXPECT_GT(fGenuine, 0.8f);
    EXPECT_LT(fImpostor, 0.65f);
}

TEST(IrisExports, BothLibrariesExportTheFiveFunctionsWithTheirOwnBounds)
{
    const std::vector<BYTE> grey(640 * 480, 128);
    // The expected radius is four times the largest quarter radius searched: 4 * 17 = 68 and 4 *
    // 27 = 108.
    const struct { const char* pszFile; int nQualityRadius; } libraries[] = {
        {"libIrisLib.so", 68},     // 22..72: quarter radii 5..17
        {"libIrisLibHd.so", 108},  // 30..108: quarter radii 7..27
    };
    for (const auto& lib : libraries) {
        const std::string path = std::string(TVR_BIN_DIR) + "/" + lib.pszFile;
        // RTLD_LOCAL keeps each library's symbols out of the global namespace, so the two builds'
        // identical export names do not resolve to each other.
        void* hLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(hLibrary, nullptr) << dlerror();
        for (const char* pszName :
             {"IrisLibEncoderArm", "IrisLibLocationArm", "IrisLibMatcherArm", "IrisLibQulityCheck", "initEncoderArm"})
            EXPECT_NE(dlsym(hLibrary, pszName), nullptr) << lib.pszFile << " " << pszName;
        using QualityFn = int (*)(const unsigned char*, int, int, int*);
        // The cast gives the looked-up symbol the quality export's signature so it can be called
        // directly.
        auto quality = reinterpret_cast<QualityFn>(dlsym(hLibrary, "IrisLibQulityCheck"));
        ASSERT_NE(quality, nullptr);
        int block[IRIS_BLOCK_WORDS] = {};
        EXPECT_EQ(quality(grey.data(), 640, 480, block), 0);
        EXPECT_EQ(block[3], lib.nQualityRadius) << lib.pszFile;
        dlclose(hLibrary);
    }
}

TEST(IrisExports, LocatesTheSampleEyeImagesWithReflections)
{
    // Circles read off the images by eye, to within a few pixels.
    const struct { const char* pszFile; int px, py, pr, ix, iy, ir; } cases[] = {
        {"open-iris/anonymized.png", 328, 234, 62, 325, 233, 121},
        {"cvrl-synthetic/synthetic1.png", 323, 243, 51, 326, 242, 141},
    };
    for (const auto& c : cases) {
        const auto image = LoadGreyImage(DataFolder() / c.pszFile);
        // GTEST_SKIP ends the test here, so a missing image skips every later case as well.
        if (!image) GTEST_SKIP() << "no iris data";
        const LocationOut out = Locate(image->pixels.data(), image->nWidth, image->nHeight);
        ASSERT_EQ(out.nResult, 0) << c.pszFile;
        EXPECT_NEAR(out.circles[0], c.px, 4) << c.pszFile;
        EXPECT_NEAR(out.circles[1], c.py, 4) << c.pszFile;
        EXPECT_NEAR(out.circles[2], c.pr, 4) << c.pszFile;
        EXPECT_NEAR(out.circles[3], c.ix, 6) << c.pszFile;
        EXPECT_NEAR(out.circles[4], c.iy, 6) << c.pszFile;
        EXPECT_NEAR(out.circles[5], c.ir, 6) << c.pszFile;
    }
}

TEST(IrisExports, DatabaseImagesOfOneEyeMatchBetterThanOfTwoEyes)
{
    const std::filesystem::path folder = DataFolder() / "casia-iris-v1";
    // The first two files are two captures of eye 1, the third is eye 2.
    const char* files[] = {"1/001_1_1.jpg", "1/001_2_2.jpg", "2/002_1_1.jpg"};
    std::vector<std::vector<BYTE>> templates;
    for (const char* pszFile : files) {
        const auto image = LoadGreyImage(folder / pszFile);
        if (!image) GTEST_SKIP() << "no iris data";
        const EncodeOut out = Encode(*image);
        ASSERT_EQ(out.nResult, IRIS_TEMPLATE_LENGTH) << pszFile;
        templates.push_back(out.templ);
    }
    // Same-eye score must exceed 0.65 and beat each cross-eye score by at least 0.1.
    const float fGenuine = Score(templates[0], templates[1]);
    EXPECT_GT(fGenuine, 0.65f);
    EXPECT_GT(fGenuine, Score(templates[0], templates[2]) + 0.1f);
    EXPECT_GT(fGenuine, Score(templates[1], templates[2]) + 0.1f);
}
