// The picture area of the camera tests: the preview's size centred in the
// frame that holds it, shrunk to fit but never enlarged.
#pragma once

#include "ui/Afx.h"

// rcFrame is the frame already shrunk by its margins; the picture sits
// 3 pixels below the frame's centre.
CRect FitPictureInFrame(const CRect& rcFrame, int nPreviewWidth, int nPreviewHeight);
