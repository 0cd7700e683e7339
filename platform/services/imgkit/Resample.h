// Fitting a picture into an area of the screen: where it goes and how it is
// scaled. Kept apart from drawing so it is tested without a window.
#pragma once

#include "RgbImage.h"

struct FitBox {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

// The largest box of the picture's aspect ratio inside the area, centred (an
// odd leftover pixel goes right or below). Empty for an empty area or picture.
FitBox FitInto(int nImageWidth, int nImageHeight, int nAreaLeft, int nAreaTop, int nAreaWidth, int nAreaHeight);

// The picture at another size: each output pixel is the average of the
// source area it covers (exact weights), so a reduced photo keeps its detail
// instead of sparkling, and an enlarged one gets sharp pixel edges.
Result<RgbImage> Resample(const RgbImage& source, int nWidth, int nHeight);
