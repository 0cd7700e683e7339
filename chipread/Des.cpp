// DES from the tables of FIPS 46-3; bit 1 of every table is the most
// significant bit of its input, as the standard numbers them.
#include "Des.h"

#include <algorithm>
#include <bit>

namespace {

// Every table below counts bit positions from 1 at the most significant end, the way Permute reads
// them.
constexpr BYTE INITIAL_PERMUTATION[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr BYTE FINAL_PERMUTATION[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr BYTE EXPANSION[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr BYTE ROUND_PERMUTATION[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr BYTE PERMUTED_CHOICE_1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr BYTE PERMUTED_CHOICE_2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The per-round left rotations of each 28-bit key half add up to 28, so both halves are back at
// their start after round 16.
constexpr BYTE KEY_SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Eight boxes of 64 four-bit entries, each laid out as 4 rows of 16 to match Feistel's row and
// column index.
constexpr BYTE S_BOXES[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit i (from the top) of an nOutBits-wide value is input bit table[i]
// of an nInBits-wide value, both counted from 1 at the most significant end.
template <size_t N>
uint64_t Permute(uint64_t nInput, int nInBits, const BYTE (&table)[N])
{
    // Bits are gathered most significant first. An entry k takes the input bit at shift nInBits -
    // k, so with nInBits 64, entry 58 takes the bit 6 places above the bottom.
    uint64_t nOutput = 0;
    for (size_t i = 0; i < N; ++i)
        nOutput = (nOutput << 1) | ((nInput >> (nInBits - table[i])) & 1u);
    return nOutput;
}

uint64_t Rotate28(uint64_t nHalf, int nShift)
{
    // Rotates within 28 bits, and the mask drops whatever is pushed past bit 27. The shifts come
    // from KEY_SHIFTS and are only 1 or 2, so 28 - nShift stays in range.
    return ((nHalf << nShift) | (nHalf >> (28 - nShift))) & 0x0FFFFFFFu;
}

uint32_t Feistel(uint32_t nRight, uint64_t nRoundKey)
{
    // The 32-bit half is expanded to 48 bits to line up with the 48-bit round key.
    const uint64_t nMixed = Permute(nRight, 32, EXPANSION) ^ nRoundKey;
    uint32_t nSubstituted = 0;
    for (int nBox = 0; nBox < 8; ++nBox) {
        // Six-bit groups are taken from the top: box 0 reads bits 47 to 42, and box 7 reads bits 5
        // to 0.
        const unsigned nSix = unsigned(nMixed >> (42 - 6 * nBox)) & 0x3Fu;
        // The row comes from the first and last of the six bits and the column from the middle
        // four. For example, 0b100001 gives row 3, column 0.
        const unsigned nRow = ((nSix >> 4) & 2u) | (nSix & 1u);
        const unsigned nColumn = (nSix >> 1) & 0xFu;
        nSubstituted = (nSubstituted << 4) | S_BOXES[nBox][nRow * 16 + nColumn];
    }
    // The eight four-bit outputs fill the 32 bits in box order before the round permutation.
    return uint32_t(Permute(nSubstituted, 32, ROUND_PERMUTATION));
}

uint64_t LoadBlock(const DesBlock& block)
{
    uint64_t n = 0;
    // Big-endian: byte 0 becomes the top eight bits of the value.
    for (BYTE b : block) n = (n << 8) | b;
    return n;
}

DesBlock StoreBlock(uint64_t n)
{
    DesBlock block{};
    // The reverse of LoadBlock: the lowest byte of n goes to index 7.
    for (int i = 7; i >= 0; --i, n >>= 8) block[size_t(i)] = BYTE(n);
    return block;
}

DesBlock Xor(const DesBlock& a, const DesBlock& b)
{
    DesBlock result{};
    for (size_t i = 0; i < 8; ++i) result[i] = BYTE(a[i] ^ b[i]);
    return result;
}

}  // namespace

CDesKey::CDesKey(std::span<const BYTE, 8> key)
{
    uint64_t nKey = 0;
    for (BYTE b : key) nKey = (nKey << 8) | b;
    // PC-1 keeps 56 of the 64 key bits, which are then split into two 28-bit halves.
    const uint64_t nChosen = Permute(nKey, 64, PERMUTED_CHOICE_1);
    uint64_t nLeft = nChosen >> 28;
    uint64_t nRight = nChosen & 0x0FFFFFFFu;
    for (size_t nRound = 0; nRound < 16; ++nRound) {
        nLeft = Rotate28(nLeft, KEY_SHIFTS[nRound]);
        nRight = Rotate28(nRight, KEY_SHIFTS[nRound]);
        // All 16 round keys of 48 bits are made once here, so Crypt only looks them up.
        m_roundKeys[nRound] = Permute((nLeft << 28) | nRight, 56, PERMUTED_CHOICE_2);
    }
}

uint64_t CDesKey::Crypt(uint64_t nBlock, bool bDecrypt) const
{
    const uint64_t nPermuted = Permute(nBlock, 64, INITIAL_PERMUTATION);
    uint32_t nLeft = uint32_t(nPermuted >> 32);
    uint32_t nRight = uint32_t(nPermuted);
    for (size_t nRound = 0; nRound < 16; ++nRound) {
        // Decryption runs the same network with the round keys in reverse order.
        const uint64_t nKey = m_roundKeys[bDecrypt ? 15 - nRound : nRound];
        const uint32_t nNext = nLeft ^ Feistel(nRight, nKey);
        nLeft = nRight;
        nRight = nNext;
    }
    // The halves leave the last round swapped.
    return Permute((uint64_t(nRight) << 32) | nLeft, 64, FINAL_PERMUTATION);
}

DesBlock CDesKey::Encrypt(const DesBlock& block) const
{
    return StoreBlock(Crypt(LoadBlock(block), false));
}

DesBlock CDesKey::Decrypt(const DesBlock& block) const
{
    return StoreBlock(Crypt(LoadBlock(block), true));
}

void AdjustDesParity(std::span<BYTE> key)
{
    for (BYTE& b : key) {
        const BYTE nHigh = BYTE(b & 0xFE);
        // The top seven bits are kept, and the low bit is set so the byte has an odd number of
        // ones. For example, 0x00 becomes 0x01 and 0x03 becomes 0x02.
        b = BYTE(nHigh | ((std::popcount(unsigned(nHigh)) % 2 == 0) ? 1 : 0));
    }
}

int TripleDesCbc(std::span<const BYTE> input, std::span<BYTE> output, std::span<const BYTE> key, int nMode)
{
    // Input must be whole 8-byte blocks, the key must be 16 bytes (K1 then K2) and the output at
    // least as long as the input. Otherwise the result is -1 and nothing is written.
    if (input.empty() || input.size() % 8 != 0 || key.size() != 16 || output.size() < input.size())
        return -1;
    if (nMode != CBC_ENCRYPT && nMode != CBC_DECRYPT) return -1;
    const CDesKey key1(key.subspan<0, 8>());
    const CDesKey key2(key.subspan<8, 8>());
    // A zero block starts the chain, so each call begins a fresh CBC run.
    DesBlock chain{};
    for (size_t nPos = 0; nPos < input.size(); nPos += 8) {
        DesBlock block{};
        std::copy_n(input.begin() + ptrdiff_t(nPos), 8, block.begin());
        DesBlock result{};
        if (nMode == CBC_ENCRYPT) {
            // Two-key triple DES (K1 encrypt, K2 decrypt, K1 encrypt) on the block XORed with the
            // previous ciphertext block.
            result = key1.Encrypt(key2.Decrypt(key1.Encrypt(Xor(block, chain))));
            chain = result;
        } else {
            result = Xor(key1.Decrypt(key2.Encrypt(key1.Decrypt(block))), chain);
            // Decryption chains on the incoming ciphertext block, which was copied into block
            // before any output is written.
            chain = block;
        }
        std::copy(result.begin(), result.end(), output.begin() + ptrdiff_t(nPos));
    }
    // Success is reported as 1, not 0.
    return 1;
}

void AppendPadding(std::vector<BYTE>& data)
{
    // 0x80 is always added, so data already a multiple of 8 gains a whole block: 32 bytes become
    // 40.
    data.push_back(0x80);
    while (data.size() % 8 != 0) data.push_back(0x00);
}

DesBlock RetailMac(std::span<const BYTE> data, std::span<const BYTE, 16> key, const std::optional<DesBlock>& initialBlock)
{
    std::vector<BYTE> padded(data.begin(), data.end());
    AppendPadding(padded);
    const CDesKey key1(key.subspan<0, 8>());
    const CDesKey key2(key.subspan<8, 8>());
    DesBlock value{};
    // An initial block is first encrypted under K1 and then starts the chain; without one the
    // chain starts at zero.
    if (initialBlock) value = key1.Encrypt(*initialBlock);
    for (size_t nPos = 0; nPos < padded.size(); nPos += 8) {
        DesBlock block{};
        std::copy_n(padded.begin() + ptrdiff_t(nPos), 8, block.begin());
        // Each block passes through single DES under K1 only.
        value = key1.Encrypt(Xor(value, block));
    }
    // Only the final value gets the K2 decrypt and the K1 encrypt that end the retail MAC.
    return key1.Encrypt(key2.Decrypt(value));
}
