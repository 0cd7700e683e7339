/*
 * Stateless finger stages, each guarded by the sizes it checks, that RunFingerStages chains for
 * one 712 x 480 frame. The chain copies the frame into the frame work buffer, subtracts the empty
 * reference, stretches contrast and resamples to 500 x 500 in the image work buffer. It then
 * optionally draws the preview and finally mirrors the image back into the frame work buffer. The
 * calibration crop, its preview and DecodeFingerImage stand outside the chain.
 */
#include "FingerStages.h"

#include <cstring>

#include "ImageMeasure.h"
#include "PipeFilter.h"

void CorrectByReference(std::span<BYTE> frame, std::span<const BYTE> reference)
{
    // Only the shorter length is corrected. For example, f = 100 over r = 120 gives 243, f = r
    // gives 255, and f = 0 over r = 255 gives 8.
    const size_t n = std::min(frame.size(), reference.size());
    for (size_t i = 0; i < n; ++i) {
        const int e = int(frame[i]) - int(reference[i]) + 263;
        frame[i] = BYTE(e >= 255 ? 255 : e);
    }
}

void DrawFingerPreview(std::span<const BYTE> image, std::span<BYTE> preview)
{
    if (image.size() < FINGER_IMAGE_BYTES || preview.size() < FINGER_PREVIEW_BYTES) return;
    for (int k = 0; k < FINGER_PREVIEW_SIDE; ++k) {
        // Preview row k reads image row 499 - 2k at columns 499 - 2c, so row 0 comes from the
        // image's last row, starting at its right edge.
        const BYTE* pRow = image.data() + size_t(FINGER_IMAGE_SIDE - 1 - 2 * k) * FINGER_IMAGE_SIDE;
        BYTE* pOut = preview.data() + size_t(k) * FINGER_PREVIEW_SIDE * 2;
        for (int c = 0; c < FINGER_PREVIEW_SIDE; ++c) PutRgb565(pOut + 2 * c, pRow[FINGER_IMAGE_SIDE - 1 - 2 * c]);
    }
}

void MirrorFinger(std::span<const BYTE> image, std::span<BYTE> mirrored)
{
    if (image.size() < FINGER_IMAGE_BYTES || mirrored.size() < FINGER_IMAGE_BYTES) return;
    for (int y = 0; y < FINGER_IMAGE_SIDE; ++y) {
        const BYTE* pRow = image.data() + size_t(y) * FINGER_IMAGE_SIDE;
        BYTE* pOut = mirrored.data() + size_t(y) * FINGER_IMAGE_SIDE;
        for (int x = 0; x < FINGER_IMAGE_SIDE; ++x) pOut[x] = pRow[FINGER_IMAGE_SIDE - 1 - x];
    }
}

void CropCalibrationWindow(std::span<const BYTE> frame, std::span<BYTE> crop)
{
    if (frame.size() < FINGER_FRAME_BYTES || crop.size() < FINGER_CALIBRATION_BYTES) return;
    for (int y = 0; y < FINGER_CALIBRATION_SIDE; ++y)
        std::memcpy(crop.data() + size_t(y) * FINGER_CALIBRATION_SIDE,
                    frame.data() + size_t(50 + y) * FINGER_SENSOR_WIDTH + 156, FINGER_CALIBRATION_SIDE);
}

void DrawCalibrationPreview(std::span<const BYTE> crop, std::span<BYTE> preview)
{
    const size_t nPixels = std::min(crop.size(), preview.size() / 2);
    for (size_t i = 0; i < nPixels; ++i) PutRgb565(preview.data() + 2 * i, crop[i]);
}

void DecodeFingerImage(const BYTE* pImage, BYTE* pDecoded)
{
    // Writes 250000 x 3 bytes without a size check, copying each grey value into all three
    // channels.
    for (int k = 0; k < FINGER_IMAGE_SIDE; ++k) {
        const BYTE* pRow = pImage + size_t(FINGER_IMAGE_SIDE - 1 - k) * FINGER_IMAGE_SIDE;
        BYTE* pOut = pDecoded + size_t(k) * FINGER_IMAGE_SIDE * 3;
        for (int x = 0; x < FINGER_IMAGE_SIDE; ++x) pOut[3 * x] = pOut[3 * x + 1] = pOut[3 * x + 2] = pRow[x];
    }
}

void RunFingerStages(std::span<const BYTE> frame, std::span<const BYTE> reference, std::span<BYTE> frameWork,
                     std::span<BYTE> imageWork, std::span<BYTE> preview)
{
    if (frame.size() < FINGER_FRAME_BYTES || reference.size() < FINGER_FRAME_BYTES ||
        frameWork.size() < FINGER_FRAME_BYTES || imageWork.size() < FINGER_IMAGE_BYTES)
        return;
    std::memcpy(frameWork.data(), frame.data(), FINGER_FRAME_BYTES);
    CorrectByReference(frameWork.first(FINGER_FRAME_BYTES), reference);
    StretchContrast(FINGER_SENSOR_HEIGHT, FINGER_SENSOR_WIDTH, frameWork.data(), FINGER_STRETCH_PERCENT);
    ResampleBilinear(frameWork.data(), FINGER_SENSOR_HEIGHT, FINGER_SENSOR_WIDTH, imageWork.data(), FINGER_IMAGE_SIDE,
                     FINGER_IMAGE_SIDE);
    if (!preview.empty()) DrawFingerPreview(imageWork, preview);
    // Mirroring comes last and overwrites the stretched frame, so the preview must be drawn from
    // the unmirrored image before it. imageWork keeps the unmirrored resample.
    MirrorFinger(imageWork, frameWork);
}
