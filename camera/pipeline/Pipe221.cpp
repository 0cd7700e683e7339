// What the model-15 build of the pipeline has beyond the model-5 one: the
// grey conversion of its YUV face sensor. Nothing in the system calls it; its
// manager only requires it to be there.
#include <cstddef>

#include "CamPipe3.h"

extern "C" {

// Packed YUYV (two bytes a pixel: Y U Y V for each pair) to one grey byte a
// pixel, the luma as it is. 1 when converted, 0 for a missing buffer or size.
int YUVtoGrayImage(const void* pYuv, void* pGrey, int nWidth, int nHeight) noexcept
{
    if (pYuv == nullptr || pGrey == nullptr || nWidth < 1 || nHeight < 1) return 0;
    const auto* pIn = static_cast<const unsigned char*>(pYuv);
    auto* pOut = static_cast<unsigned char*>(pGrey);
    const size_t nPixels = size_t(nWidth) * size_t(nHeight);
    for (size_t i = 0; i < nPixels; ++i) pOut[i] = pIn[2 * i];
    return 1;
}
}
