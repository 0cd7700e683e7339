// The MRZ and passport entries of the SDK: straight through to the MRZ
// reader, whose results come back unchanged.
#include <cstring>

#include "Identify.h"
#include "MrzScan.h"

extern "C" int MRZ_Init(void) noexcept
{
    return TavrinMrzInit();
}

extern "C" int MRZ_Exit(void) noexcept
{
    return TavrinMrzExit();
}

extern "C" int MRZ_ParseImages(unsigned char** frames, int count, int width, int height, char* line2,
                               char* line1) noexcept
{
    return TavrinReadMRZFunction(frames, count, width, height, line2, line1);
}

// The reader takes six arguments; the last three of this older form were
// never read, so they are accepted and dropped rather than forwarded through
// a call of a different signature.
extern "C" int MRZ_ParseImages2(unsigned char** frames, int count, int width, int height, char* line2, char* line1,
                                void* /*reserved*/, int /*reserved1*/, int /*reserved2*/) noexcept
{
    return TavrinReadMRZFunction(frames, count, width, height, line2, line1);
}

extern "C" int MRZ_EstimateImageType(unsigned char* image, int width, int height) noexcept
{
    return TavrinEstimateMRZImageType(image, width, height);
}

extern "C" int MRZ_Check(const char* field, int length) noexcept
{
    return TavrinMrzCheck(field, length);
}

// Reading the MRZ off the passport page image was never offered here; the
// MRZ_ entries read it from MRZ camera frames.
extern "C" int PASSPORT_DecodeMRZToString(void) noexcept
{
    return -1;
}
