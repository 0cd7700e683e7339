/*
 * Tests the image loader on real files from the shared data folder and on files it writes itself.
 * The first test reads one TIFF, one PGM and one JPEG and checks their sizes, and is skipped when
 * the folder is absent. The second saves a 3 × 2 image as PNG and as PGM, checks that the pixels
 * come back exactly, and checks that a short PGM fails with its message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "GreyImage.h"

namespace fs = std::filesystem;

TEST(GreyImage, LoadsEachFormatOfTheSharedData)
{
    const fs::path data = TVR_DATA_DIR;
    if (!fs::exists(data)) GTEST_SKIP() << "no shared data";
    const struct { const char* path; int nWidth, nHeight; } cases[] = {
        {"fingerprints/fvc2002_DB1_B/101_1.tif", 388, 374},
        {"faces/orl/s1/1.pgm", 92, 112},
        {"faces/lfw5590_cuhk80/AJ_Cook_0001.jpg", 80, 80},
    };
    for (const auto& c : cases) {
        std::string error;
        auto image = LoadGreyImage(data / c.path, &error);
        ASSERT_TRUE(image) << c.path << ": " << error;
        EXPECT_EQ(image->nWidth, c.nWidth) << c.path;
        EXPECT_EQ(image->nHeight, c.nHeight) << c.path;
    }
}

TEST(GreyImage, PngAndPgmRoundTripAndBadFilesFail)
{
    // The process id in the folder name keeps test runs that happen at the same time from sharing
    // files.
    const fs::path dir = fs::temp_directory_path() / ("greyimage-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The values include both 0 and 255, so both ends of the byte range must survive the round
    // trip.
    GreyImage image{3, 2, {0, 50, 100, 150, 200, 255}};
    for (const char* name : {"a.png", "a.pgm"}) {
        ASSERT_TRUE(SaveGreyImage(dir / name, image));
        auto back = LoadGreyImage(dir / name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels, image.pixels);
    }
    // The header promises 3 × 2 = 6 pixels but only one byte follows, so LoadPgm reaches its size
    // check.
    std::ofstream(dir / "bad.pgm") << "P5\n3 2\n255\n\x01";
    std::string error;
    EXPECT_FALSE(LoadGreyImage(dir / "bad.pgm", &error));
    EXPECT_EQ(error, "truncated PGM");
    fs::remove_all(dir);
}
