// The virtual passport's command handling and secure messaging.
#include "VirtualPassport.h"

#include <algorithm>

namespace {

// Status words hold SW1 SW2 in one value and are sent high byte first.
constexpr uint16_t SW_OK = 0x9000;
constexpr uint16_t SW_WRONG_LENGTH = 0x6700;
constexpr uint16_t SW_AUTHENTICATION_FAILED = 0x6300;
constexpr uint16_t SW_SECURITY_NOT_SATISFIED = 0x6982;
constexpr uint16_t SW_CONDITIONS_NOT_SATISFIED = 0x6985;
constexpr uint16_t SW_NO_FILE_SELECTED = 0x6986;
constexpr uint16_t SW_SM_OBJECTS_WRONG = 0x6988;
constexpr uint16_t SW_FILE_NOT_FOUND = 0x6A82;
constexpr uint16_t SW_WRONG_OFFSET = 0x6B00;
constexpr uint16_t SW_INS_NOT_SUPPORTED = 0x6D00;

// SELECT by name succeeds only for exactly these bytes.
const Bytes PASSPORT_AID = {0xA0, 0x00, 0x00, 0x02, 0x47, 0x10, 0x01};

// Big-endian 8-byte form of the counter, as passed to RetailMac.
std::array<uint8_t, 8> SscBytes(uint64_t nSsc)
{
    std::array<uint8_t, 8> block{};
    for (size_t i = 0; i < 8; ++i) block[i] = uint8_t(nSsc >> (56 - 8 * i));
    return block;
}

// element is the whole TLV with its header, which goes into the command MAC; value is the content
// alone.
struct DataObject {
    uint8_t nTag = 0;
    Bytes element;
    Bytes value;
};

// The chip's own small reader of the objects of a protected command.
std::optional<std::vector<DataObject>> ReadObjects(std::span<const uint8_t> bytes)
{
    // Only one-byte tags are read, with lengths in short form or after 81 or 82. Any other long
    // form, a truncated header or a value running past the end gives nullopt, while empty input
    // gives an empty list.
    std::vector<DataObject> objects;
    size_t nPos = 0;
    while (nPos < bytes.size()) {
        const size_t nStart = nPos;
        if (bytes.size() - nPos < 2) return std::nullopt;
        const uint8_t nTag = bytes[nPos++];
        size_t cb = bytes[nPos++];
        if (cb == 0x81 || cb == 0x82) {
            const size_t nBytes = cb & 0x7F;
            if (bytes.size() - nPos < nBytes) return std::nullopt;
            cb = 0;
            for (size_t i = 0; i < nBytes; ++i) cb = (cb << 8) | bytes[nPos++];
        } else if (cb >= 0x80) {
            return std::nullopt;
        }
        if (bytes.size() - nPos < cb) return std::nullopt;
        DataObject object;
        object.nTag = nTag;
        object.element.assign(bytes.begin() + ptrdiff_t(nStart), bytes.begin() + ptrdiff_t(nPos + cb));
        object.value.assign(bytes.begin() + ptrdiff_t(nPos), bytes.begin() + ptrdiff_t(nPos + cb));
        objects.push_back(std::move(object));
        nPos += cb;
    }
    return objects;
}

// Drops trailing zeros and then one 0x80 if it comes before them: 41 42 80 00 00 gives 41 42, and
// 41 42 43 00 gives 41 42 43.
Bytes Unpad(const Bytes& padded)
{
    size_t cb = padded.size();
    while (cb > 0 && padded[cb - 1] == 0) --cb;
    if (cb > 0 && padded[cb - 1] == 0x80) --cb;
    return Bytes(padded.begin(), padded.begin() + ptrdiff_t(cb));
}

}  // namespace

CVirtualPassport::CVirtualPassport(PassportOptions options, std::map<uint16_t, Bytes> files)
    : m_options(std::move(options)), m_files(std::move(files))
{
    // The key seed is the first 16 bytes of the SHA-1 of the MRZ information. DeriveKey with
    // counter 1 gives the encryption key and with counter 2 the MAC key; both are set only here.
    const Bytes info(m_options.mrzInformation.begin(), m_options.mrzInformation.end());
    const Bytes digest = Ossl::Sha1(info);
    const std::span<const uint8_t> seed(digest.data(), 16);
    m_kEnc = Ossl::DeriveKey(seed, 1);
    m_kMac = Ossl::DeriveKey(seed, 2);
}

