// The write routines and the bit-image bands, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "PrinterCommands.h"
#include "RecordingPort.h"
#include "ui/UiTesting.h"
#include "ui/testing/UiFixture.h"

namespace {
// The lengths are given because ESC 3 0 holds a zero byte that would end a plain C string.
const std::string ESC_AT("\x1B\x40", 2);
const std::string ESC_3_0("\x1B\x33\x00", 3);
const std::string ESC_2("\x1B\x32", 2);

// A white picture of w x h, top-down, rows padded to four bytes.
struct CPicture {
    int w, h;
    size_t cbStride;
    std::vector<BYTE> pixels;
    // The stride is the row's bytes rounded up to four: 3 pixels make 9 bytes padded to 12, and
    // 600 pixels make 1800, already a multiple of four.
    CPicture(int nWidth, int nHeight)
        : w(nWidth), h(nHeight), cbStride((size_t(nWidth) * 3 + 3) / 4 * 4), pixels(cbStride * size_t(nHeight), 255)
    {
    }
    void Set(int x, int y, BYTE b, BYTE g, BYTE r)
    {
        // Each pixel is three bytes starting at x * 3, in the order the encoder reads them.
        BYTE* p = &pixels[cbStride * size_t(y) + size_t(x) * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    // The RasterImage only views pixels, so the CPicture must outlive it.
    RasterImage Image() const { return RasterImage{w, h, cbStride, pixels}; }
};

std::string Str(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }
}

TEST(PrinterRoutines, EachRoutineWritesItsBytes)
{
    // Each routine must make exactly one write of these bytes, and the name labels a failing case.
    const struct {
        const char* pszName;
        void (*pfnSend)(CPrinterPort&);
        std::string expected;
    } cases[] = {
        {"wake-up", [](CPrinterPort& p) { PrinterWakeUp(p); }, std::string(9, '\0')},
        {"CR", [](CPrinterPort& p) { PrinterSendCR(p); }, "\r"},
        {"spacing", [](CPrinterPort& p) { PrinterSetLineSpacing(p, 0x30); }, "\x1B\x33\x30"},
        {"line", [](CPrinterPort& p) { PrinterSendLine(p, L"DATE: 2009-01-01 0:0:0"); }, "DATE: 2009-01-01 0:0:0\r"},
        {"empty line", [](CPrinterPort& p) { PrinterSendLine(p, L""); }, "\r"},
    };
    for (const auto& c : cases) {
        CRecordingPort port;
        c.pfnSend(port);
        EXPECT_EQ(port.Events(), std::vector<std::string>{W(c.expected)}) << c.pszName;
    }
}

TEST(PrinterRaster, BandsCarryPositionWidthAndColumns)
{
    CPicture picture(3, 8);
    picture.Set(0, 0, 0, 0, 0);        // top row of column 0
    picture.Set(1, 7, 255, 255, 254);  // bottom row of column 1: not quite white
    picture.Set(2, 3, 255, 255, 255);  // pure white never prints
    // Position 0x0180 goes out low byte first. The columns are 0x80 for the black top row, 0x01
    // for the near-white bottom row, and 0 for the white column.
    const std::vector<BYTE> band = EncodeRasterBand(picture.Image(), 0, 0x0180);
    EXPECT_EQ(Str(band), std::string("\x1B\x24\x80\x01\x1B\x2A\x01\x03\x00\x80\x01\x00\x0D", 13));
    // With 8 rows the picture holds only band 0, so band 1 is empty.
    EXPECT_TRUE(EncodeRasterBand(picture.Image(), 1, 0).empty());
}

TEST(PrinterRaster, WideAndShortPicturesAreCutAndPadded)
{
    // 600 dots wide prints its first 576; 17 rows give three bands, the
    // third of one row.
    CPicture picture(600, 17);
    for (int y = 0; y < 17; ++y) picture.Set(575, y, 0, 0, 0);
    for (int y = 0; y < 17; ++y) picture.Set(599, y, 0, 0, 0);
    const RasterImage image = picture.Image();
    for (int b = 0; b < 3; ++b) {
        const std::vector<BYTE> band = EncodeRasterBand(image, b, 1);
        // Each band is 586 bytes: 576 printed columns plus 10 bytes of framing, the short third
        // band included.
        ASSERT_EQ(band.size(), 586u) << b;
        EXPECT_EQ(band[7], 0x40) << b;   // 576 = 0x0240
        EXPECT_EQ(band[8], 0x02) << b;
        // Column 575, the last printed, is black in every row. That gives 0xFF in the full bands
        // and only the top bit, 0x80, in the one-row band, while column 599 is past the cut and
        // never appears.
        EXPECT_EQ(band[9 + 575], b < 2 ? 0xFF : 0x80) << b;
        EXPECT_EQ(band.back(), 0x0D);
    }
    // (17 - 1) / 8 = 2 is the last band index.
    EXPECT_TRUE(EncodeRasterBand(image, 3, 1).empty());

    // Pixels that do not cover the stated size give no band at all.
    RasterImage truncated = image;
    // Being one byte short of the last row's colour bytes fails the size check for every band.
    truncated.pixels = truncated.pixels.first(truncated.pixels.size() - 1);
    EXPECT_TRUE(EncodeRasterBand(truncated, 2, 1).empty());
}

TEST(PrinterRaster, BandsGoOutInBlocksOfTheProgramsSize)
{
    const struct {
        int w, h;
        size_t cbBlock;
        std::vector<size_t> writes;
    } cases[] = {
        // 235 bands of 570 bytes: 52 a block.
        {560, 1875, 30000, {29640, 29640, 29640, 29640, 27 * 570, 2}},
        // 30 bands of 250 bytes: 12, 12 and 6.
        {240, 240, 3000, {3000, 3000, 1500, 2}},
    };
    for (const auto& c : cases) {
        CPicture picture(c.w, c.h);
        CRecordingPort port;
        // The last write in each expected list is the 2-byte ESC 2.
        PrinterPrintRaster(port, 128, picture.Image(), PrinterBitmapStyle{c.cbBlock, true});
        EXPECT_EQ(port.WriteSizes(), c.writes) << c.w;
        EXPECT_EQ(port.Events().back(), W(ESC_2));
    }
}

TEST(PrinterRaster, AFailedWriteEndsTheBandsOnlyWhereTheProgramSaysSo)
{
    CPicture picture(240, 240);
    // With stopping on, the first 3000-byte block fails and ends the bands. With it off, all three
    // blocks are still sent.
    for (const bool bStop : {true, false}) {
        CRecordingPort port;
        port.m_bWritesFail = true;
        PrinterPrintRaster(port, 128, picture.Image(), PrinterBitmapStyle{3000, bStop});
        // ESC 2 follows either way.
        const std::vector<size_t> expected = bStop ? std::vector<size_t>{3000, 2} : std::vector<size_t>{3000, 3000, 1500, 2};
        EXPECT_EQ(port.WriteSizes(), expected);
    }
}

class PrinterBitmapTest : public UiTest
{
};

TEST_F(PrinterBitmapTest, ABitmapIsResetCopiedAndBanded)
{
    // A 16 x 9 picture: black diagonal from the top left on white.
    HDC hdcScreen = GetDC(nullptr);
    // At 9 rows there are two bands, the second only one row deep, and the diagonal's ninth pixel
    // lands in it at column 8.
    HBITMAP hBitmap = CreateCompatibleBitmap(hdcScreen, 16, 9);
    ReleaseDC(nullptr, hdcScreen);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, hBitmap);
    const RECT rc{0, 0, 16, 9};
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int i = 0; i < 9; ++i) SetPixel(hdc, i, i, RGB(0, 0, 0));
    SelectObject(hdc, hOld);
    DeleteDC(hdc);

