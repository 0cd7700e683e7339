// Wave images as a program hands them to the sound output: the header's
// length claim and the chunk walk, with the image exactly the input's bytes
// (the sanitizer watches its end).
#include <cstdint>
#include <vector>

#include "sound/WaveImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::vector<BYTE> image(pData, pData + cbData);
    (void)WaveImageLength(image);
    const auto format = ParseWaveImage(image);
    if (format) {
        // What is accepted describes sound the image really holds.
        if (format->cbData > cbData) __builtin_trap();
        if (format->channels == 0 || format->blockAlign == 0 || format->avgBytesPerSec == 0) __builtin_trap();
    }
    return 0;
}
