// Turning, the 3 x 3 preparation and the mappings between an image and its
// turned copy.
#include <gtest/gtest.h>

#include "DetectFixtures.h"
#include "FaceImage.h"

TEST(FaceImagePreparation, MeanOfEachNeighbourhoodWithRepeatedEdges)
{
    const int w = 7, h = 5;
    std::vector<BYTE> image = TexturedImage(w, h, 11);
    const std::vector<BYTE> source = image;
    ASSERT_TRUE(PrepareImage(image.data(), w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int nSum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nSum += source[size_t(std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1))];
            EXPECT_EQ(image[size_t(y * w + x)], nSum / 9) << x << "," << y;
        }
}

TEST(FaceImagePreparation, OnePixelWideImageRepeatsItsColumn)
{
    std::vector<BYTE> column = {0, 90, 180};
    ASSERT_TRUE(PrepareImage(column.data(), 1, 3));
    EXPECT_EQ(column, (std::vector<BYTE>{30, 90, 150}));
}

TEST(FaceImageTurning, QuarterTurnAndFill)
{
    // 4 x 2 turned by 90: 2 x 4, each output pixel from the source pixel
    // its centre falls on.
    const std::vector<BYTE> image = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<BYTE> out(WorkImageBytes(4, 2), 0);
    int w = 0, h = 0;
    TurnImage(image.data(), 4, 2, 90, out.data(), w, h);
    ASSERT_EQ(std::make_pair(w, h), std::make_pair(2, 4));
    // Output (i, j): dx = i - 0.5, dy = j - 1.5; source x = dy + 1.5, y = 0.5 - dx.
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 8), (std::vector<BYTE>{5, 1, 6, 2, 7, 3, 8, 4}));

    // At 45 degrees the corners of the larger image see no source pixel.
    const std::vector<BYTE> square = TexturedImage(20, 20, 5);
    out.assign(WorkImageBytes(20, 20), 0);
    TurnImage(square.data(), 20, 20, 45, out.data(), w, h);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[size_t(w * h - 1)], 255);
    EXPECT_LE(size_t(w) * size_t(h), WorkImageBytes(20, 20));
}

TEST(FaceImageTurning, MappingsRoundTripAndClamp)
{
    const int W = 120, H = 90;
    for (int nAngle : {30, -45, 90, 180}) {
        const TurnGeometry g = MakeTurnGeometry(W, H, nAngle);
        int u = 0, v = 0, x = 0, y = 0;
        MapPointInto(W, H, nAngle, 70, 40, u, v);
        MapPointBack(g, W, H, u, v, x, y);
        // Each way truncates, so a point may come back two pixels off.
        EXPECT_NEAR(x, 70, 2) << nAngle;
        EXPECT_NEAR(y, 40, 2) << nAngle;
    }
    // A box at the turned image's corner maps back to corners inside the image.
    const TurnGeometry g = MakeTurnGeometry(W, H, 30);
    const int32_t box[4] = {0, 0, 30, 30};
    int32_t corners[8];
    MapBoxBack(g, W, H, box, corners);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(corners[2 * i], 0);
        EXPECT_LT(corners[2 * i], W);
        EXPECT_GE(corners[2 * i + 1], 0);
        EXPECT_LT(corners[2 * i + 1], H);
    }
    // Hostile coordinates saturate instead of overflowing, then clamp.
    int x = 0, y = 0;
    MapPointBack(g, W, H, INT32_MAX, INT32_MIN, x, y);
    EXPECT_TRUE(x == 0 || x == W - 1);
    EXPECT_TRUE(y == 0 || y == H - 1);
    EXPECT_EQ(WorkImageBytes(65535, 65535), size_t(65535) * 65535 * 2);
}
