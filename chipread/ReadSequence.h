// The order of a read: application, access control, EF.COM, DG1 and DG2,
// each step with its status text and its result code.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "Bac.h"
#include "ChipRead.h"
#include "Channel.h"
#include "FileRead.h"
#include "SecureMessaging.h"

// The reader's state between calls: the exports keep one of these.
struct ReaderState {
    EP_RF_READER_CMD_FUN pfnTransport = nullptr;
    EP_IMAGE_READ_NOTIFY pfnImageNotify = nullptr;
    EP_READ_MSG_NOTIFY pfnMessage = nullptr;
    unsigned nMode = EP_MODE_PLAIN;
    SecureSession secure;
    std::vector<BYTE> file = std::vector<BYTE>(FILE_BUFFER_BYTES);
    RandomFill fillRandom = FillSystemRandom;
};

struct ReadRequest {
    unsigned nMode = EP_MODE_PLAIN;
    std::string_view mrzLine2;
    std::span<BYTE> buffer;           // the caller's, as large as the capacity
    unsigned* pLength = nullptr;      // capacity in, bytes out
    unsigned* pImageType = nullptr;   // null: DG1 only
};

void SayStatus(const ReaderState& state, const wchar_t* pszText);

// Everything after the argument and transport checks: the caller connects
// the card before and disconnects it after.
int RunChipRead(ReaderState& state, CCommandChannel& channel, const ReadRequest& request);
