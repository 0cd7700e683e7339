#include <gtest/gtest.h>

#include <vector>

#include "FaceStages.h"

namespace {
// A full frame with every red, green and blue sample at its own level.
std::vector<BYTE> Bayer(BYTE red, BYTE green, BYTE blue)
{
    std::vector<BYTE> frame(FACE_FRAME_BYTES);
    for (int r = 0; r < FACE_HEIGHT; ++r)
        for (int c = 0; c < FACE_WIDTH; ++c)
            frame[size_t(r) * FACE_WIDTH + size_t(c)] = r % 2 == 0 && c % 2 == 0 ? red : r % 2 && c % 2 ? blue : green;
    return frame;
}

// A frame whose sample at (r, c) tells where it came from.
std::vector<BYTE> Coded()
{
    std::vector<BYTE> frame(FACE_FRAME_BYTES);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = BYTE((i / FACE_WIDTH) * 31 + (i % FACE_WIDTH) * 7);
    return frame;
}

unsigned Word(const std::vector<BYTE>& preview, int nWidth, int y, int x)
{
    const size_t i = (size_t(y) * size_t(nWidth) + size_t(x)) * 2;
    return unsigned(preview[i]) | unsigned(preview[i + 1]) << 8;
}

constexpr unsigned RGB565(int r, int g, int b) { return unsigned((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }
}

TEST(FaceStages, DemosaicTurnsEachCellIntoTwoPixelsMirrored)
{
    // R0 G0 R1 G1 / G2 B0 G3 B1
    const BYTE raw[8] = {10, 20, 11, 21, 30, 40, 31, 41};
    BYTE out[24] = {};
    DemosaicFace(raw, 4, 2, out);
    const BYTE expected[24] = {41, 31, 11, 41, 31, 11, 40, 30, 10, 40, 30, 10,   // upper row: blue, green below, red
                               41, 21, 11, 41, 21, 11, 40, 20, 10, 40, 20, 10};  // lower row: green beside
    EXPECT_EQ(std::vector<BYTE>(out, out + 24), std::vector<BYTE>(expected, expected + 24));
}

TEST(FaceStages, ImageCodeConversion)
{
    auto frame = Coded();
    std::vector<BYTE> out(5760000, 0xA5);
    // No format byte, too large a resolution, a short buffer: 87 and nothing written.
    for (unsigned uCode : {0x001u, 0x106u, 0x305u, 0x100u}) {
        EXPECT_EQ(ConvertFaceImage(frame, out.data(), out.size(), uCode), 87) << std::hex << uCode;
    }
    EXPECT_EQ(ConvertFaceImage(frame, out.data(), 307199, 0x102), 87);
    EXPECT_EQ(out[0], 0xA5);

    // 640 x 480 from the centred 1280 x 960 window, every second cell.
    ASSERT_EQ(ConvertFaceImage(frame, out.data(), 307200, 0x102), 0);
    auto at = [&](int r, int c) { return frame[size_t(r) * FACE_WIDTH + size_t(c)]; };
    EXPECT_EQ(out[0], at(120, 160));
    EXPECT_EQ(out[1], at(120, 161));
    EXPECT_EQ(out[2], at(120, 164));
    EXPECT_EQ(out[640 + 1], at(121, 161));
    EXPECT_EQ(out[size_t(2) * 640], at(124, 160));

    ASSERT_EQ(ConvertFaceImage(frame, out.data(), out.size(), 0x105), 0);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 1920000), frame);

    // Three bytes a pixel: the last two rows repeat the third-last.
    frame = Coded();
    ASSERT_EQ(ConvertFaceImage(frame, out.data(), out.size(), 0x205), 0);
    const size_t cbRow = 1600 * 3;
    EXPECT_TRUE(std::equal(out.begin() + long(1197 * cbRow), out.begin() + long(1198 * cbRow), out.begin() + long(1199 * cbRow)));
    EXPECT_EQ(out[0], at(1, 1599));  // blue of the rightmost cell comes first
}

