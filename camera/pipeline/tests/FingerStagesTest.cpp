/*
 * Unit tests for the finger image steps from FingerStages.h, run on plain vectors without loading
 * the library. They check the per-sample correction against a reference, a full stage run where
 * frame and reference are equal, and the preview's subsampling and two-byte packing. They also
 * check the left-right mirror, the 400 x 400 calibration crop with its preview, and the bottom-up
 * three-byte decode.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FingerStages.h"

namespace {
std::vector<BYTE> Pattern(size_t nWidth, size_t nHeight)
{
    // Every sample is (7x + 13y) & 0xFF, so neighbours differ and a wrong index shows. For
    // example, (x 1, y 0) holds 7 and (x 0, y 1) holds 13.
    std::vector<BYTE> image(nWidth * nHeight);
    for (size_t y = 0; y < nHeight; ++y)
        for (size_t x = 0; x < nWidth; ++x) image[y * nWidth + x] = BYTE((x * 7 + y * 13) & 0xFF);
    return image;
}
}

TEST(FingerStages, ReferenceCorrection)
{
    const struct { BYTE f, r, e; } cases[] = {
        {200, 200, 255},  // equal: 263, white
        {180, 200, 243},  // a finger darkens the sensor
        {0, 255, 8},      // the darkest possible
        {250, 10, 255},   // brighter than the reference: white
        {192, 200, 255},  // eight below the reference is still white
        {191, 200, 254},
    };
    for (const auto& c : cases) {
        // A one-sample frame and reference are enough to test the correction, which works sample
        // by sample.
        std::vector<BYTE> frame{c.f};
        const std::vector<BYTE> reference{c.r};
        CorrectByReference(frame, reference);
        EXPECT_EQ(frame[0], c.e) << int(c.f) << " over " << int(c.r);
    }
}

TEST(FingerStages, FrameEqualToTheReferenceGivesAWhiteImage)
{
    const auto frame = Pattern(712, 480);
    std::vector<BYTE> frameWork(FINGER_WORK_BYTES), imageWork(FINGER_WORK_BYTES), preview(FINGER_PREVIEW_BYTES, 0);
    // The same 712 x 480 pattern is both frame and reference, so every corrected sample is white,
    // and so is every preview byte.
    RunFingerStages(frame, frame, frameWork, imageWork, preview);
    EXPECT_EQ(std::vector<BYTE>(frameWork.begin(), frameWork.begin() + 250000), std::vector<BYTE>(250000, 255));
    EXPECT_EQ(preview, std::vector<BYTE>(FINGER_PREVIEW_BYTES, 0xFF));
}

TEST(FingerStages, PreviewIsEverySecondPixelTurnedAndInRgb565)
{
    auto image = Pattern(500, 500);
    // Preview (k, c) reads image[(499 - 2k) * 500 + 499 - 2c], so the last image pixel lands at
    // preview (0, 0).
    image[size_t(499) * 500 + 499] = 0xA5;  // becomes preview row 0, column 0
    std::vector<BYTE> preview(FINGER_PREVIEW_BYTES);
    DrawFingerPreview(image, preview);
    EXPECT_EQ(preview[0], 0x34);  // ((0xA5 >> 2) & 7) << 5 | 0xA5 >> 3
    EXPECT_EQ(preview[1], 0xA5);  // (0xA5 & 0xF8) | 0xA5 >> 5
    for (const auto& [k, c] : {std::pair{0, 1}, {3, 7}, {249, 249}, {100, 0}}) {
        // Example: k 3, c 7 reads image row 493, column 485.
        const BYTE v = image[size_t(499 - 2 * k) * 500 + size_t(499 - 2 * c)];
        const size_t i = (size_t(k) * 250 + size_t(c)) * 2;
        EXPECT_EQ(preview[i], BYTE((((v >> 2) & 7) << 5) | (v >> 3))) << k << "," << c;
        EXPECT_EQ(preview[i + 1], BYTE((v & 0xF8) | (v >> 5))) << k << "," << c;
    }
}

TEST(FingerStages, MirrorAndCalibrationCrop)
{
    const auto image = Pattern(500, 500);
    std::vector<BYTE> mirrored(250000);
    MirrorFinger(image, mirrored);
    EXPECT_EQ(mirrored[0], image[499]);
    // Mirroring reverses each row: column 10 of row 7 comes from column 499 - 10 = 489.
    EXPECT_EQ(mirrored[size_t(7) * 500 + 10], image[size_t(7) * 500 + 489]);

    const auto frame = Pattern(712, 480);
    std::vector<BYTE> crop(FINGER_CALIBRATION_BYTES);
    CropCalibrationWindow(frame, crop);
    // The crop starts at row 50, column 156 of the 712-wide frame, so crop (399, 399) comes from
    // frame (449, 555).
    EXPECT_EQ(crop[0], frame[size_t(50) * 712 + 156]);
    EXPECT_EQ(crop[size_t(399) * 400 + 399], frame[size_t(449) * 712 + 555]);
    std::vector<BYTE> preview(FINGER_CALIBRATION_BYTES * 2);
    DrawCalibrationPreview(crop, preview);
    const BYTE v = crop[401];
    // crop[401] is crop row 1, column 1; its preview pixel starts at byte 2 * 401 = 802.
    EXPECT_EQ(preview[802], BYTE((((v >> 2) & 7) << 5) | (v >> 3)));
}

TEST(FingerStages, DecodedImageIsBottomUpGreyTimesThree)
{
    std::vector<BYTE> image(250000, 255);
    std::fill(image.begin(), image.begin() + 500, 0);  // the first row is black
    image[size_t(1) * 500 + 3] = 7;
    std::vector<BYTE> decoded(750000, 0xA5);
    DecodeFingerImage(image.data(), decoded.data());
    // Each grey sample becomes three equal bytes in bottom-up order, so image row 0 (black)
    // becomes the last 1500 bytes.
    EXPECT_EQ(std::vector<BYTE>(decoded.end() - 1500, decoded.end()), std::vector<BYTE>(1500, 0));
    // Everything before the last two output rows is 255. Those two rows hold image rows 0 and 1,
    // and image row 1 carries the 7.
    EXPECT_EQ(std::vector<BYTE>(decoded.begin(), decoded.end() - 3000), std::vector<BYTE>(750000 - 3000, 255));
    const size_t nRow498 = size_t(498) * 1500;  // output row 498 is image row 1
    EXPECT_EQ(decoded[nRow498 + 9], 7);
    EXPECT_EQ(decoded[nRow498 + 10], 7);
    EXPECT_EQ(decoded[nRow498 + 11], 7);
}
