// A read is a list of steps; each names its failure with one status text and
// one code, and nothing is retried.
#include "ReadSequence.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "DataGroups.h"
#include "FaceRecord.h"

namespace {

// The expected sizes are the cbFile inputs of ReadChipFile. They are capped by the file buffer,
// and the first chunk's outer length replaces them.
constexpr WORD FID_EF_COM = 0x011E;
constexpr WORD FID_DG1 = 0x0101;
constexpr WORD FID_DG2 = 0x0102;
constexpr size_t EF_COM_EXPECTED = 477;
constexpr size_t DG1_EXPECTED = 256;
constexpr size_t DG2_EXPECTED = 65536;

// SELECT by application identifier with P2 0C, so no response data is asked for.
constexpr std::array<BYTE, 12> SELECT_APPLICATION = {0x00, 0xA4, 0x04, 0x0C, 0x07, 0xA0,
                                                     0x00, 0x00, 0x02, 0x47, 0x10, 0x01};

// Reports the status text and hands back the code, so each failing step is a single return.
int Fail(const ReaderState& state, const wchar_t* pszText, int nCode)
{
    SayStatus(state, pszText);
    return nCode;
}

// Always plain. Chips answer this SELECT in many ways, so only a failed
// exchange stops the read; a transport that faults here is let through.
bool SelectApplication(CCommandChannel& channel)
{
    std::array<BYTE, PLAIN_RESPONSE_CAPACITY> response{};
    // The answer's contents and status word are not looked at.
    const ExchangeResult result = channel.Exchange(SELECT_APPLICATION, response);
    return result.bFaulted || result.nResult >= 0;
}

// Type and length are set before the capacity check, so a caller given EP_ERR_BUFFER_TOO_SMALL
// still learns the size it needs.
int CopyImage(const ReaderState& state, const FaceImageEntry& image, const ReadRequest& request)
{
    SayStatus(state, L"Copying image...");
    *request.pImageType = image.nImageDataType == FACE_IMAGE_DATA_JPEG2000 ? EP_IMAGE_JPEG2000 : EP_IMAGE_JPEG;
    const size_t cbCapacity = request.buffer.size();
    *request.pLength = unsigned(image.image.size());
    if (cbCapacity < image.image.size()) return Fail(state, L"Buffer not enough", EP_ERR_BUFFER_TOO_SMALL);
    std::copy(image.image.begin(), image.image.end(), request.buffer.begin());
    return EP_OK;
}

}  // namespace

// pfnMessage may be null, and then no status is shown.
void SayStatus(const ReaderState& state, const wchar_t* pszText)
{
    if (state.pfnMessage) state.pfnMessage(pszText);
}

// The steps run in a fixed order: select application, BAC when in BAC mode, EF.COM, DG1, then DG2
// only when an image is asked for. Any step failing ends the read.
int RunChipRead(ReaderState& state, CCommandChannel& channel, const ReadRequest& request)
{
    state.nMode = request.nMode;
    SayStatus(state, L"Begin reading...");
    if (!SelectApplication(channel)) return Fail(state, L"Select app failed", EP_ERR_SELECT_APP);

    SayStatus(state, L"Basic authenticate...");
    if (state.nMode == EP_MODE_BAC && BacAuthenticate(channel, request.mrzLine2, state.secure, state.fillRandom) != 0)
        return Fail(state, L"Wrong MRZ", EP_ERR_BAC);

    // Secure messaging is used only in BAC mode. It relies on the session keys that
    // BacAuthenticate stored in state.secure.
    FileAccess access{channel, state.secure, state.nMode == EP_MODE_BAC, state.file, state.pfnImageNotify};
    // Every ReadChipFile overwrites this one buffer, so a file's bytes must be used before the
    // next file is read.
    const std::span<const BYTE> file = state.file;

    SayStatus(state, L"Reading FID...");
    size_t cbCom = EF_COM_EXPECTED;
    if (ReadChipFile(access, FID_EF_COM, cbCom) < 0) return Fail(state, L"Read FID failed", EP_ERR_READ_COM);
    SayStatus(state, L"Parse FID ...");
    WORD wGroups = 0;
    if (ParseEfCom(file.first(cbCom), wGroups) < 0) return Fail(state, L"Parse FID failed", EP_ERR_PARSE_COM);
    if ((wGroups & DG_MASK_DG1) == 0) return Fail(state, L"No DG1", EP_ERR_NO_DG1);

    SayStatus(state, L"Reading DG1...");
    size_t cbDg1 = DG1_EXPECTED;
    if (ReadChipFile(access, FID_DG1, cbDg1) < 0) return Fail(state, L"Read DG1 failed", EP_ERR_READ_DG1);
    SayStatus(state, L"Parse DG1 ...");
    if (CheckDg1(file.first(cbDg1)) < 0) return Fail(state, L"Parse DG1 failed", EP_ERR_PARSE_DG1);

    // With no image type pointer, the caller gets DG1 itself, silently truncated to its buffer.
    // pLength receives the count copied.
    if (request.pImageType == nullptr) {
        const size_t cbCopy = std::min(cbDg1, request.buffer.size());
        std::copy_n(file.begin(), cbCopy, request.buffer.begin());
        *request.pLength = unsigned(cbCopy);
        return EP_OK;
    }

    if ((wGroups & DG_MASK_DG2) == 0) return Fail(state, L"No DG2...", EP_ERR_NO_DG2);
    SayStatus(state, L"Reading DG2 ...");
    size_t cbDg2 = DG2_EXPECTED;
    if (ReadChipFile(access, FID_DG2, cbDg2) < 0) return Fail(state, L"Read DG2 failed", EP_ERR_READ_DG2);
    SayStatus(state, L"Parse DG2...");
    std::span<const BYTE> block;
    // The block found lies inside the file buffer, as do the image spans unpacked from it.
    if (FindBiometricBlock(file.first(cbDg2), 2, block) < 0) return Fail(state, L"Parse DG2 failed...", EP_ERR_PARSE_DG2);

    SayStatus(state, L"Parse image...");
    // A block that is no facial record, or one without an image, is a DG2
    // this reader cannot use: the same answer as a DG2 that does not parse.
    std::optional<FaceRecord> face;
    // Growing the image list can throw bad_alloc; that is treated as a record that does not
    // unpack.
    try {
        face = UnpackFaceRecord(block);
    } catch (const std::bad_alloc&) {
        face.reset();
    }
    if (!face || face->images.empty()) return Fail(state, L"Parse DG2 failed...", EP_ERR_PARSE_DG2);
    // Only the first image of the record is copied out.
    return CopyImage(state, face->images.front(), request);
}
