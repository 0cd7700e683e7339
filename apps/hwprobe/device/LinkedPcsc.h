// pcsc-lite for the program's device calls. pcsc-lite's type names differ
// from the platform's (its DWORD is 64-bit here), so nothing of it leaves
// LinkedPcsc.cpp: these take plain types and return PC/SC codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int32_t PcscEstablishContext(intptr_t* phContext);
void PcscReleaseContext(intptr_t hContext);
int32_t PcscListReaders(intptr_t hContext, std::vector<std::string>* pNames);
// The protocols in and out are the terminal's values (T=0 1, T=1 2, raw
// 0x10000), as the dialogs ask for and show them.
int32_t PcscConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                    intptr_t* phCard, uint32_t* pdwProtocol);
int32_t PcscDisconnect(intptr_t hCard);
int32_t PcscGetAttrib(intptr_t hCard, uint32_t dwAttrId, std::vector<uint8_t>* pValue);
int32_t PcscReaderAtr(intptr_t hContext, const std::string& reader, uint32_t dwTimeoutMs, std::vector<uint8_t>* pAtr);
int32_t PcscTransmit(intptr_t hCard, uint32_t dwProtocol, const uint8_t* pSend, uint32_t cbSend, uint8_t* pReceive,
                     uint32_t* pcbReceive);

// The PC/SC calls of a device-calls interface forwarded to the functions
// above: one definition for the program's calls and for the tests' copies.
template <typename Calls>
class TLinkedPcscCalls : public Calls
{
public:
    int32_t ScEstablishContext(intptr_t* phContext) override { return PcscEstablishContext(phContext); }
    void ScReleaseContext(intptr_t hContext) override { PcscReleaseContext(hContext); }
    int32_t ScListReaders(intptr_t hContext, std::vector<std::string>* pNames) override
    {
        return PcscListReaders(hContext, pNames);
    }
    int32_t ScConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                      intptr_t* phCard, uint32_t* pdwProtocol) override
    {
        return PcscConnect(hContext, reader, dwShareMode, dwProtocols, phCard, pdwProtocol);
    }
    int32_t ScDisconnect(intptr_t hCard) override { return PcscDisconnect(hCard); }
    int32_t ScGetAttrib(intptr_t hCard, uint32_t dwAttrId, std::vector<uint8_t>* pValue) override
    {
        return PcscGetAttrib(hCard, dwAttrId, pValue);
    }
    int32_t ScReaderAtr(intptr_t hContext, const std::string& reader, uint32_t dwTimeoutMs,
                        std::vector<uint8_t>* pAtr) override
    {
        return PcscReaderAtr(hContext, reader, dwTimeoutMs, pAtr);
    }
    int32_t ScTransmit(intptr_t hCard, uint32_t dwProtocol, const uint8_t* pSend, uint32_t cbSend, uint8_t* pReceive,
                       uint32_t* pcbReceive) override
    {
        return PcscTransmit(hCard, dwProtocol, pSend, cbSend, pReceive, pcbReceive);
    }
};
