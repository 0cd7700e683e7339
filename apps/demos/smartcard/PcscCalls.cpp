/*
 * Wraps pcsc-lite behind 64-bit handles and unsigned 32-bit result codes, where 0 is success. A
 * context from EstablishContext feeds ListReaders, Connect and GetStatusAtr; a card handle from
 * Connect feeds GetAttrib and Disconnect, and contexts end with ReleaseContext. Handles come back
 * as 0 whenever the call that makes them fails.
 */
#include "PcscCalls.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <algorithm>
#include <string_view>

#include "PcscProtocols.h"

namespace {
// The signed result keeps its bits as an unsigned value, so error codes come back unchanged.
uint32_t Code(LONG rv) { return uint32_t(rv); }
}

namespace pcsc {
uint32_t EstablishContext(uint64_t* phContext)
{
    SCARDCONTEXT hContext = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &hContext);
    *phContext = rv == SCARD_S_SUCCESS ? uint64_t(hContext) : 0;
    return Code(rv);
}

uint32_t ReleaseContext(uint64_t hContext) { return Code(SCardReleaseContext(SCARDCONTEXT(hContext))); }

uint32_t ListReaders(uint64_t hContext, std::vector<std::string>& readers, uint32_t& rvFree)
{
    readers.clear();
    rvFree = 0;
    char* pszList = nullptr;
    DWORD cchList = SCARD_AUTOALLOCATE;
    // With SCARD_AUTOALLOCATE the library allocates the list and puts its address in pszList; it
    // must then be released with SCardFreeMemory.
    const LONG rv = SCardListReaders(SCARDCONTEXT(hContext), nullptr, reinterpret_cast<char*>(&pszList), &cchList);
    if (rv != SCARD_S_SUCCESS) return Code(rv);
    // A multi-string: names ended by NUL, an empty name ends the list.
    const std::string_view list(pszList, pszList ? cchList : 0);
    // "A\0B\0\0" yields {"A", "B"}: the empty name after B stops the loop, as does a missing
    // terminator.
    for (size_t nPos = 0; nPos < list.size();) {
        const size_t nEnd = list.find('\0', nPos);
        if (nEnd == std::string_view::npos || nEnd == nPos) break;
        readers.emplace_back(list.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
    }
    // The result of freeing goes to rvFree while the function itself reports success, so a failed
    // free never hides the readers found.
    rvFree = Code(SCardFreeMemory(SCARDCONTEXT(hContext), pszList));
    return 0;
}

uint32_t Connect(uint64_t hContext, const std::string& reader, uint64_t* phCard, uint32_t* pnProtocol)
{
    SCARDHANDLE hCard = 0;
    // ConnectWithTerminalProtocols calls this lambda with the protocols to try; each try connects
    // exclusively and passes back the protocol agreed.
    auto connect = [&](uint32_t dwLiteProtocols, uint32_t* pdwLiteActive) {
        DWORD dwActive = 0;
        const LONG rv = SCardConnect(SCARDCONTEXT(hContext), reader.c_str(), SCARD_SHARE_EXCLUSIVE, dwLiteProtocols,
                                     &hCard, &dwActive);
        *pdwLiteActive = uint32_t(dwActive);
        return int32_t(Code(rv));
    };
    *pnProtocol = 0;
    const uint32_t rv = uint32_t(
        ConnectWithTerminalProtocols(connect, SC_PROTOCOL_T0 | SC_PROTOCOL_T1 | SC_PROTOCOL_RAW, pnProtocol));
    *phCard = rv == uint32_t(SCARD_S_SUCCESS) ? uint64_t(hCard) : 0;
    return rv;
}

uint32_t GetAttrib(uint64_t hCard, uint32_t nAttrId, std::vector<unsigned char>& value)
{
    // Room for MAX_BUFFER_SIZE bytes, trimmed to the length reported and never past the buffer; on
    // failure the value is empty.
    value.assign(MAX_BUFFER_SIZE, 0);
    DWORD cbValue = DWORD(value.size());
    const LONG rv = SCardGetAttrib(SCARDHANDLE(hCard), nAttrId, value.data(), &cbValue);
    value.resize(rv == SCARD_S_SUCCESS ? std::min<size_t>(cbValue, value.size()) : 0);
    return Code(rv);
}

uint32_t GetStatusAtr(uint64_t hContext, const std::string& reader, uint32_t nTimeoutMs, std::vector<unsigned char>& atr)
{
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    // Waits up to nTimeoutMs for the single reader's state; on failure the ATR is left empty.
    const LONG rv = SCardGetStatusChange(SCARDCONTEXT(hContext), nTimeoutMs, &state, 1);
    if (rv != SCARD_S_SUCCESS) {
        atr.clear();
        return Code(rv);
    }
    // The ATR length reported is capped at the size of rgbAtr before copying.
    const size_t cbAtr = std::min<size_t>(state.cbAtr, sizeof state.rgbAtr);
    atr.assign(state.rgbAtr, state.rgbAtr + cbAtr);
    return 0;
}

// The card is left as it is when the handle is closed.
uint32_t Disconnect(uint64_t hCard) { return Code(SCardDisconnect(SCARDHANDLE(hCard), SCARD_LEAVE_CARD)); }
}
