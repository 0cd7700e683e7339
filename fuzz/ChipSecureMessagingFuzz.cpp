// Answers under secure messaging. The first byte chooses the form: a raw
// answer as the chip sent it; an authentic answer built around the fuzzer's
// plaintext, so that the unwrapping past the MAC check is reached too; or a
// plain command to protect. Its upper bits choose the caller's capacity.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "SecureMessaging.h"
#include "Tlv.h"
#include "core/ByteWriter.h"

namespace {

constexpr size_t CAPACITIES[] = {0, 2, 10, 258, SM_RESPONSE_CAPACITY};

SecureSession FixedSession(uint64_t nSsc)
{
    SecureSession session;
    for (size_t i = 0; i < 16; ++i) {
        session.ksEnc[i] = BYTE(0x10 + 3 * i);
        session.ksMac[i] = BYTE(0xA1 ^ (7 * i));
    }
    session.nSsc = nSsc;
    return session;
}

// DO87 (when there is plaintext), DO99 and a correct DO8E, then the status word.
std::vector<BYTE> AuthenticAnswer(const SecureSession& session, BYTE nPadding, BYTE nSw1, BYTE nSw2,
                                  std::span<const BYTE> plain)
{
    CByteWriter objects;
    const size_t cbWhole = plain.size() / 8 * 8;
    if (cbWhole > 0) {
        std::vector<BYTE> cipher(cbWhole);
        TripleDesCbc(plain.first(cbWhole), cipher, session.ksEnc, CBC_ENCRYPT);
        TlvWriteHeader(objects, 0x87, cipher.size() + 1);
        objects.WriteU8(nPadding);
        objects.WriteBytes(cipher);
    }
    TlvWriteHeader(objects, 0x99, 2);
    objects.WriteU8(nSw1);
    objects.WriteU8(nSw2);
    SecureSession next = session;
    ++next.nSsc;
    const DesBlock mac = RetailMac(objects.Bytes(), session.ksMac, SscBlock(next));
    objects.WriteU8(0x8E);
    objects.WriteU8(0x08);
    objects.WriteBytes(mac);
    objects.WriteU8(nSw1);
    objects.WriteU8(nSw2);
    return objects.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 1 || cbData > 70000) return 0;
    const BYTE nForm = pData[0] % 3;
    const size_t cbCapacity = CAPACITIES[(pData[0] >> 2) % std::size(CAPACITIES)];
    std::span<const BYTE> rest(pData + 1, cbData - 1);

    SecureSession session = FixedSession(0x887022120C06C226ull);
    std::vector<BYTE> out(cbCapacity);
    size_t cbOut = 0;
    int n = 0;
    if (nForm == 0) {
        n = UnprotectResponse(session, rest, out, cbOut);
    } else if (nForm == 1) {
        if (rest.size() < 3) return 0;
        const std::vector<BYTE> answer = AuthenticAnswer(session, rest[0], rest[1], rest[2], rest.subspan(3));
        n = UnprotectResponse(session, answer, out, cbOut);
        // An authentic answer without data is its status word, wherever two bytes fit.
        if (rest.size() < 3 + 8 && cbCapacity >= 2 && n != 0) std::abort();
    } else {
        (void)ProtectCommand(session, rest);
        return 0;
    }
    if (n == 0 && (cbOut > out.size() || cbOut < 2)) std::abort();
    if (n != 0 && cbOut != 0) std::abort();
    return 0;
}
