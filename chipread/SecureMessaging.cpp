// Wrapping and unwrapping of secure messaging. The unwrapping explains its
// refusals on standard error: they are for whoever debugs a chip, not status
// texts for the user.
#include "SecureMessaging.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "Tlv.h"
#include "core/ByteWriter.h"

namespace {

struct CommandBody {
    std::span<const BYTE> data;
    std::optional<DWORD> le;
};

// Splits the body of a plain command by its ISO/IEC 7816-4 case.
std::optional<CommandBody> ParseCommandBody(std::span<const BYTE> command)
{
    const size_t n = command.size();
    CommandBody body;
    if (n == 4) return body;
    // A five-byte command is case 2 short, so in 00 B0 00 00 04 the fifth byte is Le and asks for
    // four bytes.
    if (n == 5) {
        body.le = command[4];
        return body;
    }
    // From six bytes on, a nonzero fifth byte is a short Lc. The min keeps subspan inside the
    // command when Lc claims more than is there, and the length checks then refuse it.
    const size_t cbShort = command[4];
    if (cbShort != 0) {
        body.data = command.subspan(5, std::min(cbShort, n - 5));
        // Case 3 short, e.g. 00 A4 02 0C 02 01 1E: Lc 2 and n = 7 = 2 + 5. With one more byte it
        // is case 4, and that last byte is Le.
        if (n == cbShort + 5) return body;
        if (n == cbShort + 6) {
            body.le = command[n - 1];
            return body;
        }
        return std::nullopt;
    }
    // A zero fifth byte opens the extended form with two more length bytes, so anything under
    // seven bytes is refused; at exactly seven they are an extended Le.
    if (n < 7) return std::nullopt;
    if (n == 7) {
        body.le = DWORD((command[5] << 8) | command[6]);
        return body;
    }
    const size_t cbExtended = size_t((command[5] << 8) | command[6]);
    if (cbExtended == 0) return std::nullopt;
    body.data = command.subspan(7, std::min(cbExtended, n - 7));
    if (n == cbExtended + 7) return body;
    // Case 4 extended ends in a two-byte Le, hence Lc + 9.
    if (n == cbExtended + 9) {
        body.le = DWORD((command[n - 2] << 8) | command[n - 1]);
        return body;
    }
    return std::nullopt;
}

// Concatenation, the form in which the header and objects, or DO87 and DO99, enter the MAC.
std::vector<BYTE> MacInput(std::span<const BYTE> first, std::span<const BYTE> second)
{
    std::vector<BYTE> input(first.begin(), first.end());
    input.insert(input.end(), second.begin(), second.end());
    return input;
}

}  // namespace

// The counter as the eight-byte big-endian block the retail MAC starts from: nSsc
// 0x887022120C06C226 gives 88 70 22 12 0C 06 C2 26.
DesBlock SscBlock(const SecureSession& session)
{
    DesBlock block{};
    for (size_t i = 0; i < 8; ++i) block[i] = BYTE(session.nSsc >> (56 - 8 * i));
    return block;
}

Result<std::vector<BYTE>> ProtectCommand(SecureSession& session, std::span<const BYTE> command)
{
    // ParseCommandBody reads command[4] for every length other than four and five, so this guard
    // must come first.
    if (command.size() < 4) return ErrorCode{SM_ERR_FORMAT};
    auto body = ParseCommandBody(command);
    if (!body) return ErrorCode{SM_ERR_FORMAT};
    try {
        // The low nibble of CLA becomes 0x0C to mark secure messaging with an authenticated
        // header; the high nibble is kept.
        const BYTE nCla = BYTE((command[0] & 0xF0) | 0x0C);
        // The header padded to a full block with 80 00 00 00, as the MAC takes it; only its first
        // four bytes are sent.
        const std::array<BYTE, 8> header = {nCla, command[1], command[2], command[3], 0x80, 0, 0, 0};

        CByteWriter objects;  // DO87, DO97
        if (!body->data.empty()) {
            std::vector<BYTE> padded(body->data.begin(), body->data.end());
            AppendPadding(padded);
            std::vector<BYTE> cipher(padded.size());
            TripleDesCbc(padded, cipher, session.ksEnc, CBC_ENCRYPT);
            // The value of DO87 starts with the padding indicator 01, hence one byte more than the
            // ciphertext.
            TlvWriteHeader(objects, 0x87, cipher.size() + 1);
            objects.WriteU8(0x01);
            objects.WriteBytes(cipher);
        }
        if (body->le) {
            if (*body->le <= 0xFF) {
                TlvWriteHeader(objects, 0x97, 1);
                objects.WriteU8(BYTE(*body->le));
            } else {
                TlvWriteHeader(objects, 0x97, 2);
                objects.WriteU16BE(WORD(*body->le));
            }
        }

        // The counter moves before each MAC, so the command uses the next value and the response
        // the one after; a step out of lockstep makes every later MAC fail.
        ++session.nSsc;
        const DesBlock mac = RetailMac(MacInput(header, objects.Bytes()), session.ksMac, SscBlock(session));
        // Lc' counts the objects, the 8E 08 header and eight MAC bytes. For 00 B0 00 00 04 the
        // objects are 97 01 04, so Lc' is 3 + 2 + 8 = 13, sent as 0C B0 00 00 0D 97 01 04 8E 08,
        // the MAC and 00.
        const size_t cbObjects = objects.Size() + 2 + mac.size();
        if (cbObjects > 0xFF) return ErrorCode{SM_ERR_FORMAT};  // Lc' is one byte

        CByteWriter out;
        out.WriteBytes(std::span<const BYTE>(header).first(4));
        out.WriteU8(BYTE(cbObjects));
        out.WriteBytes(objects.Bytes());
        out.WriteU8(0x8E);
        out.WriteU8(0x08);
        out.WriteBytes(mac);
        out.WriteU8(0x00);
        return out.Release();
    } catch (const std::bad_alloc&) {
        return ErrorCode{SM_ERR_MEMORY};
    }
}

