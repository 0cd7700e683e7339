// The face camera's pixel work: the three previews, the two exposure
// controls, the image-code conversion of the full frame and the demosaic.
// Frames are raw Bayer samples, 1600 wide: red at even row and column, blue
// at odd row and column, green elsewhere.
#pragma once

#include <cstdint>
#include <span>

#include "core/WinTypes.h"

constexpr int FACE_WIDTH = 1600;
constexpr int FACE_HEIGHT = 1200;
constexpr size_t FACE_FRAME_BYTES = size_t(FACE_WIDTH) * FACE_HEIGHT;  // 1920000
constexpr int BARCODE_FIRST_ROW = 400;
constexpr int BARCODE_ROWS = 400;
constexpr int PASSPORT_FIRST_ROW = 450;
constexpr int PASSPORT_ROWS = 300;

enum class FaceMode { Full, Barcode, Passport };

int FacePreviewWidth(FaceMode mode);
int FacePreviewHeight(FaceMode mode);
int FaceRows(FaceMode mode);

// The mode's preview of a whole frame as RGB565 (rows in the frame's order).
void DrawFacePreview(FaceMode mode, std::span<const BYTE> frame, std::span<BYTE> preview, bool bGuide);

// What the full-frame exposure control decides for a frame: nothing, or the
// gain register and exposure to write.
struct ExposureStep {
    bool bWrite = false;
    int nGain = 0;
    int nExposure = 0;
    bool bDark = false;  // the scene is dark enough for the LED
};
// nExposure is the control's state; nGain the gain register the sensor reports.
ExposureStep FullFrameExposure(std::span<const BYTE> frame, int nExposure, int nGain, bool bSweepLed);
// The barcode strip's control on a 1600 x 400 strip; nothing to write when nullopt-like bWrite is false.
ExposureStep BarcodeExposure(std::span<const BYTE> strip, int nExposure);

// CAM_IMAGE_CODE conversion of the full frame (code 0x105) into a caller's
// buffer: 0, or 87 for bad arguments (the buffer is then untouched). The
// work buffer is the library's frame buffer, which an RGB conversion uses.
int ConvertFaceImage(std::span<BYTE> work, BYTE* pDest, size_t cbDest, unsigned int uCode);
// The byte size of a code's image, 0 for an invalid code.
size_t FaceImageBytes(unsigned int uCode);

// Bayer to 24-bit pixels (blue, green, red), each cell's colour on two
// pixels of each of its two rows, turned left to right.
void DemosaicFace(const BYTE* pRaw, int nWidth, int nRows, BYTE* pDecoded);
