// The stages that turn a 712 x 480 finger sensor frame into the 500 x 500
// finger image and its preview. Each takes what it reads and writes, so a
// test can run one stage on a hand-made frame.
#pragma once

#include <span>

#include "core/WinTypes.h"

constexpr int FINGER_SENSOR_WIDTH = 712;
constexpr int FINGER_SENSOR_HEIGHT = 480;
constexpr size_t FINGER_FRAME_BYTES = size_t(FINGER_SENSOR_WIDTH) * FINGER_SENSOR_HEIGHT;  // 341760
constexpr int FINGER_IMAGE_SIDE = 500;
constexpr size_t FINGER_IMAGE_BYTES = size_t(FINGER_IMAGE_SIDE) * FINGER_IMAGE_SIDE;  // 250000
constexpr int FINGER_PREVIEW_SIDE = 250;
constexpr size_t FINGER_PREVIEW_BYTES = size_t(FINGER_PREVIEW_SIDE) * FINGER_PREVIEW_SIDE * 2;  // 125000
constexpr int FINGER_CALIBRATION_SIDE = 400;
constexpr size_t FINGER_CALIBRATION_BYTES = size_t(FINGER_CALIBRATION_SIDE) * FINGER_CALIBRATION_SIDE;  // 160000
constexpr size_t FINGER_WORK_BYTES = 356000;
constexpr int FINGER_STRETCH_PERCENT = 60;
constexpr int FINGER_DETECT_THRESHOLD = 25;
constexpr float FINGER_MIN_VARIANCE = 100.0f;

// A finger darkens the sensor below its empty reference; brighter or nearly
// equal pixels turn white: e = f - r + 263, 255 from 255 up.
void CorrectByReference(std::span<BYTE> frame, std::span<const BYTE> reference);
// Every second pixel of the image, turned by 180 degrees, as a 250 x 250
// bottom-up RGB565 picture (so it shows upright).
void DrawFingerPreview(std::span<const BYTE> image, std::span<BYTE> preview);
// pixel (x, y) := image (499 - x, y)
void MirrorFinger(std::span<const BYTE> image, std::span<BYTE> mirrored);
// The 400 x 400 calibration window: rows 50 to 449, columns 156 to 555.
void CropCalibrationWindow(std::span<const BYTE> frame, std::span<BYTE> crop);
// The crop unchanged as 400 x 400 RGB565, rows in the crop's order.
void DrawCalibrationPreview(std::span<const BYTE> crop, std::span<BYTE> preview);
// A finger image in 24-bit pixels: output row k is image row 499 - k.
void DecodeFingerImage(const BYTE* pImage, BYTE* pDecoded);

// The whole normal road of one frame: correction and stretch in the frame
// work buffer, resampling into the image work buffer, the preview (when
// wanted), and the mirrored image at the start of the frame work buffer.
void RunFingerStages(std::span<const BYTE> frame, std::span<const BYTE> reference, std::span<BYTE> frameWork,
                     std::span<BYTE> imageWork, std::span<BYTE> preview);
