// The decoder through its export: symbols drawn from the published tables,
// read back upright, lying and upside down, on clean and on poor pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BarLib.h"
#include "BarcodeDrawing.h"

using namespace barcode_drawing;

namespace {

// Fill byte for text buffers: any byte still holding it after a call was never written by the
// decoder, which is how the tests see writes past the terminator.
constexpr char POISON = '\x5A';

// One call's outcome through the export: its return value, the text up to the first terminator,
// and whether the bytes after that terminator still hold POISON.
struct Decoded {
    int nResult = 0;
    std::string strText;
    bool bTailUntouched = true;  // nothing written past the terminator
};

// The buffer is BAR_TEXT_SIZE plus 16 spare poisoned bytes, so a write past the allowed size
// changes the tail. strText relies on BAR_decode_code always writing a terminator at index 0
// first.
Decoded Decode(const BarPicture& picture)
{
    std::vector<char> text(BAR_TEXT_SIZE + 16, POISON);
    Decoded out;
    out.nResult = BAR_decode_code(picture.pixels.data(), picture.nWidth, picture.nHeight, text.data());
    out.strText = text.data();
    // Skips the terminator itself: a 13-character read leaves bytes 14 onward to be checked.
    const size_t nEnd = out.strText.size() + 1;
    out.bTailUntouched =
        std::all_of(text.begin() + std::ptrdiff_t(nEnd), text.end(), [](char c) { return c == POISON; });
    return out;
}

enum class Pose { Upright, Lying, UpsideDown };

// Lying swaps rows and columns so the bars run across the picture and are found only by the column
// scans; UpsideDown reverses every pixel, so the symbol is read from its right end.
BarPicture Posed(const BarPicture& picture, Pose pose)
{
    switch (pose) {
    case Pose::Lying: return Transposed(picture);
    case Pose::UpsideDown: return Turned180(picture);
    default: return picture;
    }
}

}  // namespace

TEST(BarLib, ReadsDrawnSymbolsInEveryPose)
{
    std::string strEan, strUpc;
    // Ean13Modules appends the check digit: for 400638133393 the weights 1,3,1,3,... give a sum of
    // 89, so the check digit is (10 - 9) % 10 = 1, giving 4006381333931.
    const Modules ean = Ean13Modules("400638133393", &strEan);
    // The scanner has UPC-A switched off, so this code must come back as EAN-13 text; its weighted
    // sum of 58 gives the check digit 2.
    const Modules upc = Ean13Modules("003600029145", &strUpc);  // a UPC-A code: 13 digits with a leading 0
    ASSERT_EQ(strEan, "4006381333931");
    ASSERT_EQ(strUpc, "0036000291452");
    const struct {
        const char* pszName;
        Modules modules;
        std::string strExpected;
        int nModulePx;
    } cases[] = {
        {"EAN-13", ean, strEan, 3},
        {"UPC-A", upc, strUpc, 2},
        {"Code 128 B", Code128Modules("Tavrin-ID 42/x"), "Tavrin-ID 42/x", 2},
        {"Code 128 C", Code128Modules("01234567890128"), "01234567890128", 2},
        {"Code 128 B punctuation", Code128Modules("a~b{c}|"), "a~b{c}|", 3},
    };
    for (const auto& c : cases) {
        for (Pose pose : {Pose::Upright, Pose::Lying, Pose::UpsideDown}) {
            // Bars 60 pixels tall, with modules 2 or 3 pixels wide; the return value must equal
            // the text length.
            const Decoded decoded = Decode(Posed(DrawBars(c.modules, c.nModulePx, 60), pose));
            EXPECT_EQ(decoded.strText, c.strExpected) << c.pszName << " pose " << int(pose);
            EXPECT_EQ(decoded.nResult, int(c.strExpected.size())) << c.pszName << " pose " << int(pose);
            EXPECT_TRUE(decoded.bTailUntouched) << c.pszName;
        }
    }
}

