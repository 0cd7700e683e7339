// The export of MrzCore: one image in, 88 characters out.
#include "MrzCore.h"

#include "common/ProgramFolder.h"
#include "match/CoreEngine.h"

extern "C" int Passport_MRZ(unsigned char* pImage, int nWidth, int nHeight, char* pszResult) noexcept
{
    if (pImage == nullptr || pszResult == nullptr || nWidth < 1 || nHeight < 1) return CORE_SEGMENTATION_FAILED;
    try {
        const std::span<const BYTE> image(pImage, size_t(nWidth) * size_t(nHeight));
        return ReadMrzImageWithTemplatesIn(ProgramFolder(), image, nWidth, nHeight, pszResult);
    } catch (...) {
        return CORE_SEGMENTATION_FAILED;  // out of memory
    }
}
