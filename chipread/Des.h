// DES (FIPS 46-3), two-key triple DES in CBC mode and the retail MAC
// (ISO/IEC 9797-1 MAC algorithm 3 with DES and padding method 2): the ciphers
// of Basic Access Control and secure messaging.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/WinTypes.h"

using DesBlock = std::array<BYTE, 8>;

// One DES key with its 16 round keys.
class CDesKey
{
public:
    explicit CDesKey(std::span<const BYTE, 8> key);
    DesBlock Encrypt(const DesBlock& block) const;
    DesBlock Decrypt(const DesBlock& block) const;

private:
    uint64_t Crypt(uint64_t nBlock, bool bDecrypt) const;
    std::array<uint64_t, 16> m_roundKeys{};  // 48 bits each
};

// Gives each key byte odd parity in bit 0, as DES keys carry it.
void AdjustDesParity(std::span<BYTE> key);

enum : int { CBC_ENCRYPT = 0, CBC_DECRYPT = 1 };

// Two-key triple DES (EDE, K1 = bytes 0-7, K2 = 8-15) in CBC mode with a zero
// initial vector. 1, or -1 when the input is empty or not whole blocks, the key
// is not 16 bytes or the output is smaller than the input.
int TripleDesCbc(std::span<const BYTE> input, std::span<BYTE> output, std::span<const BYTE> key, int nMode);

// Appends 0x80 and zeros up to the next multiple of 8 (ISO/IEC 9797-1 method 2).
void AppendPadding(std::vector<BYTE>& data);

// Retail MAC under a 16-byte key of data padded by method 2; an initial block
// (the send sequence counter) is processed before the data when given.
DesBlock RetailMac(std::span<const BYTE> data, std::span<const BYTE, 16> key,
                   const std::optional<DesBlock>& initialBlock = std::nullopt);
