// Layout of the camera tests' picture area.
#include "CameraLayout.h"

#include <algorithm>

namespace {
constexpr int PICTURE_DROP = 3;
}

CRect FitPictureInFrame(const CRect& rcFrame, int nPreviewWidth, int nPreviewHeight)
{
    const int fw = rcFrame.Width(), fh = rcFrame.Height();
    int w = nPreviewWidth, h = nPreviewHeight;
    // A camera that reports no preview leaves a picture of no size.
    if (nPreviewWidth > 0 && nPreviewHeight > 0) {
        // Single precision and truncation, as the picture has always been sized.
        const float fScale = std::min(float(fw) / float(nPreviewWidth), float(fh) / float(nPreviewHeight));
        if (!(fScale > 1.0f)) {
            w = int(float(nPreviewWidth) * fScale);
            h = int(float(nPreviewHeight) * fScale);
        }
    } else {
        w = h = 0;
    }
    const int x = rcFrame.left + (fw - w) / 2;
    const int y = rcFrame.top + (fh - h) / 2 + PICTURE_DROP;
    return CRect(x, y, x + w, y + h);
}
