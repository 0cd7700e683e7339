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
int32_t PcscConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                    intptr_t* phCard, uint32_t* pdwProtocol);
int32_t PcscDisconnect(intptr_t hCard);
int32_t PcscGetAttrib(intptr_t hCard, uint32_t dwAttrId, std::vector<uint8_t>* pValue);
int32_t PcscReaderAtr(intptr_t hContext, const std::string& reader, uint32_t dwTimeoutMs, std::vector<uint8_t>* pAtr);
int32_t PcscTransmit(intptr_t hCard, uint32_t dwProtocol, const uint8_t* pSend, uint32_t cbSend, uint8_t* pReceive,
                     uint32_t* pcbReceive);
