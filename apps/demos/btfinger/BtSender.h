// The finger transfer over an open port: the sender, which writes a
// message packet by packet and waits up to 4000 ms for the peer's
// acknowledgement of each, and the port's reader thread, which sets the
// acknowledgement event and answers the peer's PING blocks.
#pragma once

#include <atomic>

#include "BtFingerDemo.h"

constexpr DWORD ACK_TIMEOUT_MS = 4000;
constexpr int REPLY_READ_BYTES = 256;

// One open port: its calls, its handle and the auto-reset event the reader
// sets for each acknowledgement.
struct BtLink {
    CBtFingerDemoCalls* pPort = nullptr;
    int hPort = -1;
    HANDLE hAckEvent = nullptr;
};

// 1 when every packet was acknowledged; -1 when a wait failed; the wait's
// result otherwise (258: not acknowledged in time).
int BtSendMessage(const BtLink& link, BYTE nCommand, BYTE nSubCommand, BYTE nType, const BYTE* pPayload,
                  DWORD cbPayload);
// 1 when BtSendMessage gave 1, else 0.
int BtSendCommand(const BtLink& link, BYTE nCommand, BYTE nSubCommand, BYTE nType, const BYTE* pPayload,
                  DWORD cbPayload);

// What the reader thread works with; counted for the debug output.
struct BtReader {
    BtLink link;
    std::atomic<int> nAcks{0};
    std::atomic<int> nPings{0};
};
// The reader thread's procedure (parameter: a BtReader): ends when the port
// is closed; the port stays its owner's to close.
DWORD BtComReadThread(LPVOID pParameter);
