// OpenSSL behind the oracle functions.
#include "OpenSslOracle.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Lets unique_ptr free the context on every throw below as well as on return.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// Padding is off, so data must be whole 8-byte blocks or Final fails and this throws; the zero IV
// matters only for CBC. The output is sized above the input and cut to the bytes written.
Bytes RunCipher(const EVP_CIPHER* cipher, std::span<const uint8_t> key, std::span<const uint8_t> data, bool bEncrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const uint8_t iv[8] = {};
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, bEncrypt ? 1 : 0) != 1)
        throw std::runtime_error("cipher init");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(data.size() + 16);
    int cbOut = 0, cbFinal = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &cbOut, data.data(), int(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + cbOut, &cbFinal) != 1)
        throw std::runtime_error("cipher run");
    out.resize(size_t(cbOut + cbFinal));
    return out;
}

// K followed by K: two-key EDE then computes E_K(D_K(E_K(x))) = E_K(x), plain single DES.
Bytes DoubledKey(std::span<const uint8_t> key8)
{
    Bytes key(key8.begin(), key8.end());
    key.insert(key.end(), key8.begin(), key8.end());
    return key;
}

}  // namespace

namespace Ossl {

Bytes Sha1(std::span<const uint8_t> data)
{
    Bytes digest(20);
    unsigned cb = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &cb, EVP_sha1(), nullptr) != 1 || cb != 20)
        throw std::runtime_error("sha1");
    return digest;
}

std::array<uint8_t, 8> DesEcb(std::span<const uint8_t> key8, std::span<const uint8_t> block, bool bEncrypt)
{
    // Only the first 8 bytes of block are used, and the first 8 of the output are returned.
    const Bytes out = RunCipher(EVP_des_ede_ecb(), DoubledKey(key8), block.first(8), bEncrypt);
    std::array<uint8_t, 8> result{};
    std::copy_n(out.begin(), 8, result.begin());
    return result;
}

Bytes TdesCbc(std::span<const uint8_t> key16, std::span<const uint8_t> data, bool bEncrypt)
{
    return RunCipher(EVP_des_ede_cbc(), key16, data, bEncrypt);
}

Bytes Pad(std::span<const uint8_t> data)
{
    Bytes padded(data.begin(), data.end());
    padded.push_back(0x80);
    while (padded.size() % 8 != 0) padded.push_back(0);
    return padded;
}

std::array<uint8_t, 8> RetailMac(std::span<const uint8_t> key16, std::span<const uint8_t> data,
                                 const std::optional<std::array<uint8_t, 8>>& initialBlock)
{
    Bytes input;
    // The initial block goes ahead of the padded data and so becomes the first block of the chain.
    if (initialBlock) input.assign(initialBlock->begin(), initialBlock->end());
    const Bytes padded = Pad(data);
    input.insert(input.end(), padded.begin(), padded.end());
    // CBC under K1 alone, then the last block through D(K2) and E(K1).
    const Bytes chain = RunCipher(EVP_des_ede_cbc(), DoubledKey(key16.first(8)), input, true);
    // Only the last CBC block is kept; K2 is bytes 8 to 15 of key16 and K1 bytes 0 to 7.
    const auto last = std::span<const uint8_t>(chain).last(8);
    const auto decrypted = DesEcb(key16.subspan(8, 8), last, false);
    return DesEcb(key16.first(8), decrypted, true);
}

std::array<uint8_t, 16> DeriveKey(std::span<const uint8_t> seed, uint32_t nCounter)
{
    Bytes input(seed.begin(), seed.end());
    // The counter is appended big-endian: 1 adds 00 00 00 01.
    for (int nShift = 24; nShift >= 0; nShift -= 8) input.push_back(uint8_t(nCounter >> nShift));
    const Bytes digest = Sha1(input);
    std::array<uint8_t, 16> key{};
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t b = uint8_t(digest[i] & 0xFE);
        // Bit 0 is set only when the upper seven bits have an even count of ones: 0x00 becomes
        // 0x01, while 0x03 becomes 0x02.
        key[i] = uint8_t(b | (std::popcount(unsigned(b)) % 2 == 0 ? 1 : 0));
    }
    return key;
}

Bytes RandomBytes(size_t cb)
{
    Bytes bytes(cb);
    // A zero count skips RAND_bytes and returns an empty vector.
    if (cb != 0 && RAND_bytes(bytes.data(), int(cb)) != 1) throw std::runtime_error("random");
    return bytes;
}

}  // namespace Ossl

// Whitespace is skipped anywhere, so "5F1F" and "5F 1F" agree; a last unpaired digit is dropped,
// and a non-hex character makes stoi throw.
Bytes FromHex(const char* pszHex)
{
    Bytes bytes;
    int nHigh = -1;
    for (const char* p = pszHex; *p != '\0'; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) continue;
        const int nDigit = std::stoi(std::string(1, *p), nullptr, 16);
        if (nHigh < 0) {
            nHigh = nDigit;
        } else {
            bytes.push_back(uint8_t(nHigh * 16 + nDigit));
            nHigh = -1;
        }
    }
    return bytes;
}
