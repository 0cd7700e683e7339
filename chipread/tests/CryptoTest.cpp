// DES, triple DES, the retail MAC and SHA-1 against published vectors and
// against OpenSSL on random inputs.
#include <gtest/gtest.h>

#include <random>

#include "ByteArrays.h"
#include "Des.h"
#include "OpenSslOracle.h"
#include "Sha1.h"

namespace {

// Each byte is the low eight bits of one generator draw, so a fixed seed gives the same inputs on
// every run.
Bytes Random(std::mt19937& rng, size_t cb)
{
    Bytes bytes(cb);
    for (auto& b : bytes) b = uint8_t(rng());
    return bytes;
}

}  // namespace

TEST(ChipReadCrypto, PublishedVectors)
{
    // FIPS 180 "abc" and the two-block message; the classic DES worked example.
    const Bytes abc = {'a', 'b', 'c'};
    // "abc" fits one block, the 56-byte message pushes its length into a second block, and the
    // empty input is all padding.
    EXPECT_EQ(ToBytes(Sha1(abc)), FromHex("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(ToBytes(Sha1(Bytes(two.begin(), two.end()))), FromHex("84983E441C3BD26EBAAE4AA1F95129E5E54670F1"));
    EXPECT_EQ(ToBytes(Sha1({})), FromHex("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));

    // Key, plaintext and ciphertext of the classic DES worked example; decrypting must give the
    // plaintext back.
    const Bytes key = FromHex("133457799BBCDFF1");
    const CDesKey des(std::span<const BYTE, 8>(key.data(), 8));
    DesBlock plain{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const DesBlock cipher = des.Encrypt(plain);
    EXPECT_EQ(ToBytes(cipher), FromHex("85E813540F0AB405"));
    EXPECT_EQ(des.Decrypt(cipher), plain);
}

TEST(ChipReadCrypto, AgreesWithOpenSslOnRandomInputs)
{
    // A fixed seed makes any disagreement reproducible.
    std::mt19937 rng(20240611);
    for (int nRun = 0; nRun < 200; ++nRun) {
        const Bytes key = Random(rng, 16);
        const std::span<const BYTE, 16> key16(key.data(), 16);

        const Bytes block = Random(rng, 8);
        DesBlock in{};
        std::copy(block.begin(), block.end(), in.begin());
        const CDesKey des(key16.first<8>());
        EXPECT_EQ(ToBytes(des.Encrypt(in)), ToBytes(Ossl::DesEcb(key16.first(8), block, true)));
        EXPECT_EQ(ToBytes(des.Decrypt(in)), ToBytes(Ossl::DesEcb(key16.first(8), block, false)));

        // Between 8 and 320 bytes, always whole blocks. TripleDesCbc returns 1 on success, and
        // decryption must give the data back.
        const Bytes data = Random(rng, 8 * (1 + rng() % 40));
        Bytes encrypted(data.size()), decrypted(data.size());
        ASSERT_EQ(TripleDesCbc(data, encrypted, key, CBC_ENCRYPT), 1);
        EXPECT_EQ(encrypted, Ossl::TdesCbc(key, data, true));
        ASSERT_EQ(TripleDesCbc(encrypted, decrypted, key, CBC_DECRYPT), 1);
        EXPECT_EQ(decrypted, data);

        // Every length around the padding and block edges.
        const Bytes message = Random(rng, rng() % 130);
        EXPECT_EQ(ToBytes(RetailMac(message, key16)), ToBytes(Ossl::RetailMac(key, message)));
        const Bytes ssc = Random(rng, 8);
        DesBlock initial{};
        std::copy(ssc.begin(), ssc.end(), initial.begin());
        // The second MAC starts from a random block, as secure messaging starts it from the
        // counter.
        EXPECT_EQ(ToBytes(RetailMac(message, key16, initial)), ToBytes(Ossl::RetailMac(key, message, initial)));
        EXPECT_EQ(ToBytes(Sha1(message)), Ossl::Sha1(message));
    }
    // Lengths around the 56-byte padding limit and the 64-byte block edge.
    for (size_t cb : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const Bytes message = Random(rng, cb);
        EXPECT_EQ(ToBytes(Sha1(message)), Ossl::Sha1(message)) << cb << " bytes";
    }
}

TEST(ChipReadCrypto, TripleDesRefusesWhatIsNotWholeBlocksOrATwoKeyKey)
{
    // Each call returns -1: empty input, twelve bytes, a fifteen-byte key, and output shorter than
    // input.
    const Bytes key(16, 0x11), shortKey(15, 0x11), data(16, 0x22);
    Bytes out(16);
    EXPECT_EQ(TripleDesCbc({}, out, key, CBC_ENCRYPT), -1);
    EXPECT_EQ(TripleDesCbc(std::span(data).first(12), out, key, CBC_ENCRYPT), -1);
    EXPECT_EQ(TripleDesCbc(data, out, shortKey, CBC_ENCRYPT), -1);
    EXPECT_EQ(TripleDesCbc(data, std::span(out).first(8), key, CBC_DECRYPT), -1);
}

TEST(ChipReadCrypto, ParityMakesEveryKeyByteOdd)
{
    // Only the lowest bit changes, so every byte ends with an odd number of set bits: 00 becomes
    // 01, FF becomes FE and 12 becomes 13. FE, 7F and 80 already have an odd count and stay.
    Bytes key = {0x00, 0x01, 0xFE, 0xFF, 0x7F, 0x80, 0x12, 0x13};
    AdjustDesParity(key);
    EXPECT_EQ(key, FromHex("01 01 FE FE 7F 80 13 13"));
}
