// Image steps shared by detection, eye location and extraction: the in-plane
// angle scan, turning an image by an angle, the 3 x 3 preparation and the
// mapping of boxes and points between an image and its turned copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/WinTypes.h"

// A byte buffer that may fail to allocate (the exports report that as a
// result code rather than throwing).
std::unique_ptr<BYTE[]> AllocateBytes(size_t cbCount);

// The signed angles of the scan, in order: the one angle nLimit when the step
// is 0 or less; else 0 and then +a, -a for a = step, 2 step, ... until a
// reaches the limit (lowered to 180), at most 360 / step / 2 steps.
std::vector<int> BuildAngleList(int nLimit, int nStep);

// The cosine, sine and centres that turning and the mappings share.
struct TurnGeometry {
    float fCos = 1.0f;
    float fSin = 0.0f;
    float fCentreXOut = 0.0f;   // centre of the turned image
    float fCentreYOut = 0.0f;
    float fCentreXIn = 0.0f;    // centre of the source image
    float fCentreYIn = 0.0f;
    int nTurnedWidth = 0;
    int nTurnedHeight = 0;
};

TurnGeometry MakeTurnGeometry(int nWidth, int nHeight, int nAngle);

// Work image size: width^2 + height^2 bytes hold the image turned by any
// angle; 0 when that does not fit in a size_t.
size_t WorkImageBytes(int nWidth, int nHeight);

// The bytes the image turned by each of these angles needs (the image itself
// at angle 0): never more than WorkImageBytes, and much less for the usual
// single angle 0, so a long thin image does not ask for gigabytes.
size_t WorkImageBytesFor(int nWidth, int nHeight, const std::vector<int>& angles);

// Turns the image by nAngle degrees (nearest pixel, 255 where no source pixel
// falls) into pOut, which must hold WorkImageBytes; reports the turned size.
void TurnImage(const BYTE* pImage, int nWidth, int nHeight, int nAngle, BYTE* pOut, int& nTurnedWidth,
               int& nTurnedHeight);

// Every pixel becomes the truncated mean of its 3 x 3 neighbourhood, the edge
// rows and columns repeated outside; in place. false when memory is short.
bool PrepareImage(BYTE* pImage, int nWidth, int nHeight);

// A point of the turned image back into the source image, clamped to it.
void MapPointBack(const TurnGeometry& geometry, int nWidth, int nHeight, int nU, int nV, int& nX, int& nY);

// A point of the source image into the image turned by nAngle, clamped to it.
void MapPointInto(int nWidth, int nHeight, int nAngle, int nX, int nY, int& nU, int& nV);

// The four corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) of a box of the
// turned image, mapped back into the source image: eight words.
void MapBoxBack(const TurnGeometry& geometry, int nWidth, int nHeight, const int32_t anBox[4], int32_t anCorners[8]);
