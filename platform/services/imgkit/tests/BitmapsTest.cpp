// BMP images: the header put in front of camera frames and the JPEG files
// decoded into BMP images, read back by ImageMagick.
#include <gtest/gtest.h>

#include <cstring>

#include "ImgKit.h"
#include "TestImages.h"
#include "core/ByteReader.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using namespace imgtest;

namespace {
// Fixture for the BMP tests: each test runs against the terminal's host folders and needs
// ImageMagick's convert and identify.
class BitmapsTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // Without ImageMagick there is no independent reader, so the test is skipped rather than
        // failed.
        if (!HasTool("convert") || !HasTool("identify")) GTEST_SKIP() << "ImageMagick missing";
        // Temp must exist before any test writes its scratch files there.
        fs::create_directories(Host("Temp"));
    }

    // Pixels of an image file as ImageMagick reads them: rows top first, RGB.
    std::vector<BYTE> MagickRgb(const fs::path& path)
    {
        // The raw dump sits with the other scratch files, named after its input, so dumps of
        // different files do not overwrite each other.
        const fs::path raw = Host("Temp") / (path.filename().string() + ".rgb");
        // The rgb: prefix makes convert write bare 8-bit samples with no header, so the bytes
        // compare directly with a vector of expected pixels.
        EXPECT_EQ(RunTool("convert " + Quote(path) + " -depth 8 rgb:" + Quote(raw)), 0);
        return ReadBytes(raw);
    }
};

// A camera frame: bottom row first, blue-green-red, no padding. Every byte
// differs from its neighbours, so a swapped channel or row shows.
std::vector<BYTE> MakeFrame(int nWidth, int nHeight)
{
    std::vector<BYTE> frame(size_t(nWidth) * size_t(nHeight) * 3);
    // Byte i is (i * 7 + 3) mod 256, so the first pixel is 3, 10, 17 in blue, green, red order.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = BYTE(i * 7 + 3);
    return frame;
}

// The same frame as top-first RGB rows.
std::vector<BYTE> FrameAsTopDownRgb(const std::vector<BYTE>& frame, int nWidth, int nHeight)
{
    std::vector<BYTE> rgb;
    // The frame stores the bottom row first, so walking y downwards yields the top row first.
    for (int y = nHeight - 1; y >= 0; --y)
        for (int x = 0; x < nWidth; ++x) {
            const BYTE* p = &frame[(size_t(y) * size_t(nWidth) + size_t(x)) * 3];
            // The frame's blue-green-red triple is reversed into red-green-blue.
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}
}

TEST_F(BitmapsTest, HeaderedFramesOpenInImageMagickWithTheirPixels)
{
    // Widths giving every amount of row padding; 8 is what the cameras use.
    for (int nWidth : {8, 5, 6, 7}) {
        SCOPED_TRACE(nWidth);
        const int nHeight = 3;
        const std::vector<BYTE> frame = MakeFrame(nWidth, nHeight);
        // Rows are padded to a multiple of four bytes. Widths 8, 5, 6 and 7 give 24, 15, 18 and 21
        // bytes of pixels and strides of 24, 16, 20 and 24, so 0, 1, 2 and 3 bytes of padding.
        const size_t cbStride = (size_t(nWidth) * 3 + 3) / 4 * 4;
        // 54 is the 14-byte file header plus the 40-byte info header.
        const size_t cbImage = 54 + cbStride * nHeight;
        // The destination starts filled with 0xA5 so any byte the call fails to write stands out.
        std::vector<BYTE> bmp(cbImage, 0xA5);
        ASSERT_EQ(IMG_AddBmpHeaderToRGB24(bmp.data(), int(bmp.size()), frame.data(), int(frame.size()), nWidth,
                                          nHeight),
                  IMG_OK);
        CByteReader header(bmp);
        // The two-byte BMP signature, read little-endian.
        EXPECT_EQ(header.ReadU16LE(), 0x4D42);
        // The file size field must cover the whole image, header included.
        EXPECT_EQ(header.ReadU32LE(), cbImage);
        // Skips the four reserved bytes.
        header.Skip(4);
        // The pixel data starts right after the 54 header bytes.
        EXPECT_EQ(header.ReadU32LE(), 54u);
        EXPECT_EQ(header.ReadU32LE(), 40u);
        EXPECT_EQ(header.ReadI32LE(), nWidth);
        EXPECT_EQ(header.ReadI32LE(), nHeight);  // positive: bottom row first, as the frame
        // Skips the plane count to reach the bits per pixel.
        header.Skip(2);
        EXPECT_EQ(header.ReadU16LE(), 24);
        for (size_t y = 0; y < size_t(nHeight); ++y)  // padding is zero, not left-over bytes
            for (size_t i = size_t(nWidth) * 3; i < cbStride; ++i) EXPECT_EQ(bmp[54 + y * cbStride + i], 0);

        const fs::path file = Host("Temp") / ("frame" + std::to_string(nWidth) + ".bmp");
        WriteBytes(file, bmp);
        EXPECT_EQ(Capture("identify -format '%w %h %m' " + Quote(file)),
                  std::to_string(nWidth) + " " + std::to_string(nHeight) + " BMP3");  // BMP with the 40-byte header
        EXPECT_EQ(MagickRgb(file), FrameAsTopDownRgb(frame, nWidth, nHeight));
    }
    // A frame size the cameras really deliver: header plus frame size exactly.
    const std::vector<BYTE> frame = MakeFrame(640, 480);
    // At 640 × 3 = 1920 bytes, each row is already a multiple of four, so there is no padding and
    // frame size plus 54 is exactly enough.
    std::vector<BYTE> bmp(frame.size() + 54);
    EXPECT_EQ(IMG_AddBmpHeaderToRGB24(bmp.data(), int(bmp.size()), frame.data(), int(frame.size()), 640, 480),
              IMG_OK);
}

