// PC/SC protocols as the programs speak them (the terminal's own values)
// and as pcsc-lite has them, and the connection that asks pcsc-lite for a
// set of them the way the terminal's stack would answer it. Kept free of
// pcsc-lite's header, whose type names clash with the platform's: the
// caller hands in pcsc-lite's SCardConnect.
#pragma once

#include <cstdint>
#include <functional>

// The terminal's values, those the programs pass and show.
constexpr uint32_t SC_PROTOCOL_T0 = 0x0001;
constexpr uint32_t SC_PROTOCOL_T1 = 0x0002;
constexpr uint32_t SC_PROTOCOL_RAW = 0x10000;
// pcsc-lite's.
constexpr uint32_t PCSCLITE_PROTOCOL_T0 = 0x0001;
constexpr uint32_t PCSCLITE_PROTOCOL_T1 = 0x0002;
constexpr uint32_t PCSCLITE_PROTOCOL_RAW = 0x0004;
// SCARD_E_PROTO_MISMATCH: the card speaks none of the protocols asked for.
constexpr int32_t PCSC_E_PROTO_MISMATCH = int32_t(0x8010000Fu);

// A set of the terminal's protocols as pcsc-lite's; other bits are dropped.
constexpr uint32_t PcscLiteProtocols(uint32_t dwProtocols)
{
    return (dwProtocols & (SC_PROTOCOL_T0 | SC_PROTOCOL_T1)) | ((dwProtocols & SC_PROTOCOL_RAW) ? PCSCLITE_PROTOCOL_RAW : 0);
}

// pcsc-lite's active protocol as the terminal's; one the terminal has no
// value for (T=15, or none) stays as it is, which no caller takes for a
// protocol it knows.
constexpr uint32_t TerminalProtocol(uint32_t dwLiteProtocol)
{
    switch (dwLiteProtocol) {
    case PCSCLITE_PROTOCOL_T0: return SC_PROTOCOL_T0;
    case PCSCLITE_PROTOCOL_T1: return SC_PROTOCOL_T1;
    case PCSCLITE_PROTOCOL_RAW: return SC_PROTOCOL_RAW;
    default: return dwLiteProtocol;
    }
}

// pcsc-lite's SCardConnect for one reader and share mode: a set of its
// protocols in, its PC/SC code back and the active protocol out.
using PcscLiteConnect = std::function<int32_t(uint32_t dwLiteProtocols, uint32_t* pdwLiteActive)>;

// Connects with a set of the terminal's protocols; the active one comes
// back as the terminal's value (untouched on failure). pcsc-lite takes raw
// whenever it is offered, where the terminal's stack chose T=0 or T=1 by
// the card's answer to reset: raw is asked for alone, only when neither
// of the others will do.
inline int32_t ConnectWithTerminalProtocols(const PcscLiteConnect& connect, uint32_t dwProtocols,
                                            uint32_t* pdwProtocol)
{
    const uint32_t dwLite = PcscLiteProtocols(dwProtocols);
    const uint32_t dwCardProtocols = dwLite & (PCSCLITE_PROTOCOL_T0 | PCSCLITE_PROTOCOL_T1);
    uint32_t dwActive = 0;
    int32_t nResult = 0;
    if (dwCardProtocols != 0 && (dwLite & PCSCLITE_PROTOCOL_RAW) != 0) {
        nResult = connect(dwCardProtocols, &dwActive);
        if (nResult == PCSC_E_PROTO_MISMATCH) nResult = connect(PCSCLITE_PROTOCOL_RAW, &dwActive);
    } else {
        nResult = connect(dwLite, &dwActive);
    }
    if (nResult == 0) *pdwProtocol = TerminalProtocol(dwActive);
    return nResult;
}
