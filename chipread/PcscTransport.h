// The built-in transport over pcsc-lite. pcsc-lite brings Windows-like type
// names of its own that differ from the platform's (its DWORD is 64-bit here),
// so nothing of it leaves PcscTransport.cpp: this interface uses plain types.
#pragma once

#include <cstdint>
#include <string>

class CPcscTransport
{
public:
    bool HasContext() const { return m_hContext != 0; }

    // Establishes the context on the reader named by the setting (whether or
    // not it is listed now). 0 or the PC/SC error code.
    int32_t Init(const std::string& strReader);
    // Connects to the card on the stored reader. 0 or a PC/SC error code.
    int32_t Connect();
    // Ends the card connection, leaving the card; keeps the handle if refused.
    void Disconnect();
    // Disconnects and releases the context.
    void Exit();
    // The transport function's body: data and status word into response.
    int Transmit(const unsigned char* pCommand, int cbCommand, unsigned char* pResponse, unsigned* pcbResponse);

    const std::string& ReaderName() const { return m_strReader; }

private:
    void Reset();

    intptr_t m_hContext = 0;
    intptr_t m_hCard = 0;
    int m_nProtocol = -1;  // 1 T=0, 2 T=1, -1 none
    std::string m_strReader;
};

// PC/SC codes are 32-bit on the wire and negative when read as signed
// numbers, so a caller of the transport always sees a failure.
inline int32_t SignedPcscCode(uint64_t nCode)
{
    return int32_t(uint32_t(nCode));
}
