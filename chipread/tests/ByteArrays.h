// Fixed test vectors as the byte strings the reader's steps take.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "OpenSslOracle.h"  // Bytes

template <size_t N>
Bytes ToBytes(const std::array<uint8_t, N>& a)
{
    return Bytes(a.begin(), a.end());
}
