// WSQ streams through both decoding exports, as a caller hands them over: the
// stream with its length and a pixel buffer whose capacity the caller states
// through width and height. The buffers are exactly that large, so the
// sanitizer sees any write past them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Identify.h"

namespace {

void DecodeInto(const uint8_t* pData, size_t cbData, int nCapacityWidth, int nCapacityHeight, bool bTavrin)
{
    const size_t cbPixels = size_t(nCapacityWidth) * size_t(nCapacityHeight);
    std::vector<uint8_t> out(cbPixels + (bTavrin ? WSQ_TAVRIN_HEADER_SIZE : 0));
    int nWidth = nCapacityWidth, nHeight = nCapacityHeight;
    const int n = bTavrin ? WSQ_DecodeWsqToTavrinImg(pData, int(cbData), out.data(), &nWidth, &nHeight)
                          : WSQ_DecodeWsqToRaw(pData, int(cbData), out.data(), &nWidth, &nHeight);
    if (n != 0 && n != -1) std::abort();  // 87 is for bad arguments, and these are all good
    if (n == 0 && (nWidth < 1 || nHeight < 1 || size_t(nWidth) * size_t(nHeight) > cbPixels)) std::abort();
    if (n != 0 && (nWidth != nCapacityWidth || nHeight != nCapacityHeight)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 1 || cbData > (1u << 20)) return 0;
    DecodeInto(pData, cbData, 512, 512, false);
    DecodeInto(pData, cbData, 100, 90, true);  // a small capacity: most images do not fit
    return 0;
}