Bytes CVirtualPassport::Respond(std::span<const uint8_t> apdu)
{
    const Bytes command(apdu.begin(), apdu.end());
    Bytes wire;
    // A command shorter than a header is refused with 67 00 and is not recorded in Seen().
    if (apdu.size() < 4) {
        wire = {uint8_t(SW_WRONG_LENGTH >> 8), uint8_t(SW_WRONG_LENGTH)};
    } else if ((apdu[0] & 0x0C) == 0x0C) {
        std::optional<Bytes> plain = m_session ? Unwrap(apdu) : std::nullopt;
        if (!plain) {
            // A broken protected command ends the session, as on a real chip.
            m_session.reset();
            wire = {uint8_t(SW_SM_OBJECTS_WRONG >> 8), uint8_t(SW_SM_OBJECTS_WRONG)};
        } else {
            m_seen.push_back({*plain, true});
            wire = Wrap(Dispatch(*plain, true));
        }
    } else {
        m_seen.push_back({command, false});
        const Answer answer = Dispatch(apdu, false);
        wire = answer.data;
        wire.push_back(uint8_t(answer.wStatus >> 8));
        wire.push_back(uint8_t(answer.wStatus));
    }
    // tamper gets the command as received and may change the answer in place before it is
    // returned.
    if (tamper) tamper(command, wire);
    return wire;
}

CVirtualPassport::Answer CVirtualPassport::Dispatch(std::span<const uint8_t> command, bool bProtected)
{
    // Respond and Unwrap both pass at least the four header bytes. Data is taken only when a byte
    // follows Lc and is cut to what the command holds, so a 5-byte command has no data and its
    // fifth byte counts as Le.
    const uint8_t nIns = command[1];
    const uint8_t nP1 = command[2];
    const std::span<const uint8_t> data =
        command.size() > 5 ? command.subspan(5, std::min<size_t>(command[4], command.size() - 5))
                           : std::span<const uint8_t>();
    const bool bFileAccessAllowed = !m_options.bRequireBac || bProtected;

    // SELECT by name drops any session and file selection, so BAC must run again after it.
    if (nIns == 0xA4 && nP1 == 0x04) {
        if (!std::equal(data.begin(), data.end(), PASSPORT_AID.begin(), PASSPORT_AID.end()))
            return {{}, SW_FILE_NOT_FOUND};
        m_session.reset();
        m_selected.reset();
        return {};
    }
    // GET CHALLENGE and EXTERNAL AUTHENTICATE are answered whether or not the command came
    // protected.
    if (nIns == 0x84) return GetChallenge(command);
    if (nIns == 0x82) return ExternalAuthenticate(command);
    if (nIns == 0xA4 && nP1 == 0x02) {
        if (!bFileAccessAllowed) return {{}, SW_SECURITY_NOT_SATISFIED};
        if (data.size() != 2) return {{}, SW_WRONG_LENGTH};
        const uint16_t wFid = uint16_t((data[0] << 8) | data[1]);
        if (!m_files.contains(wFid)) return {{}, SW_FILE_NOT_FOUND};
        m_selected = wFid;
        return {};
    }
    if (nIns == 0xB0) {
        if (!bFileAccessAllowed) return {{}, SW_SECURITY_NOT_SATISFIED};
        return ReadBinary(command);
    }
    return {{}, SW_INS_NOT_SUPPORTED};
}

CVirtualPassport::Answer CVirtualPassport::GetChallenge(std::span<const uint8_t> command)
{
    if (!m_options.bSupportsBac) return {{}, SW_INS_NOT_SUPPORTED};
    // Only the 5-byte form with Le 8 is accepted, and each call replaces the stored RND.ICC.
    if (command.size() != 5 || command[4] != 8) return {{}, SW_WRONG_LENGTH};
    const Bytes random = Ossl::RandomBytes(8);
    m_rndIcc.emplace();
    std::copy(random.begin(), random.end(), m_rndIcc->begin());
    return {random, SW_OK};
}

