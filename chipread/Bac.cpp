// Basic Access Control. The MRZ, the keys and the random values never reach
// a log: whoever reads the log must not be able to read the chip.
#include "Bac.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Des.h"
#include "Sha1.h"

namespace {

constexpr std::array<BYTE, 5> GET_CHALLENGE = {0x00, 0x84, 0x00, 0x00, 0x08};
// These are the capacities offered to the transport for each answer. The authenticate one must be
// larger than the 42 bytes that are checked below.
constexpr size_t CHALLENGE_CAPACITY = 512;
constexpr size_t EXTERNAL_AUTHENTICATE_CAPACITY = 64;

template <size_t N>
bool Equal(std::span<const BYTE> a, const std::array<BYTE, N>& b)
{
    // The length is compared first, so a span that is shorter or longer than N never matches.
    return a.size() == N && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

bool FillSystemRandom(std::span<BYTE> bytes)
{
    size_t cbDone = 0;
    // getrandom may hand back fewer bytes than asked, or fail with EINTR when a signal arrives.
    // The loop keeps asking until the span is full, retries interrupted calls and gives up on any
    // other error.
    while (cbDone < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + cbDone, bytes.size() - cbDone, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        cbDone += size_t(n);
    }
    return true;
}

std::optional<std::array<char, 24>> MrzInformation(std::string_view mrzLine2)
{
    // 28 characters reach the end of the last field copied below (offset 21 plus 7).
    if (mrzLine2.size() < 28) return std::nullopt;
    // The 24 bytes are the three fields back to back, at 0, 10 and 17. Characters 10 to 12 and 20
    // of the line are left out.
    std::array<char, 24> info{};
    std::copy_n(mrzLine2.begin(), 10, info.begin());           // document number, check digit
    std::copy_n(mrzLine2.begin() + 13, 7, info.begin() + 10);  // date of birth, check digit
    std::copy_n(mrzLine2.begin() + 21, 7, info.begin() + 17);  // date of expiry, check digit
    return info;
}

DesKey16 ComputeKseed(std::span<const char, 24> mrzInformation)
{
    std::array<BYTE, 24> bytes{};
    // Each char is taken as its byte value, so the hash runs over the MRZ text as stored.
    std::transform(mrzInformation.begin(), mrzInformation.end(), bytes.begin(), [](char c) { return BYTE(c); });
    const Sha1Digest digest = Sha1(bytes);
    DesKey16 seed{};
    std::copy_n(digest.begin(), 16, seed.begin());
    return seed;
}

DesKey16 DeriveKey(std::span<const BYTE> seed, DWORD dwCounter)
{
    std::vector<BYTE> input(seed.begin(), seed.end());
    // The counter follows the seed as four big-endian bytes, so counter 1 appends 00 00 00 01.
    for (int nShift = 24; nShift >= 0; nShift -= 8) input.push_back(BYTE(dwCounter >> nShift));
    const Sha1Digest digest = Sha1(input);
    DesKey16 key{};
    std::copy_n(digest.begin(), 16, key.begin());
    // Each key byte gets its low bit set to give odd parity.
    AdjustDesParity(key);
    return key;
}

int BacAuthenticate(CCommandChannel& channel, std::string_view mrzLine2, SecureSession& session,
                    const RandomFill& fillRandom)
{
    auto info = MrzInformation(mrzLine2);
    if (!info) return -1;
    // Kseed yields the access keys. The same DeriveKey step later runs on the session seed to make
    // the session keys.
    const DesKey16 seed = ComputeKseed(*info);
    const DesKey16 kEnc = DeriveKey(seed, 1);
    const DesKey16 kMac = DeriveKey(seed, 2);

    std::array<BYTE, CHALLENGE_CAPACITY> challenge{};
    const ExchangeResult challenged = channel.Exchange(GET_CHALLENGE, challenge);
    if (challenged.nResult < 0) return -1;
    // An answer must hold 8 challenge bytes followed by the two-byte status word.
    if (challenged.cbReceived < 8 + 2) return -1;  // no challenge in it: a refusal
    std::array<BYTE, 8> rndIcc{};
    std::copy_n(challenge.begin(), 8, rndIcc.begin());

    // S = RND.IFD, RND.ICC, K.IFD
    std::array<BYTE, 32> s{};
    // S is filled in three parts: 8 random bytes at 0, the chip's challenge at 8 (copied below)
    // and 16 random bytes at 16. A missing or failing random source ends the run before the second
    // command is sent.
    if (!fillRandom || !fillRandom(std::span<BYTE>(s).subspan(0, 8)) || !fillRandom(std::span<BYTE>(s).subspan(16, 16)))
        return -1;
    std::copy(rndIcc.begin(), rndIcc.end(), s.begin() + 8);
    std::array<BYTE, 8> rndIfd{};
    std::copy_n(s.begin(), 8, rndIfd.begin());
    std::array<BYTE, 16> kIfd{};
    std::copy_n(s.begin() + 16, 16, kIfd.begin());

    std::array<BYTE, 46> command = {0x00, 0x82, 0x00, 0x00, 0x28};
    // The command is a five-byte header, then S encrypted under kEnc at bytes 5 to 36, its MAC at
    // 37 to 44 and a final byte at 45. The encryption writes straight into the command.
    const std::span<BYTE> eIfd = std::span<BYTE>(command).subspan(5, 32);
    TripleDesCbc(s, eIfd, kEnc, CBC_ENCRYPT);
    // The MAC covers the ciphertext, not S.
    const DesBlock mIfd = RetailMac(eIfd, kMac);
    std::copy(mIfd.begin(), mIfd.end(), command.begin() + 37);
    command[45] = 0x28;

    std::array<BYTE, EXTERNAL_AUTHENTICATE_CAPACITY> answer{};
    const ExchangeResult authenticated = channel.Exchange(command, answer);
    // A failed exchange passes the transport's own negative code through, unlike the other checks,
    // which return -1.
    if (authenticated.nResult < 0) return authenticated.nResult;
    // E.ICC and its MAC, then the status word: a refusal (a bare 63 00 for a
    // wrong MRZ) carries neither.
    if (authenticated.cbReceived < 40 + 2) return -1;
    const std::span<const BYTE> eIcc = std::span<const BYTE>(answer).first(32);
    const DesBlock mIcc = RetailMac(eIcc, kMac);
    // The chip's MAC is checked before anything is decrypted, so an answer made under other keys
    // is turned away here.
    if (!std::equal(mIcc.begin(), mIcc.end(), answer.begin() + 32)) return -1;

    std::array<BYTE, 32> r{};
    TripleDesCbc(eIcc, r, kEnc, CBC_DECRYPT);
    // The decrypted R must start with RND.ICC and then RND.IFD, the reverse of the order in S.
    // This shows the chip holds the same keys and answered this run's nonce.
    if (!Equal(std::span<const BYTE>(r).first(8), rndIcc) || !Equal(std::span<const BYTE>(r).subspan(8, 8), rndIfd))
        return -1;

    std::array<BYTE, 16> sessionSeed{};
    // The session seed is K.IFD XORed with the last 16 bytes of R.
    for (size_t i = 0; i < 16; ++i) sessionSeed[i] = BYTE(kIfd[i] ^ r[16 + i]);
    session.ksEnc = DeriveKey(sessionSeed, 1);
    session.ksMac = DeriveKey(sessionSeed, 2);
    session.nSsc = 0;
    // The send sequence counter is the low four bytes of RND.ICC followed by the low four of
    // RND.IFD, shifted in big-endian as one 64-bit value.
    for (size_t i = 4; i < 8; ++i) session.nSsc = (session.nSsc << 8) | rndIcc[i];
    for (size_t i = 4; i < 8; ++i) session.nSsc = (session.nSsc << 8) | rndIfd[i];
    return 0;
}
