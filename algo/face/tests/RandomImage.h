// A grey image of random pixels, the same for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> RandomImage(int nWidth, int nHeight, uint32_t nSeed)
{
    std::mt19937 random(nSeed);
    std::vector<uint8_t> image(size_t(nWidth) * size_t(nHeight));
    for (uint8_t& b : image) b = uint8_t(random());
    return image;
}