CVirtualPassport::Answer CVirtualPassport::ExternalAuthenticate(std::span<const uint8_t> command)
{
    if (!m_options.bSupportsBac) return {{}, SW_INS_NOT_SUPPORTED};
    if (!m_rndIcc) return {{}, SW_CONDITIONS_NOT_SATISFIED};
    const std::array<uint8_t, 8> rndIcc = *m_rndIcc;
    m_rndIcc.reset();  // one challenge, one try
    // The 46 bytes are the header, Lc 0x28, 32 bytes of E.IFD, 8 bytes of MAC and Le; the
    // challenge is already used up even when the length is wrong.
    if (command.size() != 46 || command[4] != 0x28) return {{}, SW_WRONG_LENGTH};
    const std::span<const uint8_t> eIfd = command.subspan(5, 32);
    const std::span<const uint8_t> mIfd = command.subspan(37, 8);
    const auto mac = Ossl::RetailMac(m_kMac, eIfd);
    if (!std::equal(mac.begin(), mac.end(), mIfd.begin())) return {{}, SW_AUTHENTICATION_FAILED};
    // Decrypted S holds RND.IFD in bytes 0..7 and the chip's challenge in bytes 8..15; bytes
    // 16..31 are the terminal's material that is XORed into the seed below.
    const Bytes s = Ossl::TdesCbc(m_kEnc, eIfd, false);
    if (!std::equal(rndIcc.begin(), rndIcc.end(), s.begin() + 8)) return {{}, SW_AUTHENTICATION_FAILED};

    const Bytes kIcc = Ossl::RandomBytes(16);
    Bytes r(rndIcc.begin(), rndIcc.end());
    r.insert(r.end(), s.begin(), s.begin() + 8);  // RND.IFD
    r.insert(r.end(), kIcc.begin(), kIcc.end());
    Bytes answer = Ossl::TdesCbc(m_kEnc, r, true);
    const auto mIcc = Ossl::RetailMac(m_kMac, answer);
    answer.insert(answer.end(), mIcc.begin(), mIcc.end());

    Session session;
    Bytes seed(16);
    for (size_t i = 0; i < 16; ++i) seed[i] = uint8_t(s[16 + i] ^ kIcc[i]);
    session.ksEnc = Ossl::DeriveKey(seed, 1);
    session.ksMac = Ossl::DeriveKey(seed, 2);
    // SSC joins the last four bytes of RND.ICC with the last four bytes of RND.IFD, with RND.ICC
    // in the high half.
    for (size_t i = 4; i < 8; ++i) session.nSsc = (session.nSsc << 8) | rndIcc[i];
    for (size_t i = 4; i < 8; ++i) session.nSsc = (session.nSsc << 8) | s[i];
    m_session = session;
    return {answer, SW_OK};
}

CVirtualPassport::Answer CVirtualPassport::ReadBinary(std::span<const uint8_t> command)
{
    if (!m_selected) return {{}, SW_NO_FILE_SELECTED};
    const Bytes& file = m_files.at(*m_selected);
    // P1 P2 give the offset as 16 bits, and an offset at or past the file's end gets 6B 00.
    const size_t nOffset = size_t((command[2] << 8) | command[3]);
    if (nOffset >= file.size()) return {{}, SW_WRONG_OFFSET};
    // Le 00 or no Le asks for 256 bytes. The answer is also capped by cbMaxRead and by the bytes
    // left, so a 12-byte file read from offset 0 with Le 00 returns 12 bytes.
    size_t cbWanted = command.size() >= 5 && command[4] != 0 ? command[4] : 256;
    cbWanted = std::min({cbWanted, m_options.cbMaxRead, file.size() - nOffset});
    return {Bytes(file.begin() + ptrdiff_t(nOffset), file.begin() + ptrdiff_t(nOffset + cbWanted)), SW_OK};
}

