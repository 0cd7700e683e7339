// SHA-1 as FIPS 180 defines it: 512-bit blocks, big-endian words, the
// message length in bits appended after the 0x80 marker.
#include "Sha1.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace {

// One compression of a 64-byte block into the five-word state; blocks must arrive in message
// order.
void CompressBlock(std::array<uint32_t, 5>& state, std::span<const BYTE, 64> block)
{
    std::array<uint32_t, 80> w{};
    // The block is read as sixteen big-endian words, then expanded to eighty by the rotate-by-one
    // recurrence.
    for (size_t t = 0; t < 16; ++t)
        w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) |
               (uint32_t(block[4 * t + 2]) << 8) | uint32_t(block[4 * t + 3]);
    for (size_t t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Four stages of twenty rounds, each with its own function and constant; the third stage uses
    // the majority function.
    for (size_t t = 0; t < 80; ++t) {
        uint32_t f = 0, k = 0;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t nTemp = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = nTemp;
    }
    // Adding the rounds' result back into the state chains this block to the next.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

Sha1Digest Sha1(std::span<const BYTE> data)
{
    std::array<uint32_t, 5> state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    // Whole blocks are hashed straight from the input; only the remainder is copied.
    const size_t cbWhole = data.size() - data.size() % 64;
    for (size_t nPos = 0; nPos < cbWhole; nPos += 64) CompressBlock(state, data.subspan(nPos).first<64>());

    std::vector<BYTE> tail(data.begin() + ptrdiff_t(cbWhole), data.end());
    tail.push_back(0x80);
    while (tail.size() % 64 != 56) tail.push_back(0);
    const uint64_t nBits = uint64_t(data.size()) * 8u;
    for (int nShift = 56; nShift >= 0; nShift -= 8) tail.push_back(BYTE(nBits >> nShift));
    for (size_t nPos = 0; nPos < tail.size(); nPos += 64)
        CompressBlock(state, std::span<const BYTE>(tail).subspan(nPos).first<64>());

    Sha1Digest digest{};
    // Each state word is written big-endian into the twenty-byte digest.
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 4; ++j) digest[4 * i + j] = BYTE(state[i] >> (24 - 8 * j));
    return digest;
}
