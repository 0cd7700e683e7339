#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/server/SceneImage.h"

namespace {

struct TiffField {
    uint16_t tag, type;
    uint32_t count, value;
};

void Put16(std::vector<uint8_t>& b, uint32_t n)
{
    b.push_back(uint8_t(n));
    b.push_back(uint8_t(n >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t n)
{
    Put16(b, n & 0xFFFF);
    Put16(b, n >> 16);
}

// A little-endian TIFF of one directory at byte 8 and the pixels after it;
// a field whose value is 0xFFFFFFFF takes the pixels' offset.
std::vector<uint8_t> Tiff(const std::vector<TiffField>& fields, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> b = {'I', 'I', 42, 0};
    Put32(b, 8);
    Put16(b, uint32_t(fields.size()));
    const uint32_t nPixelsAt = uint32_t(8 + 2 + 12 * fields.size() + 4);
    for (const TiffField& f : fields) {
        Put16(b, f.tag);
        Put16(b, f.type);
        Put32(b, f.count);
        const uint32_t nValue = f.value == 0xFFFFFFFFu ? nPixelsAt : f.value;
        if (f.type == 3) {
            Put16(b, nValue);
            Put16(b, 0);
        } else {
            Put32(b, nValue);
        }
    }
    Put32(b, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::vector<TiffField> GreyFields(uint32_t nWidthCount)
{
    return {{256, 3, nWidthCount, 3}, {257, 3, 1, 2}, {258, 3, 1, 8},  {259, 3, 1, 1},
            {262, 3, 1, 1},           {273, 4, 1, 0xFFFFFFFFu},          {279, 4, 1, 6}};
}

}  // namespace

TEST(SceneImage, UncompressedGreyTiffDecodes)
{
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    const auto image = DecodeSceneImage(Tiff(GreyFields(1), pixels));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->nWidth, 3);
    EXPECT_EQ(image->nHeight, 2);
    EXPECT_EQ(image->pixels, pixels);
}

// A field that declares no values has none to read: the width keeps its
// default of 0 and the image is refused, instead of the first of no values
// being read.
TEST(SceneImage, TiffFieldWithoutValuesIsNotRead)
{
    std::string why;
    EXPECT_FALSE(DecodeSceneImage(Tiff(GreyFields(0), {1, 2, 3, 4, 5, 6}), &why));
    EXPECT_FALSE(why.empty());
}
