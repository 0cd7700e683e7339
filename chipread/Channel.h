// One command exchange with the chip, whatever carries it: the transport a
// caller installs, the built-in PC/SC transport, or a test's scripted chip.
#pragma once

#include <cstddef>
#include <span>

#include "ChipRead.h"
#include "core/WinTypes.h"

struct ExchangeResult {
    int nResult = -1;         // the transport's own result: negative = the exchange failed
    size_t cbReceived = 0;    // data and status word, never more than the capacity
    bool bFaulted = false;    // the transport raised a fault instead of returning
};

class CCommandChannel
{
public:
    virtual ~CCommandChannel() = default;
    // The capacity offered to the transport is response.size().
    virtual ExchangeResult Exchange(std::span<const BYTE> command, std::span<BYTE> response) = 0;
};

// The transport function that EP_SetRFReaderCmdFun or EP_Init installed.
class CTransportChannel : public CCommandChannel
{
public:
    explicit CTransportChannel(EP_RF_READER_CMD_FUN pfnTransport) : m_pfnTransport(pfnTransport) {}
    ExchangeResult Exchange(std::span<const BYTE> command, std::span<BYTE> response) override;

private:
    EP_RF_READER_CMD_FUN m_pfnTransport;
};

// The status word of a response (data, then SW1 SW2), or 0 when it has none.
WORD StatusWord(std::span<const BYTE> response);