TEST_F(BitmapsTest, HeaderRefusesShortBuffersAndBadArgumentsWithoutWriting)
{
    const std::vector<BYTE> frame = MakeFrame(5, 4);
    // Width 5 needs 15 bytes per row, padded to 16. Four rows plus the header make 118 bytes.
    const int cbNeeded = 54 + 16 * 4;
    // Eight spare bytes past the needed size, all 0xA5, so even a write beyond cbDest would be
    // caught.
    std::vector<BYTE> dest(size_t(cbNeeded) + 8, 0xA5);
    const struct {
        const char* pszName;
        void* pDest;
        int cbDest;
        const void* pFrame;
        int cbFrame, nWidth, nHeight, nExpected;
    } cases[] = {
        {"destination one byte short", dest.data(), cbNeeded - 1, frame.data(), 60, 5, 4, IMG_ERR_BUFFER},
        {"frame one byte short", dest.data(), cbNeeded, frame.data(), 59, 5, 4, IMG_ERR_BUFFER},
        {"frame size + 54 with padded rows", dest.data(), 60 + 54, frame.data(), 60, 5, 4, IMG_ERR_BUFFER},
        {"no destination", nullptr, cbNeeded, frame.data(), 60, 5, 4, IMG_ERR_ARGUMENT},
        {"no frame", dest.data(), cbNeeded, nullptr, 60, 5, 4, IMG_ERR_ARGUMENT},
        {"zero width", dest.data(), cbNeeded, frame.data(), 60, 0, 4, IMG_ERR_ARGUMENT},
        {"negative height", dest.data(), cbNeeded, frame.data(), 60, 5, -4, IMG_ERR_ARGUMENT},
        {"negative size", dest.data(), -1, frame.data(), 60, 5, 4, IMG_ERR_ARGUMENT},
        {"width beyond any camera", dest.data(), cbNeeded, frame.data(), 60, 100000, 4, IMG_ERR_TOO_LARGE},
        {"frame inside the destination", dest.data(), cbNeeded, dest.data() + 54, 60, 5, 4, IMG_ERR_ARGUMENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(IMG_AddBmpHeaderToRGB24(c.pDest, c.cbDest, c.pFrame, c.cbFrame, c.nWidth, c.nHeight), c.nExpected);
        // After each refused call every byte of dest must still be 0xA5, so nothing may be written
        // on failure.
        EXPECT_EQ(std::count(dest.begin(), dest.end(), 0xA5), std::ptrdiff_t(dest.size()));
    }
}

TEST_F(BitmapsTest, JpegFilesLoadAsBmpImagesThatMatchImageMagick)
{
    const struct {
        const char* pszName;
        int nWidth, nHeight;
        const char* pszOptions;
    } cases[] = {
        {"colour.jpg", 33, 17, "-quality 90"},
        {"grey.jpg", 20, 30, "-colorspace Gray"},
        {"progressive.jpg", 64, 48, "-interlace JPEG -sampling-factor 2x2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const fs::path ppm = Host("Temp") / (std::string(c.pszName) + ".ppm");
        WritePnm(ppm, MakePicture(c.nWidth, c.nHeight));
        const fs::path jpg = Host("Temp") / c.pszName;
        ASSERT_EQ(RunTool("convert " + Quote(ppm) + " " + c.pszOptions + " " + Quote(jpg)), 0);

        // A non-null dummy pointer, never dereferenced, shows whether the call really sets the
        // output.
        BYTE* pImage = reinterpret_cast<BYTE*>(0x1);
        int nWidth = 0, nHeight = 0, cbImage = 0;
        // The terminal path /Temp/name is the file written under Host("Temp"). The ASCII name is
        // widened byte by byte.
        const std::wstring path = L"/Temp/" + std::wstring(c.pszName, c.pszName + std::strlen(c.pszName));
        ASSERT_EQ(IMG_LoadFileJpegToBmpData(path.c_str(), &pImage, &nWidth, &nHeight, &cbImage), IMG_OK);
        ASSERT_NE(pImage, nullptr);
        EXPECT_EQ(nWidth, c.nWidth);
        EXPECT_EQ(nHeight, c.nHeight);
        // For colour.jpg, 33 × 3 = 99 bytes are padded to 100. Times 17 rows plus 54 gives 1754
        // bytes.
        EXPECT_EQ(size_t(cbImage), 54 + (size_t(c.nWidth) * 3 + 3) / 4 * 4 * size_t(c.nHeight));

        // The BMP image as a file: ImageMagick must read it and see the
        // pixels it decodes from the JPEG itself.
        const fs::path bmp = Host("Temp") / (std::string(c.pszName) + ".bmp");
        WriteBytes(bmp, std::vector<BYTE>(pImage, pImage + cbImage));
        EXPECT_EQ(Capture("identify -format '%w %h' " + Quote(bmp)),
                  std::to_string(c.nWidth) + " " + std::to_string(c.nHeight));
        const std::vector<BYTE> expected = MagickRgb(jpg);
        const std::vector<BYTE> actual = MagickRgb(bmp);
        ASSERT_EQ(actual.size(), expected.size());
        int nMax = 0;
        // This is the largest per-channel difference over all pixels. Up to 2 is allowed for
        // rounding between two JPEG decoders.
        for (size_t i = 0; i < actual.size(); ++i) nMax = std::max(nMax, std::abs(int(actual[i]) - int(expected[i])));
        EXPECT_LE(nMax, 2);
        // The caller owns the returned buffer and releases it with delete[].
        delete[] pImage;
    }
}

TEST_F(BitmapsTest, JpegLoadFailuresGiveNoImage)
{
    const fs::path ppm = Host("Temp/p.ppm");
    WritePnm(ppm, MakePicture(40, 30));
    ASSERT_EQ(RunTool("convert " + Quote(ppm) + " " + Quote(Host("Temp/good.jpg"))), 0);
    ASSERT_EQ(RunTool("convert " + Quote(ppm) + " " + Quote(Host("Temp/picture.png"))), 0);
    const std::vector<BYTE> good = ReadBytes(Host("Temp/good.jpg"));
    // Keeps the first two thirds of a valid JPEG, so the scan data ends early.
    WriteBytes(Host("Temp/cut.jpg"), {good.begin(), good.begin() + ptrdiff_t(good.size() * 2 / 3)});
    // Only the first 200 bytes: markers with no complete image behind them.
    WriteBytes(Host("Temp/header-only.jpg"), {good.begin(), good.begin() + 200});
    WriteBytes(Host("Temp/text.jpg"), {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    std::vector<BYTE> wide = good;  // SOF0's width set to 60000
    // After the FF C0 marker come a two-byte length, one precision byte and a two-byte height, so
    // the width sits big-endian at i + 7 and i + 8.
    for (size_t i = 0; i + 8 < wide.size(); ++i)
        if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
            wide[i + 7] = 0xEA, wide[i + 8] = 0x60;
            break;
        }
    WriteBytes(Host("Temp/wide.jpg"), wide);

    const struct {
        const wchar_t* pszPath;
        int nExpected;
    } cases[] = {
        {L"/Temp/missing.jpg", IMG_ERR_FILE},          {L"/Temp/cut.jpg", IMG_ERR_FORMAT},
        {L"/Temp/header-only.jpg", IMG_ERR_FORMAT},    {L"/Temp/text.jpg", IMG_ERR_FORMAT},
        {L"/Temp/picture.png", IMG_ERR_FORMAT},        {L"/Temp/wide.jpg", IMG_ERR_TOO_LARGE},
        {L"/Temp", IMG_ERR_FILE},                      {L"../outside.jpg", IMG_ERR_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.pszPath)));
        // The two sentinels show what a failed call leaves. The image pointer must be reset to
        // null, while the width must stay untouched.
        BYTE* pImage = reinterpret_cast<BYTE*>(0x1);
        int nWidth = -7;
        // Height and size are passed as null. The expected codes show those outputs may be
        // omitted.
        EXPECT_EQ(IMG_LoadFileJpegToBmpData(c.pszPath, &pImage, &nWidth, nullptr, nullptr), c.nExpected);
        EXPECT_EQ(pImage, nullptr);
        EXPECT_EQ(nWidth, -7);
    }
    BYTE* pImage = reinterpret_cast<BYTE*>(0x1);
    // With no path, the image pointer is still cleared.
    EXPECT_EQ(IMG_LoadFileJpegToBmpData(nullptr, &pImage, nullptr, nullptr, nullptr), IMG_ERR_ARGUMENT);
    EXPECT_EQ(pImage, nullptr);
    // Without an image pointer the call is refused, even for a readable JPEG.
    EXPECT_EQ(IMG_LoadFileJpegToBmpData(L"/Temp/good.jpg", nullptr, nullptr, nullptr, nullptr), IMG_ERR_ARGUMENT);
}
