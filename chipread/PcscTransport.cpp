// pcsc-lite behind the transport function.
#include "PcscTransport.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "Log.h"

namespace {

void LogCode(const char* pszFormat, LONG rv)
{
    char szLine[96];
    std::snprintf(szLine, sizeof(szLine), pszFormat, unsigned(uint32_t(rv)));
    ChipLog(szLine);
}

// The names of a multi-string: each ends with a NUL, an empty one ends the list.
std::vector<std::string> SplitReaderList(const char* pszList, DWORD cchList)
{
    std::vector<std::string> names;
    const std::string_view list(pszList, cchList);
    size_t nPos = 0;
    while (nPos < list.size()) {
        const size_t nEnd = list.find('\0', nPos);
        if (nEnd == std::string_view::npos || nEnd == nPos) break;
        names.emplace_back(list.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;
    }
    return names;
}

}  // namespace

void CPcscTransport::Reset()
{
    m_hContext = 0;
    m_hCard = 0;
    m_nProtocol = -1;
    m_strReader.clear();
}

int32_t CPcscTransport::Init(const std::string& strReader)
{
    Reset();
    m_strReader = strReader;

    SCARDCONTEXT hContext = 0;
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &hContext);
    if (rv != SCARD_S_SUCCESS) {
        Reset();
        return SignedPcscCode(uint64_t(rv));
    }

    char* pszList = nullptr;
    DWORD cchList = SCARD_AUTOALLOCATE;
    rv = SCardListReaders(hContext, nullptr, reinterpret_cast<char*>(&pszList), &cchList);
    if (rv == SCARD_E_NO_READERS_AVAILABLE) {
        ChipLog("[ChipRead]: No available reader\r\n");
    } else if (rv != SCARD_S_SUCCESS) {
        ChipLog("[ChipRead]: SCardListReaders Failed");
    } else {
        const std::vector<std::string> names = SplitReaderList(pszList, cchList);
        // Only logged: the reader read is always the one of the stored name,
        // so a card on some other reader is never taken for the passport.
        for (const std::string& name : names) ChipLog("[ChipRead]: Found a Reader '" + name + "'");
        if (SCardFreeMemory(hContext, pszList) != SCARD_S_SUCCESS) ChipLog("[ChipRead]: SCardFreeMemory Failed");
    }
    if (rv != SCARD_S_SUCCESS) {
        SCardReleaseContext(hContext);
        Reset();
        return SignedPcscCode(uint64_t(rv));
    }
    m_hContext = intptr_t(hContext);
    return 0;
}

int32_t CPcscTransport::Connect()
{
    SCARDHANDLE hCard = 0;
    DWORD dwProtocol = 0;
    const LONG rv = SCardConnect(SCARDCONTEXT(m_hContext), m_strReader.c_str(), SCARD_SHARE_SHARED,
                                 SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &hCard, &dwProtocol);
    if (rv != SCARD_S_SUCCESS) return SignedPcscCode(uint64_t(rv));
    m_hCard = intptr_t(hCard);
    if (dwProtocol == SCARD_PROTOCOL_T0 || dwProtocol == SCARD_PROTOCOL_T1) {
        m_nProtocol = int(dwProtocol);
        return 0;
    }
    // A card that speaks neither protocol is no card for this reader; let go
    // of it rather than keep a handle nothing can use.
    m_nProtocol = -1;
    Disconnect();
    return SignedPcscCode(SCARD_E_NO_SMARTCARD);
}

void CPcscTransport::Disconnect()
{
    if (m_hCard == 0) return;
    const LONG rv = SCardDisconnect(SCARDHANDLE(m_hCard), SCARD_LEAVE_CARD);
    if (rv != SCARD_S_SUCCESS) {
        LogCode("[ChipRead]: SCardDisconnect Failed(0x%0x)\r\n", rv);
        return;
    }
    m_hCard = 0;
}

void CPcscTransport::Exit()
{
    if (m_hContext == 0) return;
    Disconnect();
    SCardReleaseContext(SCARDCONTEXT(m_hContext));
    Reset();
}

int CPcscTransport::Transmit(const unsigned char* pCommand, int cbCommand, unsigned char* pResponse,
                             unsigned* pcbResponse)
{
    if (pCommand == nullptr || cbCommand < 0 || pResponse == nullptr || pcbResponse == nullptr) return -1;
    // The header's size is the platform's own; its protocol the one connected.
    const SCARD_IO_REQUEST sendHeader = {DWORD(m_nProtocol < 0 ? 0 : m_nProtocol), sizeof(SCARD_IO_REQUEST)};
    DWORD cbReceived = *pcbResponse;
    const LONG rv = SCardTransmit(SCARDHANDLE(m_hCard), &sendHeader, pCommand, DWORD(cbCommand), nullptr, pResponse,
                                  &cbReceived);
    if (rv != SCARD_S_SUCCESS) {
        LogCode("[ChipRead]: SCardTransmit Failed(0x%0x)\r\n", rv);
        return SignedPcscCode(uint64_t(rv));
    }
    *pcbResponse = unsigned(cbReceived);
    return 0;
}
