// Calling the installed transport.
#include "Channel.h"

ExchangeResult CTransportChannel::Exchange(std::span<const BYTE> command, std::span<BYTE> response)
{
    ExchangeResult result;
    unsigned cbResponse = unsigned(response.size());
    try {
        result.nResult = m_pfnTransport(command.data(), int(command.size()), response.data(), &cbResponse);
    } catch (...) {
        // A transport written in C++ may throw; it must not unwind through the
        // caller's C frames.
        result.nResult = -1;
        result.bFaulted = true;
        return result;
    }
    if (result.nResult < 0) return result;
    if (cbResponse > response.size()) {
        // More than the buffer holds cannot have been received: a broken
        // transport, and nothing behind the capacity may be read.
        result.nResult = -1;
        return result;
    }
    result.cbReceived = cbResponse;
    return result;
}

WORD StatusWord(std::span<const BYTE> response)
{
    if (response.size() < 2) return 0;
    return WORD((response[response.size() - 2] << 8) | response[response.size() - 1]);
}