int UnprotectResponse(SecureSession& session, std::span<const BYTE> response, std::span<BYTE> out, size_t& cbOut)
{
    // Cleared first so that every refusal below leaves no partial data behind.
    std::fill(out.begin(), out.end(), BYTE(0));
    cbOut = 0;

    std::optional<TlvView> do87, do8E, do99;
    if (response.size() >= 2) {
        // Everything but the trailing status word is walked as a flat list. A later object with
        // the same tag replaces an earlier one, and one malformed object refuses the whole
        // response.
        for (std::span<const BYTE> rest = response.first(response.size() - 2); !rest.empty();) {
            TlvView object;
            if (TlvRead(rest, object) < 0) {
                std::fprintf(stderr, "Error parsing TLV\n");
                return SM_ERR_FORMAT;
            }
            if (object.dwTag == 0x87) do87 = object;
            if (object.dwTag == 0x8E) do8E = object;
            if (object.dwTag == 0x99) do99 = object;
            rest = object.after;
        }
    }
    if (!do99 || !do8E) {
        std::fprintf(stderr, "DO99 and/or DO8E missing\n");
        // A bare status word: the chip refused before secure messaging began.
        if (response.size() == 2 && out.size() >= 2) {
            out[0] = response[0];
            out[1] = response[1];
            cbOut = 2;
            return 0;
        }
        return SM_ERR_FORMAT;
    }
    // DO99 must hold exactly SW1 and SW2, which end the output.
    if (do99->value.size() != 2) {
        std::fprintf(stderr, "Error parsing TLV\n");
        return SM_ERR_FORMAT;
    }

    // The counter advances only once the objects to check are present; a MAC that then fails still
    // leaves it advanced.
    ++session.nSsc;
    try {
        const std::span<const BYTE> cipherObject = do87 ? do87->element : std::span<const BYTE>();
        // The MAC covers the whole DO87 element, header included, when present, then the whole
        // DO99 element; DO8E itself is not covered.
        const DesBlock mac = RetailMac(MacInput(cipherObject, do99->element), session.ksMac, SscBlock(session));
        if (do8E->value.size() != mac.size() || !std::equal(mac.begin(), mac.end(), do8E->value.begin())) {
            std::fprintf(stderr, "MAC of received response wrong\n");
            return SM_ERR_FORMAT;
        }

        std::vector<BYTE> data;
        if (do87) {
            if (do87->value.empty() || do87->value[0] != 0x01) {
                std::fprintf(stderr, "unknown padding scheme 0x%x\n", do87->value.empty() ? 0u : unsigned(do87->value[0]));
                return SM_ERR_PADDING;
            }
            const std::span<const BYTE> cipher = do87->value.subspan(1);
            data.resize(cipher.size());
            if (TripleDesCbc(cipher, data, session.ksEnc, CBC_DECRYPT) < 0) {
                std::fprintf(stderr, "Error parsing TLV\n");
                return SM_ERR_FORMAT;
            }
            // Trailing zeros go, then one 80: decrypted AA BB 80 00 00 00 00 00 keeps two bytes,
            // while a block ending 41 00 00 is kept whole.
            size_t cbData = data.size();
            while (cbData > 0 && data[cbData - 1] == 0x00) --cbData;
            if (cbData > 0 && data[cbData - 1] == 0x80)
                --cbData;
            else
                cbData = data.size();  // no padding marker: the whole block is data
            data.resize(cbData);
        }
        if (data.size() + 2 > out.size()) {
            std::fprintf(stderr, "rx_len(%u) short DO87(%u-%u)!\n", unsigned(out.size()),
                         do87 ? unsigned(do87->value.size()) : 0u, unsigned(data.size()));
            return SM_ERR_FORMAT;
        }
        std::copy(data.begin(), data.end(), out.begin());
        out[data.size()] = do99->value[0];
        out[data.size() + 1] = do99->value[1];
        cbOut = data.size() + 2;
        return 0;
    } catch (const std::bad_alloc&) {
        // Allocation failure here is reported as SM_ERR_FORMAT, not SM_ERR_MEMORY.
        std::fprintf(stderr, "ENOMEM\n");
        return SM_ERR_FORMAT;
    }
}

int ProtectedExchange(CCommandChannel& channel, SecureSession& session, std::span<const BYTE> command,
                      std::span<BYTE> out, size_t& cbOut)
{
    cbOut = 0;
    // Once this succeeds the counter has moved, even if the exchange then fails.
    auto protectedCommand = ProtectCommand(session, command);
    if (!protectedCommand) return int(protectedCommand.Error());
    std::vector<BYTE> response;
    try {
        response.resize(SM_RESPONSE_CAPACITY);
    } catch (const std::bad_alloc&) {
        return SM_ERR_MEMORY;
    }
    const ExchangeResult exchange = channel.Exchange(*protectedCommand, response);
    // Every negative transport result collapses to SM_ERR_TRANSPORT; the channel's own code is not
    // passed on.
    if (exchange.nResult < 0) return SM_ERR_TRANSPORT;
    return UnprotectResponse(session, std::span<const BYTE>(response).first(exchange.cbReceived), out, cbOut);
}
