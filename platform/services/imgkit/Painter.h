// Putting pictures on a device context: scaled to fit an area with the
// aspect ratio kept, through a DIB of exactly the drawn size.
#pragma once

#include "RgbImage.h"
#include "ui/WinGdi.h"

// Draws the picture (already at its final size) with its top-left corner at
// (x, y). IMG_ERR_DRAW when the device context refuses it.
int PaintImage(HDC hdc, int x, int y, const RgbImage& image);

// Scales the picture to fit rcArea and draws it centred; with bBlackMargins
// the rest of the area is painted black, else left alone.
int PaintFitted(HDC hdc, const RECT& rcArea, const RgbImage& image, bool bBlackMargins);

// Whether the handle is a live device context.
bool IsDeviceContext(HDC hdc);
