// The pieces under the exports: scaling, fitting, and every decoder fed with
// damaged files of other writers.
#include <gtest/gtest.h>

#include <random>

#include "BmpImage.h"
#include "ImageFile.h"
#include "ImgKit.h"
#include "Jpeg2000Codec.h"
#include "Resample.h"
#include "TestImages.h"

namespace fs = std::filesystem;
using namespace imgtest;

namespace {
RgbImage Uniform(int nWidth, int nHeight, BYTE b, BYTE g, BYTE r)
{
    RgbImage image = MakePicture(nWidth, nHeight);
    for (size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i] = b, image.pixels[i + 1] = g, image.pixels[i + 2] = r;
    return image;
}

RgbImage Row(std::initializer_list<BYTE> greys)
{
    RgbImage image;
    image.nWidth = int(greys.size());
    image.nHeight = 1;
    for (BYTE v : greys) image.pixels.insert(image.pixels.end(), {v, v, v});
    return image;
}

std::vector<BYTE> Greys(const RgbImage& image)
{
    std::vector<BYTE> greys;
    for (size_t i = 0; i < image.pixels.size(); i += 3) greys.push_back(image.pixels[i]);
    return greys;
}

fs::path ScratchFolder()
{
    const fs::path folder = fs::temp_directory_path() / ("imgkit-codecs-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}
}

TEST(Resample, EachPixelIsTheAverageOfTheAreaItCovers)
{
    // Halving averages pairs; 3 -> 2 takes one and a half source pixels each;
    // doubling repeats; rounding is to the nearest.
    EXPECT_EQ(Greys(*Resample(Row({0, 100, 200, 201}), 2, 1)), (std::vector<BYTE>{50, 201}));
    EXPECT_EQ(Greys(*Resample(Row({0, 90, 180}), 2, 1)), (std::vector<BYTE>{30, 150}));
    EXPECT_EQ(Greys(*Resample(Row({10, 20}), 4, 1)), (std::vector<BYTE>{10, 10, 20, 20}));
    EXPECT_EQ(Greys(*Resample(Row({0, 255}), 3, 1)), (std::vector<BYTE>{0, 128, 255}));

    // Weights that do not add up show as a colour drift on a flat picture.
    for (auto [w, h, cx, cy] : {std::array{7, 5, 3, 2}, {5, 3, 11, 7}, {640, 480, 97, 73}, {1, 1, 5, 9}}) {
        const Result<RgbImage> scaled = Resample(Uniform(w, h, 17, 130, 251), cx, cy);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(*scaled->pixels.begin(), 17);
        EXPECT_EQ(Uniform(cx, cy, 17, 130, 251).pixels, scaled->pixels) << w << "x" << h << " -> " << cx << "x" << cy;
    }
}

TEST(Resample, FitKeepsTheAspectRatioAndCentres)
{
    const struct {
        int nImageWidth, nImageHeight, nLeft, nTop, nWidth, nHeight;
        FitBox expected;
    } cases[] = {
        {500, 500, 10, 20, 246, 200, {33, 20, 200, 200}},   // square into a wide area
        {640, 480, 0, 0, 236, 300, {0, 61, 236, 177}},      // landscape into a tall area
        {100, 50, 0, 0, 400, 400, {0, 100, 400, 200}},      // enlarged
        {3, 1000, 0, 0, 100, 10, {49, 0, 1, 10}},           // never thinner than a pixel; odd space: more right
        {640, 480, 0, 0, 0, 100, {0, 0, 0, 0}},             // empty area
    };
    for (const auto& c : cases) {
        const FitBox box = FitInto(c.nImageWidth, c.nImageHeight, c.nLeft, c.nTop, c.nWidth, c.nHeight);
        EXPECT_EQ(std::tie(box.x, box.y, box.cx, box.cy),
                  std::tie(c.expected.x, c.expected.y, c.expected.cx, c.expected.cy))
            << c.nImageWidth << "x" << c.nImageHeight << " in " << c.nWidth << "x" << c.nHeight;
    }
}

TEST(Decoders, ReadTheFilesOfOtherWriters)
{
    if (!HasTool("convert") || !HasTool("opj_compress")) GTEST_SKIP() << "ImageMagick or OpenJPEG tools missing";
    const fs::path folder = ScratchFolder();
    const RgbImage picture = MakePicture(37, 23);
    WritePnm(folder / "in.ppm", picture);
    const struct {
        const char* pszName;
        std::string command;
        int nTolerance;
    } cases[] = {
        {"8bit.bmp", "convert " + Quote(folder / "in.ppm") + " -colors 256 -type Palette -compress None BMP3:", 40},
        {"24bit.bmp", "convert " + Quote(folder / "in.ppm") + " BMP3:", 0},
        {"32bit.bmp", "convert " + Quote(folder / "in.ppm") + " -alpha on -define bmp:format=bmp4 BMP:", 0},
        {"rgb.png", "convert " + Quote(folder / "in.ppm") + " PNG24:", 0},
        {"grey16.png", "convert " + Quote(folder / "in.ppm") + " -colorspace Gray -depth 16 PNG:", 255},
        {"lossless.jp2", "opj_compress -n 4 -i " + Quote(folder / "in.ppm") + " -o ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(RunTool(c.command + Quote(folder / c.pszName)), 0);
        Result<RgbImage> image = DecodeAnyImage(ReadBytes(folder / c.pszName));
        ASSERT_TRUE(image) << image.Error();
        EXPECT_EQ(image->nWidth, picture.nWidth);
        EXPECT_EQ(image->nHeight, picture.nHeight);
        EXPECT_LE(Compare(*image, picture).nMax, c.nTolerance);
    }
    fs::remove_all(folder);
}

TEST(Decoders, SurviveCutAndScrambledFiles)
{
    if (!HasTool("convert") || !HasTool("opj_compress")) GTEST_SKIP() << "ImageMagick or OpenJPEG tools missing";
    const fs::path folder = ScratchFolder();
    WritePnm(folder / "in.ppm", MakePicture(48, 40));
    ASSERT_EQ(RunTool("convert " + Quote(folder / "in.ppm") + " " + Quote(folder / "a.jpg")), 0);
    ASSERT_EQ(RunTool("convert " + Quote(folder / "in.ppm") + " -interlace JPEG " + Quote(folder / "p.jpg")), 0);
    ASSERT_EQ(RunTool("convert " + Quote(folder / "in.ppm") + " " + Quote(folder / "a.png")), 0);
    ASSERT_EQ(RunTool("convert " + Quote(folder / "in.ppm") + " BMP3:" + Quote(folder / "a.bmp")), 0);
    ASSERT_EQ(RunTool("opj_compress -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "a.jp2") + " -r 8"), 0);
    ASSERT_EQ(RunTool("opj_compress -i " + Quote(folder / "in.ppm") + " -o " + Quote(folder / "a.j2k") + " -r 8"), 0);

    std::mt19937 random(20240601);
    for (const char* pszName : {"a.jpg", "p.jpg", "a.png", "a.bmp", "a.jp2", "a.j2k"}) {
        SCOPED_TRACE(pszName);
        const std::vector<BYTE> good = ReadBytes(folder / pszName);
        ASSERT_TRUE(DecodeAnyImage(good));
        // A cut file is an error, wherever the cut falls, unless only
        // trailing bytes without pixels are gone: never made-up pixels.
        const std::vector<BYTE> pixels = DecodeAnyImage(good)->pixels;
        for (size_t cbKept : {good.size() / 10, good.size() / 2, good.size() - good.size() / 10, good.size() - 1}) {
            const Result<RgbImage> image = DecodeAnyImage(std::vector<BYTE>(good.begin(), good.begin() + ptrdiff_t(cbKept)));
            EXPECT_TRUE(!image || image->pixels == pixels) << "kept " << cbKept << " of " << good.size();
        }
        // Scrambled bytes may decode to noise or fail, but must not crash
        // (the sanitizer build watches every access).
        for (int nRound = 0; nRound < 150; ++nRound) {
            std::vector<BYTE> bad = good;
            const int nChanges = 1 + int(random() % 8);
            for (int i = 0; i < nChanges; ++i) bad[random() % bad.size()] = BYTE(random());
            (void)DecodeAnyImage(bad);
        }
    }
    fs::remove_all(folder);
}

namespace {
void PutBE(std::vector<BYTE>& bytes, uint32_t n, int cb)
{
    for (int i = cb - 1; i >= 0; --i) bytes.push_back(BYTE(n >> (8 * i)));
}

// A codestream of a SOC, a SIZ for three 8-bit components and an EOC: a
// header that makes a decoder set up its tiles, with no tile after it.
std::vector<BYTE> HeaderOnlyCodestream(uint32_t nWidth, uint32_t nHeight, uint32_t nTileWidth, uint32_t nTileHeight)
{
    std::vector<BYTE> bytes = {0xFF, 0x4F, 0xFF, 0x51};
    PutBE(bytes, 38 + 3 * 3, 2);  // Lsiz
    PutBE(bytes, 0, 2);           // Rsiz
    for (uint32_t n : {nWidth, nHeight, 0u, 0u, nTileWidth, nTileHeight, 0u, 0u}) PutBE(bytes, n, 4);
    PutBE(bytes, 3, 2);
    for (int i = 0; i < 3; ++i) bytes.insert(bytes.end(), {0x07, 0x01, 0x01});
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

std::vector<BYTE> InJp2File(const std::vector<BYTE>& codestream)
{
    std::vector<BYTE> file = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    PutBE(file, 20, 4);
    file.insert(file.end(), {'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    PutBE(file, uint32_t(8 + codestream.size()), 4);
    file.insert(file.end(), {'j', 'p', '2', 'c'});
    file.insert(file.end(), codestream.begin(), codestream.end());
    return file;
}
}

// The decoder sets up every tile while it reads the header, before the
// picture's size can be checked: a picture within the limits cut into tiny
// tiles, or one far too wide, is refused from its header, in a codestream
// or in a JP2 file, before the decoder is asked for hundreds of megabytes.
TEST(Decoders, RefuseJpeg2000HeadersThatWouldExhaustMemory)
{
    const struct {
        const char* pszName;
        std::vector<BYTE> codestream;
    } cases[] = {
        {"2048 x 2048 in 16 x 16 tiles", HeaderOnlyCodestream(2048, 2048, 16, 16)},
        {"589836 x 9 in 12 x 9 tiles", HeaderOnlyCodestream(589836, 9, 12, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        for (const std::vector<BYTE>& data : {c.codestream, InJp2File(c.codestream)}) {
            const Result<RgbImage> image = DecodeJpeg2000(data);
            ASSERT_FALSE(image);
            EXPECT_EQ(image.Error(), IMG_ERR_TOO_LARGE);
        }
    }
    // The same header in one tile per 256 x 256 is read, and then found to
    // have no tile data.
    const Result<RgbImage> image = DecodeJpeg2000(HeaderOnlyCodestream(2048, 2048, 256, 256));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.Error(), IMG_ERR_FORMAT);
}
