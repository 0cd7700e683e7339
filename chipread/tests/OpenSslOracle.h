// OpenSSL's ciphers and hash as an oracle for the reader's own, and as the
// virtual passport's crypto, so the two sides of a session never share code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace Ossl {

Bytes Sha1(std::span<const uint8_t> data);
// Single DES, as two-key EDE with equal halves.
std::array<uint8_t, 8> DesEcb(std::span<const uint8_t> key8, std::span<const uint8_t> block, bool bEncrypt);
// Two-key triple DES in CBC mode, zero initial vector, no padding.
Bytes TdesCbc(std::span<const uint8_t> key16, std::span<const uint8_t> data, bool bEncrypt);
// The retail MAC over data padded by method 2, an optional block first.
std::array<uint8_t, 8> RetailMac(std::span<const uint8_t> key16, std::span<const uint8_t> data,
                                 const std::optional<std::array<uint8_t, 8>>& initialBlock = std::nullopt);
// Method-2 padding.
Bytes Pad(std::span<const uint8_t> data);
// A BAC key from a seed and a counter, with odd parity.
std::array<uint8_t, 16> DeriveKey(std::span<const uint8_t> seed, uint32_t nCounter);
Bytes RandomBytes(size_t cb);

}  // namespace Ossl

Bytes FromHex(const char* pszHex);