std::optional<Bytes> CVirtualPassport::Unwrap(std::span<const uint8_t> apdu)
{
    // CLA INS P1 P2 Lc objects 00
    if (apdu.size() < 6 || size_t(apdu[4]) + 6 != apdu.size()) return std::nullopt;
    // Lc + 6 must equal the size, so only the short form is understood; when a tag repeats, the
    // last object wins.
    auto objects = ReadObjects(apdu.subspan(5, apdu[4]));
    if (!objects) return std::nullopt;
    const DataObject* do87 = nullptr;
    const DataObject* do97 = nullptr;
    const DataObject* do8E = nullptr;
    for (const auto& object : *objects) {
        if (object.nTag == 0x87) do87 = &object;
        if (object.nTag == 0x97) do97 = &object;
        if (object.nTag == 0x8E) do8E = &object;
    }
    if (do8E == nullptr || do8E->value.size() != 8) return std::nullopt;

    // The counter moves before the MAC is checked, so a failed check still uses up a value;
    // Respond then ends the session.
    ++m_session->nSsc;
    // The MAC input is the header as received, padded to a block with 80 00 00 00, then DO87 and
    // DO97 in that order, whatever order they came in.
    Bytes macInput = {uint8_t(apdu[0]), apdu[1], apdu[2], apdu[3], 0x80, 0, 0, 0};
    if (do87) macInput.insert(macInput.end(), do87->element.begin(), do87->element.end());
    if (do97) macInput.insert(macInput.end(), do97->element.begin(), do97->element.end());
    const auto mac = Ossl::RetailMac(m_session->ksMac, macInput, SscBytes(m_session->nSsc));
    if (!std::equal(mac.begin(), mac.end(), do8E->value.begin())) return std::nullopt;

    // The plain command is rebuilt with CLA 00, Lc from the unpadded data and Le from DO97, and
    // this is what Seen() records.
    Bytes plain = {0x00, apdu[1], apdu[2], apdu[3]};
    if (do87) {
        // DO87 must carry indicator 01 and at least one whole block of ciphertext.
        if (do87->value.size() < 9 || do87->value[0] != 0x01 || (do87->value.size() - 1) % 8 != 0) return std::nullopt;
        const Bytes data = Unpad(Ossl::TdesCbc(m_session->ksEnc, std::span(do87->value).subspan(1), false));
        plain.push_back(uint8_t(data.size()));
        plain.insert(plain.end(), data.begin(), data.end());
    }
    if (do97) {
        if (do97->value.size() != 1) return std::nullopt;
        plain.push_back(do97->value[0]);
    }
    return plain;
}

Bytes CVirtualPassport::Wrap(const Answer& answer)
{
    // A refusal of the protected command before any data is answered plainly
    // when the session is gone (it was ended by Dispatch).
    if (!m_session) return {uint8_t(answer.wStatus >> 8), uint8_t(answer.wStatus)};
    Bytes objects;
    if (!answer.data.empty()) {
        Bytes value = {0x01};
        const Bytes cipher = Ossl::TdesCbc(m_session->ksEnc, Ossl::Pad(answer.data), true);
        value.insert(value.end(), cipher.begin(), cipher.end());
        // The length form follows the size: below 0x80 one byte, up to 0xFF after 81, otherwise 82
        // and two bytes. A 16-byte ciphertext gives a 17-byte value and the header 87 11.
        if (value.size() < 0x80) {
            objects = {0x87, uint8_t(value.size())};
        } else if (value.size() <= 0xFF) {
            objects = {0x87, 0x81, uint8_t(value.size())};
        } else {
            objects = {0x87, 0x82, uint8_t(value.size() >> 8), uint8_t(value.size())};
        }
        objects.insert(objects.end(), value.begin(), value.end());
    }
    objects.insert(objects.end(), {0x99, 0x02, uint8_t(answer.wStatus >> 8), uint8_t(answer.wStatus)});
    // The counter advances once for the answer, after the step Unwrap took for the command, and
    // the MAC covers only DO87 and DO99.
    ++m_session->nSsc;
    const auto mac = Ossl::RetailMac(m_session->ksMac, objects, SscBytes(m_session->nSsc));
    objects.insert(objects.end(), {0x8E, 0x08});
    objects.insert(objects.end(), mac.begin(), mac.end());
    objects.push_back(uint8_t(answer.wStatus >> 8));
    objects.push_back(uint8_t(answer.wStatus));
    return objects;
}
