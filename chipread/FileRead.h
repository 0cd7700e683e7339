// SELECT and READ BINARY of the passport's elementary files, plain or under
// secure messaging, into the reader's one file buffer.
#pragma once

#include <span>
#include <vector>

#include "ChipRead.h"
#include "Channel.h"
#include "SecureMessaging.h"

constexpr size_t FILE_BUFFER_BYTES = 65536;
constexpr size_t PLAIN_RESPONSE_CAPACITY = 512;
constexpr size_t SELECT_FILE_CAPACITY = 70;

// What the file commands work with during one read.
struct FileAccess {
    CCommandChannel& channel;
    SecureSession& secure;
    bool bSecure;                      // mode 1: every command through secure messaging
    std::span<BYTE> file;              // the file buffer, FILE_BUFFER_BYTES
    EP_IMAGE_READ_NOTIFY pfnProgress;  // may be null
};

// 0, -1 when the chip refused, or the exchange's own negative code.
int SelectFile(FileAccess& access, WORD wFid);

// Selects and reads a whole file from offset 0. cbFile: in, the size expected
// until the first chunk names the real one; out, the bytes read. 0 or negative.
int ReadChipFile(FileAccess& access, WORD wFid, size_t& cbFile);
