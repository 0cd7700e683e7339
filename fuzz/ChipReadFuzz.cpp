// A whole read against a chip whose answers are the fuzzer's: the first byte
// chooses the mode (bit 0: access control), whether the image is wanted
// (bit 1) and the caller's buffer (bits 2-3); then each answer is a record of
// a 16-bit length and its bytes, handed out one per command. When the
// answers run out the transport fails, as a card taken away does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "ReadSequence.h"
#include "FuzzSupport.h"

namespace {

class CScriptedChip : public CCommandChannel
{
public:
    explicit CScriptedChip(std::span<const uint8_t> answers) : m_answers(answers) {}
    ExchangeResult Exchange(std::span<const BYTE>, std::span<BYTE> response) override
    {
        ExchangeResult result;
        auto answer = m_answers.Next();
        if (!answer) return result;  // nResult -1
        // A transport never reports more than the capacity it was offered.
        const size_t cb = std::min(answer->size(), response.size());
        std::copy_n(answer->begin(), cb, response.begin());
        result.nResult = 0;
        result.cbReceived = cb;
        return result;
    }

private:
    fuzz::CRecordReader m_answers;
};

constexpr size_t BUFFER_BYTES[] = {0, 16, 4096, 70000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 1 || cbData > 200000) return 0;
    const uint8_t nFlags = pData[0];
    CScriptedChip chip(std::span<const uint8_t>(pData + 1, cbData - 1));

    static ReaderState state;
    state.secure = SecureSession{};
    // The challenge bytes are ours, not the chip's: fixed, so a run repeats.
    state.fillRandom = [](std::span<BYTE> bytes) {
        std::fill(bytes.begin(), bytes.end(), BYTE(0x5A));
        return true;
    };

    std::vector<BYTE> buffer(BUFFER_BYTES[(nFlags >> 2) & 3]);
    unsigned cbLength = unsigned(buffer.size());
    unsigned nImageType = 0;
    ReadRequest request;
    request.nMode = (nFlags & 1) ? EP_MODE_BAC : EP_MODE_PLAIN;
    request.mrzLine2 = "L898902C<3UTO6908061F9406236ZE184226B<<<<<14";
    request.buffer = buffer;
    request.pLength = &cbLength;
    request.pImageType = (nFlags & 2) ? &nImageType : nullptr;

    const int n = RunChipRead(state, chip, request);
    if (n == EP_OK) {
        if (cbLength > buffer.size()) std::abort();
        if (request.pImageType != nullptr && nImageType != EP_IMAGE_JPEG && nImageType != EP_IMAGE_JPEG2000) std::abort();
    }
    return 0;
}
