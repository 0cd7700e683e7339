// The barcode entry end to end: symbols drawn from the published tables,
// decoded through the SDK by the outside decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Identify.h"
#include "platform/services/barlib/tests/BarcodeDrawing.h"

using namespace barcode_drawing;

TEST(BarcodeEntry, DecodesDrawnSymbols)
{
    std::string strEan;
    // Ean13Modules reports through strEan the text the decoder should return, so that case is
    // checked against that text and not against the 12 digits passed in.
    const Modules ean = Ean13Modules("978020137962", &strEan);
    const struct {
        BarPicture picture;
        std::string strExpected;
    } cases[] = {
        {DrawBars(ean, 3, 70), strEan},
        {Transposed(DrawBars(Code128Modules("ID-2024/0815"), 2, 50)), "ID-2024/0815"},
    };
    for (const auto& c : cases) {
        char szText[BARCODE_TEXT_SIZE];
        // Filling the buffer with 0x5A before each call means a passing string comparison shows
        // the decoder wrote the whole text and its own terminator.
        std::memset(szText, 0x5A, sizeof(szText));
        EXPECT_EQ(BARCODE_DecodeToString(c.picture.pixels.data(), c.picture.nWidth, c.picture.nHeight, szText),
                  int(c.strExpected.size()));
        EXPECT_EQ(std::string(szText), c.strExpected);
    }
}

TEST(BarcodeEntry, PassesTheDecodersFailuresOn)
{
    const std::vector<unsigned char> blank(200 * 100, 230);
    char szText[BARCODE_TEXT_SIZE] = "stale";
    // A blank grey picture is not an error. It returns 0 and must empty the buffer, so the "stale"
    // text from before cannot survive.
    EXPECT_EQ(BARCODE_DecodeToString(blank.data(), 200, 100, szText), 0);
    EXPECT_STREQ(szText, "");
    // Null pixels, a zero width and a null output buffer each give a negative result, which is
    // kept apart from the 0 of "nothing found".
    EXPECT_LT(BARCODE_DecodeToString(nullptr, 200, 100, szText), 0);
    EXPECT_LT(BARCODE_DecodeToString(blank.data(), 0, 100, szText), 0);
    EXPECT_LT(BARCODE_DecodeToString(blank.data(), 200, 100, nullptr), 0);
}
