#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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

namespace {
// A folder of its own with a pipe, a huge sparse image and a small one.
class SceneImageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("scene-image-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        ASSERT_EQ(mkfifo((m_dir / "pipe.pgm").c_str(), 0600), 0);
        // The largest side taken, but more bytes than an image file may have:
        // a header, then a hole that reads as zeros.
        {
            std::ofstream out(m_dir / "huge.pgm", std::ios::binary);
            out << "P5\n8192 8192\n255\n";
        }
        std::filesystem::resize_file(m_dir / "huge.pgm", uintmax_t(SCENE_IMAGE_MAX_FILE_BYTES) + 1);
        std::ofstream(m_dir / "small.pgm", std::ios::binary) << "P5\n3 2\n255\n" << std::string("\1\2\3\4\5\6", 6);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::filesystem::path m_dir;
};
}

// Only a regular file of a size an image can have is read: a pipe would wait
// for a writer, a device or a huge file would take the reader's memory.
TEST_F(SceneImageFiles, OnlyRegularFilesOfAnImagesSizeAreRead)
{
    const struct {
        std::filesystem::path path;
        const char* pszWhy;
    } refused[] = {
        {m_dir / "huge.pgm", "larger than 65 MiB, no image the cameras take"},
        {m_dir, "not a regular file"},
        {m_dir / "none.pgm", "cannot open the file"},
        {m_dir / "pipe.pgm", "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& file : refused) {
        std::string why;
        EXPECT_FALSE(LoadSceneImage(file.path, &why)) << file.path;
        EXPECT_EQ(why, file.pszWhy) << file.path;
    }
    const auto image = LoadSceneImage(m_dir / "small.pgm");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}