    CRecordingPort port;
    PrinterPrintBitmap(port, 1, hBitmap, PrinterBitmapStyle{30000, true});
    DeleteObject(hBitmap);

    std::string band0("\x1B\x24\x01\x00\x1B\x2A\x01\x10\x00", 9);
    std::string band1 = band0;
    // Band 0 holds pixel (x, x) for x < 8 as bit 0x80 >> x of column x.
    for (int x = 0; x < 16; ++x) band0 += char(x < 8 ? 0x80 >> x : 0);
    for (int x = 0; x < 16; ++x) band1 += char(x == 8 ? 0x80 : 0);
    band0 += '\r';
    band1 += '\r';
    // Both 26-byte bands go out in one write because they fit the 30000-byte block.
    EXPECT_EQ(port.Events(), (std::vector<std::string>{W(ESC_AT), W(ESC_3_0), P(100), W(band0 + band1), W(ESC_2)}));
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
}

TEST_F(PrinterBitmapTest, NoBitmapIsToldAndEndsTheRoutine)
{
    UiSetMessageBoxAnswer(IDOK);
    CRecordingPort port;
    PrinterPrintBitmap(port, 1, nullptr, PrinterBitmapStyle{30000, true, nullptr, L"HwProbe"});
    // The reset, the spacing and the pause come before the bitmap check, so they are written even
    // with no bitmap.
    EXPECT_EQ(port.Events(), (std::vector<std::string>{W(ESC_AT), W(ESC_3_0), P(100)}));
    const std::vector<UiRecordedBox> boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"image.Create failed");
    EXPECT_EQ(boxes[0].caption, L"HwProbe");
}

TEST_F(PrinterBitmapTest, NoMemoryForTheBandsIsToldAndNothingIsBanded)
{
    HDC hdcScreen = GetDC(nullptr);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdcScreen, 16, 9);
    ReleaseDC(nullptr, hdcScreen);
    UiSetMessageBoxAnswer(IDOK);
    CRecordingPort port;
    PrinterBitmapStyle style{3000, false, nullptr, L"Demos"};
    // This reserver always reports no memory, so PrinterPrintRaster stops before any band.
    style.pfnReserve = [](std::vector<BYTE>&, size_t) { return false; };
    PrinterPrintBitmap(port, 128, hBitmap, style);
    DeleteObject(hBitmap);
    // No band and no ESC 2.
    EXPECT_EQ(port.Events(), (std::vector<std::string>{W(ESC_AT), W(ESC_3_0), P(100)}));
    const std::vector<UiRecordedBox> boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Memory out!");
    EXPECT_EQ(boxes[0].caption, L"Demos");

    // The heap's reserver says so too rather than throw.
    std::vector<BYTE> buffer;
    // SIZE_MAX passes the vector's max_size, so reserve throws std::length_error, which is caught
    // and returned as false.
    EXPECT_FALSE(ReserveBandBuffer(buffer, SIZE_MAX));
    // The same vector can still be reserved after the refusal.
    EXPECT_TRUE(ReserveBandBuffer(buffer, 3000));
    EXPECT_GE(buffer.capacity(), 3000u);
}
