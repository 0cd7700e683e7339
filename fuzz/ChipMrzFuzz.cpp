// The MRZ as EP_DecodeMrz takes it: two lines, two lines with a separator, or
// the contents of DG1 with the MRZ in its 5F1F element.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "Mrz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    EP_MRZ_FIELDS fields;
    std::memset(&fields, 0xA5, sizeof fields);
    const int n = DecodeMrz(std::span<const char>(reinterpret_cast<const char*>(pData), cbData), fields);
    if (n != 0 && n != -1 && n != EP_ERR_INVALID_PARAMETER) std::abort();
    return 0;
}
