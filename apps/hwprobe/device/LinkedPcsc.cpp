// The program's PC/SC calls over pcsc-lite.
#include "LinkedPcsc.h"

#include <PCSC/reader.h>
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <cstring>
#include <string_view>

#include "PcscProtocols.h"

namespace {
// Keeps the low 32 bits of pcsc-lite's 64-bit LONG. A code with bit 31 set comes out as a negative
// int32_t, and success stays 0.
int32_t Code(LONG rv) { return int32_t(uint32_t(rv)); }
}

int32_t PcscEstablishContext(intptr_t* phContext)
{
    SCARDCONTEXT hContext = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &hContext);
    // The context is written out only on success. On failure, *phContext keeps whatever the caller
    // had in it.
    if (rv == SCARD_S_SUCCESS) *phContext = intptr_t(hContext);
    return Code(rv);
}

void PcscReleaseContext(intptr_t hContext) { SCardReleaseContext(SCARDCONTEXT(hContext)); }

int32_t PcscListReaders(intptr_t hContext, std::vector<std::string>* pNames)
{
    DWORD cchReaders = 0;
    // The first call passes a null buffer, so it only reports the length of the multi-string in
    // characters. The second call fills a buffer of that size.
    LONG rv = SCardListReaders(SCARDCONTEXT(hContext), nullptr, nullptr, &cchReaders);
    if (rv != SCARD_S_SUCCESS) return Code(rv);
    std::vector<char> list(cchReaders + 1, '\0');
    rv = SCardListReaders(SCARDCONTEXT(hContext), nullptr, list.data(), &cchReaders);
    if (rv != SCARD_S_SUCCESS) return Code(rv);
    // A multi-string: each name ends with a zero, an empty name ends the list.
    const std::string_view all(list.data(), std::min<size_t>(cchReaders, list.size() - 1));
    // Example: "A\0B\0\0" with length 5 yields A and B. At position 4 the zero found is at nPos
    // itself, which ends the scan. Names are appended to *pNames, which is never cleared here.
    size_t nPos = 0;
    while (nPos < all.size()) {
        const size_t nEnd = all.find('\0', nPos);
        // An empty name ends the list. So does a name with no terminator inside the view, and that
        // unterminated name is not added.
        if (nEnd == std::string_view::npos || nEnd == nPos) break;
        pNames->emplace_back(all.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
    }
    return 0;
}

int32_t PcscConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                    intptr_t* phCard, uint32_t* pdwProtocol)
{
    SCARDHANDLE hCard = 0;
    // The lambda passes its protocol mask to SCardConnect unchanged and writes the active protocol
    // back even on failure. hCard is captured by reference, so the handle stored below is the one
    // from the last attempt.
    auto connect = [&](uint32_t dwLiteProtocols, uint32_t* pdwLiteActive) {
        DWORD dwActive = 0;
        const LONG rv =
            SCardConnect(SCARDCONTEXT(hContext), reader.c_str(), dwShareMode, dwLiteProtocols, &hCard, &dwActive);
        *pdwLiteActive = uint32_t(dwActive);
        return Code(rv);
    };
    const int32_t nResult = ConnectWithTerminalProtocols(connect, dwProtocols, pdwProtocol);
    // *phCard is set only when the whole connect reports 0.
    if (nResult == 0) *phCard = intptr_t(hCard);
    return nResult;
}

int32_t PcscDisconnect(intptr_t hCard) { return Code(SCardDisconnect(SCARDHANDLE(hCard), SCARD_LEAVE_CARD)); }

int32_t PcscGetAttrib(intptr_t hCard, uint32_t dwAttrId, std::vector<uint8_t>* pValue)
{
    DWORD cbValue = 0;
    // A size query with a null buffer, then a second call into a buffer of that size. The value
    // replaces what *pValue held rather than being appended to it.
    LONG rv = SCardGetAttrib(SCARDHANDLE(hCard), dwAttrId, nullptr, &cbValue);
    if (rv != SCARD_S_SUCCESS) return Code(rv);
    pValue->assign(cbValue, 0);
    rv = SCardGetAttrib(SCARDHANDLE(hCard), dwAttrId, pValue->data(), &cbValue);
    if (rv != SCARD_S_SUCCESS) return Code(rv);
    // Trims to the length the second call reports, and never grows past the buffer.
    pValue->resize(std::min<size_t>(cbValue, pValue->size()));
    return 0;
}

int32_t PcscReaderAtr(intptr_t hContext, const std::string& reader, uint32_t dwTimeoutMs, std::vector<uint8_t>* pAtr)
{
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    // With SCARD_STATE_UNAWARE, the call reports the reader's current state instead of waiting for
    // a change. dwTimeoutMs still bounds it.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const LONG rv = SCardGetStatusChange(SCARDCONTEXT(hContext), dwTimeoutMs, &state, 1);
    if (rv != SCARD_S_SUCCESS) return Code(rv);
    // cbAtr is clamped to the size of rgbAtr before copying.
    const size_t cbAtr = std::min<size_t>(state.cbAtr, sizeof(state.rgbAtr));
    pAtr->assign(state.rgbAtr, state.rgbAtr + cbAtr);
    return 0;
}

int32_t PcscTransmit(intptr_t hCard, uint32_t dwProtocol, const uint8_t* pSend, uint32_t cbSend, uint8_t* pReceive,
                     uint32_t* pcbReceive)
{
    // The send header's protocol comes from PcscLiteProtocols applied to the terminal value. The
    // receive PCI is passed as null.
    SCARD_IO_REQUEST header{PcscLiteProtocols(dwProtocol), sizeof(SCARD_IO_REQUEST)};
    // On the way in this is the capacity of pReceive; on the way out it is the number of bytes
    // received. *pcbReceive is rewritten only on success.
    DWORD cbReceive = *pcbReceive;
    const LONG rv = SCardTransmit(SCARDHANDLE(hCard), &header, pSend, cbSend, nullptr, pReceive, &cbReceive);
    if (rv == SCARD_S_SUCCESS) *pcbReceive = uint32_t(cbReceive);
    return Code(rv);
}
