// Row trimming of finger images, done in place: each row moves towards the
// start of the buffer, so no second buffer is needed and none can fail.
#include "FingerTrim.h"

#include <cstring>

void TrimRowsToMultipleOf4(std::span<BYTE> pixels, int& nWidth, int nHeight)
{
    if (nWidth < 1 || nHeight < 1 || nWidth % 4 == 0) return;
    const size_t cbRow = size_t(nWidth);
    if (pixels.size() / cbRow < size_t(nHeight)) return;  // not the image it claims to be
    const size_t cbKept = cbRow - cbRow % 4;
    // Row 0 is already in place; a later row's source lies after its target.
    for (size_t y = 1; y < size_t(nHeight); ++y) std::memmove(&pixels[y * cbKept], &pixels[y * cbRow], cbKept);
    nWidth = int(cbKept);
}
