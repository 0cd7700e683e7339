// Reading a file in chunks: the first chunk's outer length names the file's
// size, a 6B00 or a bare status word ends it early.
#include "FileRead.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr size_t PLAIN_CHUNK_LIMIT = 256;   // Le 00
constexpr size_t SECURE_CHUNK_LIMIT = 231;  // what fits one protected answer with its padding and objects

// One exchange, plain or protected. The response (data, SW1 SW2) goes to out.
int Exchange(FileAccess& access, std::span<const BYTE> command, std::span<BYTE> out, size_t& cbOut)
{
    if (access.bSecure) return ProtectedExchange(access.channel, access.secure, command, out, cbOut);
    const ExchangeResult result = access.channel.Exchange(command, out);
    cbOut = result.cbReceived;
    return result.nResult < 0 ? result.nResult : 0;
}

// The size of the file's outer element from the bytes after its one-byte tag;
// nothing when the form is another or the bytes are not there.
std::optional<size_t> OuterElementSize(std::span<const BYTE> data)
{
    if (data.size() < 2) return std::nullopt;
    const BYTE nLength = data[1];
    if (nLength <= 0x80) return size_t(nLength) + 2;
    if ((nLength & 0x0F) == 1 && data.size() >= 3) return size_t(data[2]) + 3;
    if ((nLength & 0x0F) == 2 && data.size() >= 4) return size_t((data[2] << 8) | data[3]) + 4;
    return std::nullopt;
}

}  // namespace

int SelectFile(FileAccess& access, WORD wFid)
{
    const std::array<BYTE, 7> command = {0x00, 0xA4, 0x02, 0x0C, 0x02, BYTE(wFid >> 8), BYTE(wFid)};
    std::array<BYTE, SELECT_FILE_CAPACITY> response{};
    size_t cbResponse = 0;
    if (int n = Exchange(access, command, response, cbResponse); n < 0) return n;
    return StatusWord(std::span<const BYTE>(response).first(cbResponse)) == 0x9000 ? 0 : -1;
}

int ReadChipFile(FileAccess& access, WORD wFid, size_t& cbFile)
{
    if (int n = SelectFile(access, wFid); n < 0) return n;

    size_t cbExpected = std::min(cbFile, access.file.size());
    size_t nOffset = 0;
    BYTE nLe = 0x00;
    bool bFirst = true;
    for (;;) {
        const size_t cbRemaining = cbExpected - nOffset;
        if (cbRemaining == 0) break;
        const size_t cbLimit = access.bSecure ? SECURE_CHUNK_LIMIT : PLAIN_CHUNK_LIMIT;
        if (cbRemaining <= cbLimit) nLe = BYTE(cbRemaining);  // 256 is sent as 00

        // Offsets stay below the buffer's 65536 bytes, so P1 never overflows.
        const std::array<BYTE, 5> command = {0x00, 0xB0, BYTE(nOffset >> 8), BYTE(nOffset), nLe};
        std::array<BYTE, PLAIN_RESPONSE_CAPACITY> response{};
        size_t cbResponse = 0;
        if (int n = Exchange(access, command, response, cbResponse); n < 0) return n;
        if (cbResponse < 2) return -1;
        const std::span<const BYTE> answer = std::span<const BYTE>(response).first(cbResponse);
        const std::span<const BYTE> data = answer.first(cbResponse - 2);

        if (bFirst) {
            bFirst = false;
            if (auto cbOuter = OuterElementSize(data)) cbExpected = *cbOuter;
            // A file larger than the buffer cannot be held whole, and a part
            // of it would not parse.
            if (cbExpected > access.file.size()) return -1;
        }
        if (cbResponse > cbRemaining + 2 && StatusWord(answer) != 0x9000) return -2;

        // Whatever the chip sends beyond the file's end is not part of it.
        const size_t cbTake = std::min(data.size(), cbExpected - nOffset);
        std::copy_n(data.begin(), cbTake, access.file.begin() + ptrdiff_t(nOffset));
        if (StatusWord(answer) == 0x6B00 || data.empty()) {
            nOffset += cbTake;
            break;
        }
        nOffset += cbTake;
        if (access.pfnProgress) access.pfnProgress(int(nOffset));
        if (nOffset == cbExpected) break;
    }
    cbFile = nOffset;
    return 0;
}