TEST(BarLib, ReadsSymbolsOnPoorPhotographs)
{
    // Off-centre on a larger sheet, blurred, unevenly lit and grainy, as a
    // camera sees a document; thin and wide bars.
    const struct {
        int nModulePx;
        double dGrain;
    } cases[] = {{3, 12.0}, {6, 20.0}, {10, 20.0}};
    for (const auto& c : cases) {
        // Thirteen characters, not all digits, so Code128Modules uses code set B.
        const BarPicture symbol = DrawBars(Code128Modules("P<UTOERIKSSON"), c.nModulePx, 80);
        // The sheet is 240 pixels tall, so at 10 px per module the drawn picture (280 tall) is
        // clipped at the bottom; its bars, rows 100..179, land on rows 131..210 and stay whole.
        const BarPicture clean = OnSheet(symbol, symbol.nWidth + 60, 240, 23, 31);
        BarPicture poor = clean;
        // Fixed seed, reseeded per case, so each case sees the same grain on every run.
        std::mt19937 rng(7);
        std::normal_distribution<double> grain(0.0, c.dGrain);
        for (int y = 0; y < poor.nHeight; ++y)
            for (int x = 0; x < poor.nWidth; ++x) {
                const size_t i = size_t(y) * size_t(poor.nWidth) + size_t(x);
                // Horizontal 1-2-1 blur; at the first and last column the centre pixel stands in
                // for the missing neighbour.
                const int nLeft = clean.pixels[i - (x > 0 ? 1 : 0)];
                const int nRight = clean.pixels[i + (x + 1 < poor.nWidth ? 1 : 0)];
                const double dBlurred = (nLeft + 2 * clean.pixels[i] + nRight) / 4.0;
                // Light rises from 0.55 at the left edge towards 1.0 at the right.
                const double dLight = 0.55 + 0.45 * double(x) / poor.nWidth;
                poor.pixels[i] = uint8_t(std::clamp(dBlurred * dLight + grain(rng), 0.0, 255.0));
            }
        const Decoded decoded = Decode(poor);
        EXPECT_EQ(decoded.strText, "P<UTOERIKSSON") << c.nModulePx << " px, grain " << c.dGrain;
        EXPECT_EQ(decoded.nResult, 13) << c.nModulePx << " px, grain " << c.dGrain;
    }
}

TEST(BarLib, PicturesWithoutACodeReadNothing)
{
    BarPicture flat;
    flat.nWidth = 320;
    flat.nHeight = 200;
    flat.pixels.assign(320 * 200, 200);
    BarPicture noise = flat;
    std::mt19937 rng(3);
    for (uint8_t& by : noise.pixels) by = uint8_t(rng());
    // A symbol cut in half is no symbol.
    BarPicture half = DrawBars(Ean13Modules("400638133393"), 3, 60);
    for (int y = 0; y < half.nHeight; ++y)
        std::fill_n(half.pixels.begin() + std::ptrdiff_t(y) * half.nWidth + half.nWidth / 2, half.nWidth / 2, 225);
    for (const BarPicture* pPicture : {&flat, &noise, &half}) {
        const Decoded decoded = Decode(*pPicture);
        EXPECT_EQ(decoded.nResult, BAR_NOT_FOUND);
        EXPECT_EQ(decoded.strText, "");
    }
}

TEST(BarLib, RefusesBadArgumentsAndLeavesThePictureAlone)
{
    const BarPicture picture = DrawBars(Code128Modules("ABC-123"), 2, 40);
    const struct {
        int nWidth, nHeight;
    } sides[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {BAR_MAX_SIDE + 1, 1}, {1, BAR_MAX_SIDE + 1}};
    for (const auto& s : sides) {
        char szText[BAR_TEXT_SIZE];
        std::memset(szText, POISON, sizeof(szText));
        EXPECT_EQ(BAR_decode_code(picture.pixels.data(), s.nWidth, s.nHeight, szText), BAR_ERR_ARGUMENT)
            << s.nWidth << " x " << s.nHeight;
        EXPECT_EQ(szText[0], '\0');
        // Only the first byte is cleared before a refusal; the rest stays as given.
        EXPECT_EQ(szText[1], POISON);
    }
    char szText[BAR_TEXT_SIZE];
    EXPECT_EQ(BAR_decode_code(nullptr, 10, 10, szText), BAR_ERR_ARGUMENT);
    EXPECT_EQ(szText[0], '\0');
    // A null text buffer is refused without any write.
    EXPECT_EQ(BAR_decode_code(picture.pixels.data(), picture.nWidth, picture.nHeight, nullptr), BAR_ERR_ARGUMENT);

    // A read takes nothing from the caller's picture.
    const std::vector<uint8_t> before = picture.pixels;
    EXPECT_EQ(BAR_decode_code(picture.pixels.data(), picture.nWidth, picture.nHeight, szText), 7);
    EXPECT_STREQ(szText, "ABC-123");
    EXPECT_EQ(picture.pixels, before);
}

// A side of 1 skips the halving step, and the long strips run smoothing with every neighbour
// clamped to the single row or column.
TEST(BarLib, OnePixelPicturesAreReadSafely)
{
    // The smallest sides and the longest thin strip: no code, no fault.
    std::vector<uint8_t> pixels(BAR_MAX_SIDE, 128);
    char szText[BAR_TEXT_SIZE];
    EXPECT_EQ(BAR_decode_code(pixels.data(), 1, 1, szText), BAR_NOT_FOUND);
    EXPECT_EQ(BAR_decode_code(pixels.data(), BAR_MAX_SIDE, 1, szText), BAR_NOT_FOUND);
    EXPECT_EQ(BAR_decode_code(pixels.data(), 1, BAR_MAX_SIDE, szText), BAR_NOT_FOUND);
}