TEST(FaceStages, FullFrameExposureSteps)
{
    const struct {
        BYTE level;
        int nExposure, nGain;
        bool bWrite;
        int nNewExposure, nNewGain;
        bool bDark;
    } cases[] = {
        {130, 128, 16, false, 0, 0, false},   // in range: nothing written
        {50, 128, 16, true, 178, 16, true},   // d = 70: 50 more, and dark
        {110, 128, 16, true, 133, 16, false}, // d = 10: five more
        {10, 200, 0, true, 255, 15, true},    // past 255: the gain comes up from 0 to 15
        {250, 128, 0, true, 118, 0, false},   // far too bright at gain 0: exposure down by 10
        {200, 60, 20, true, 100, 15, false},  // too bright with gain: gain down 5, exposure at least 100
        {250, 60, 130, true, 100, 96, false},
    };
    for (const auto& c : cases) {
        const auto frame = std::vector<BYTE>(FACE_FRAME_BYTES, c.level);
        const ExposureStep step = FullFrameExposure(frame, c.nExposure, c.nGain, false);
        EXPECT_EQ(step.bWrite, c.bWrite) << int(c.level);
        if (!c.bWrite) continue;
        EXPECT_EQ(step.nExposure, c.nNewExposure) << int(c.level);
        EXPECT_EQ(step.nGain, c.nNewGain) << int(c.level);
        EXPECT_EQ(step.bDark, c.bDark) << int(c.level);
    }
}

TEST(FaceStages, BarcodeExposureSteps)
{
    const struct {
        BYTE level;
        int nExposure;
        bool bWrite;
        int nNew;
    } cases[] = {{170, 128, false, 0}, {100, 128, true, 158}, {0, 200, true, 255}, {250, 128, true, 113}, {220, 90, true, 83}};
    for (const auto& c : cases) {
        const std::vector<BYTE> strip(1600 * 400, c.level);
        const ExposureStep step = BarcodeExposure(strip, c.nExposure);
        EXPECT_EQ(step.bWrite, c.bWrite) << int(c.level);
        if (c.bWrite) {
            EXPECT_EQ(step.nExposure, c.nNew) << int(c.level);
        }
    }
}

TEST(FaceStages, PreviewsWithTheirGuides)
{
    const auto frame = Bayer(200, 100, 48);
    std::vector<BYTE> full(184 * 138 * 2);
    DrawFacePreview(FaceMode::Full, frame, full, true);
    EXPECT_EQ(Word(full, 184, 0, 0), RGB565(200, 100, 48));
    EXPECT_EQ(Word(full, 184, 58, 90), 0x07E0u);
    EXPECT_EQ(Word(full, 184, 70, 75), 0x07E0u);
    EXPECT_EQ(Word(full, 184, 70, 90), RGB565(200, 100, 48));

    std::vector<BYTE> strip(240 * 200 * 2);
    DrawFacePreview(FaceMode::Barcode, Bayer(10, 20, 30), strip, false);  // the lines are always there
    EXPECT_EQ(Word(strip, 240, 70, 5), 0xF800u);
    EXPECT_EQ(Word(strip, 240, 130, 239), 0xF800u);
    EXPECT_EQ(Word(strip, 240, 5, 5), RGB565(10, 20, 30));

    // The passport strip takes the samples as they lie: its "red" is the
    // sample at an even row and odd column.
    std::vector<BYTE> page(400 * 150 * 2);
    DrawFacePreview(FaceMode::Passport, frame, page, false);
    EXPECT_EQ(Word(page, 400, 0, 0), RGB565(100, 48, 100));
    EXPECT_EQ(Word(page, 400, 1, 0), RGB565(100, 200, 100));
    EXPECT_EQ(Word(page, 400, 39, 10), 0xF800u);
    EXPECT_EQ(Word(page, 400, 60, 389), 0xF800u);
    EXPECT_EQ(Word(page, 400, 39, 9), RGB565(100, 200, 100));
}
