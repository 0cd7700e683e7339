// The MRZ reader's blocks as the hardware probe shows them: up to three
// carriage returns split the lines, zero bytes are stood in for. Whatever
// a reader sends, the text holds no more characters than the block had.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ReaderDlgs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const CString text = MrzBlockText(std::span<const BYTE>(pData, cbData));
    // Two lines joined by "\r\n" in place of three separators at most.
    if (size_t(text.GetLength()) > cbData) std::abort();
    return 0;
}
