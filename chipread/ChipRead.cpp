// The EP_ exports: argument checks, the module's one reader state and the
// built-in PC/SC transport; the read itself is RunChipRead.
#include "ChipRead.h"

#include <cstring>

#include "Mrz.h"
#include "PcscTransport.h"
#include "ReadSequence.h"
#include "Settings.h"
#include "core/Clock.h"

namespace {

constexpr int PCSC_ALREADY_INITIALISED = 1247;
constexpr DWORD READER_SETTLE_MS = 1500;  // the reader's driver needs a moment after power-up

// Function-local statics hold a single reader state and a single PC/SC transport for the module.
// Each is created on first use and shared by every export.
ReaderState& State()
{
    static ReaderState s_state;
    return s_state;
}

CPcscTransport& Pcsc()
{
    static CPcscTransport s_transport;
    return s_transport;
}

// This has the EP_RF_READER_CMD_FUN shape, so EP_Init can install the built-in transport in the
// same slot a caller's transport uses.
int BuiltInTransmit(const unsigned char* pCommand, int cbCommand, unsigned char* pResponse, unsigned* pcbResponse)
{
    return Pcsc().Transmit(pCommand, cbCommand, pResponse, pcbResponse);
}

// Every return of a read after the card was connected lets go of the card.
class CCardRelease
{
public:
    // It is created only after the connect step, so every way out of ReadChip past that point
    // disconnects, including an exception.
    ~CCardRelease() { Pcsc().Disconnect(); }
};

bool IsLine2Valid(const char* pszMrzLine2)
{
    // strnlen stops at MRZ_LINE_CHARS, so a string shorter than one MRZ line is refused.
    return pszMrzLine2 != nullptr && strnlen(pszMrzLine2, MRZ_LINE_CHARS) >= MRZ_LINE_CHARS;
}

int ReadChip(unsigned nMode, const char* pszMrzLine2, void* pBuffer, unsigned* pcbLength, unsigned* pImageType,
             bool bImage)
{
    ReaderState& state = State();
    // Mode, line, buffer and length must all be usable, and an image read also needs a place to
    // report the image type. A zero length is refused.
    if (nMode > EP_MODE_BAC || !IsLine2Valid(pszMrzLine2) || pBuffer == nullptr || pcbLength == nullptr ||
        *pcbLength < 1 || (bImage && pImageType == nullptr)) {
        SayStatus(state, L"Invalid parameter");
        return EP_ERR_INVALID_PARAMETER;
    }
    if (state.pfnTransport == nullptr) {
        SayStatus(state, L"Reader not set");
        return EP_ERR_NOT_READY;
    }
    // A card is connected only when EP_Init has set up the PC/SC context. Without that context,
    // the installed transport is used with no connect.
    if (Pcsc().HasContext() && Pcsc().Connect() != 0) return EP_ERR_NOT_READY;
    CCardRelease release;

    CTransportChannel channel(state.pfnTransport);
    ReadRequest request;
    request.nMode = nMode;
    request.mrzLine2 = std::string_view(pszMrzLine2, std::strlen(pszMrzLine2));
    // The caller's length is the buffer capacity here, and it is also the place RunChipRead can
    // write through pLength.
    request.buffer = std::span<BYTE>(static_cast<BYTE*>(pBuffer), *pcbLength);
    request.pLength = pcbLength;
    request.pImageType = bImage ? pImageType : nullptr;
    return RunChipRead(state, channel, request);
}

}  // namespace

extern "C" int EP_DecodeMrz(const char* mrz, int length, EP_MRZ_FIELDS* fields) noexcept
{
    // The length must cover at least one full MRZ line before the span is handed on.
    if (mrz == nullptr || fields == nullptr || length < int(MRZ_LINE_CHARS)) return EP_ERR_INVALID_PARAMETER;
    return DecodeMrz(std::span<const char>(mrz, size_t(length)), *fields);
}

extern "C" int EP_Exit(void) noexcept
{
    Pcsc().Exit();
    return 0;
}

extern "C" int EP_Init(void) noexcept
{
    // A repeat EP_Init while the context is live returns this code at once, with no sleep and no
    // new Init.
    if (Pcsc().HasContext()) return PCSC_ALREADY_INITIALISED;
    try {
        Sleep(READER_SETTLE_MS);
        const int32_t nResult = Pcsc().Init(ChipReaderNameSetting());
        if (nResult != 0) return nResult;
    } catch (...) {
        // This tears down a partly built context, so a later EP_Init does not find HasContext true
        // and stop early.
        Pcsc().Exit();
        return EP_ERR_NOT_READY;
    }
    // The transport is installed only after Init succeeds, so a failed EP_Init leaves any earlier
    // transport in place.
    State().pfnTransport = BuiltInTransmit;
    return 0;
}

extern "C" int EP_ReadImage(unsigned mode, const char* mrzLine2, void* buffer, unsigned* length,
                            unsigned* imageType) noexcept
{
    try {
        return ReadChip(mode, mrzLine2, buffer, length, imageType, true);
    } catch (...) {
        return EP_ERR_READ_DG2;  // every allocation below is guarded; this only keeps C callers safe
    }
}

extern "C" int EP_ReadText(unsigned mode, const char* mrzLine2, void* buffer, unsigned* length) noexcept
{
    try {
        return ReadChip(mode, mrzLine2, buffer, length, nullptr, false);
    } catch (...) {
        // A failed text read reports the DG1 error, while an image read reports the DG2 one.
        return EP_ERR_READ_DG1;
    }
}

extern "C" int EP_SetImageReadNotify(EP_IMAGE_READ_NOTIFY notify) noexcept
{
    State().pfnImageNotify = notify;
    return 0;
}

extern "C" int EP_SetMode(unsigned mode) noexcept
{
    // Values above EP_MODE_BAC are refused, and the stored mode stays as it was.
    if (mode > EP_MODE_BAC) return EP_ERR_INVALID_PARAMETER;
    State().nMode = mode;
    return 0;
}

extern "C" int EP_SetRFReaderCmdFun(EP_RF_READER_CMD_FUN transport) noexcept
{
    if (transport == nullptr) return EP_ERR_INVALID_PARAMETER;
    // This replaces whatever transport EP_Init or an earlier call installed.
    State().pfnTransport = transport;
    return 0;
}

extern "C" int EP_SetReadMsgNotify(EP_READ_MSG_NOTIFY notify) noexcept
{
    State().pfnMessage = notify;
    return 0;
}
