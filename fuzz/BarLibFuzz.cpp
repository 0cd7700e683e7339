// Grey pictures handed to the barcode decoder (a camera's frame, or a file a
// caller read): the first two bytes give the width (big-endian, 1 and up),
// the rest are the rows; a last partial row is dropped. Whatever the
// picture, the answer is a length with exactly that text, or a code with an
// empty text, and the picture comes back untouched.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "BarLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    // Every picture is scanned up to four times in every row and column.
    if (cbData < 3 || cbData > 16384) return 0;
    const int nWidth = std::max(1, int(pData[0]) << 8 | pData[1]);
    const size_t cbPixels = cbData - 2;
    const int nHeight = int(cbPixels / size_t(nWidth));
    if (nHeight == 0) return 0;
    const std::vector<unsigned char> picture(pData + 2, pData + 2 + size_t(nWidth) * size_t(nHeight));
    const std::vector<unsigned char> before = picture;

    std::vector<char> text(BAR_TEXT_SIZE + 1, 'x');
    const int nResult = BAR_decode_code(picture.data(), nWidth, nHeight, text.data());
    if (picture != before) std::abort();
    if (text[BAR_TEXT_SIZE] != 'x') std::abort();  // nothing written past the caller's buffer
    if (nResult > 0) {
        if (nResult >= BAR_TEXT_SIZE || text[size_t(nResult)] != '\0') std::abort();
    } else {
        if (nResult != BAR_NOT_FOUND && nResult != BAR_ERR_DECODER && nResult != BAR_ERR_TEXT_TOO_LONG) std::abort();
        if (text[0] != '\0') std::abort();
    }
    return 0;
}
