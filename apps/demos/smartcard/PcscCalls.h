// pcsc-lite behind plain types, kept apart from the Windows types of the
// rest of the program (pcsc-lite brings its own of the same names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcsc {
uint32_t EstablishContext(uint64_t* phContext);
uint32_t ReleaseContext(uint64_t hContext);
uint32_t ListReaders(uint64_t hContext, std::vector<std::string>& readers, uint32_t& rvFree);
// Exclusive, T=0 or T=1 as the card offers, raw when neither will do.
// Exclusive; T=0 or T=1 as the card offers, raw only when neither will do.
uint32_t Connect(uint64_t hContext, const std::string& reader, uint64_t* phCard, uint32_t* pnProtocol);
uint32_t GetAttrib(uint64_t hCard, uint32_t nAttrId, std::vector<unsigned char>& value);
uint32_t GetStatusAtr(uint64_t hContext, const std::string& reader, uint32_t nTimeoutMs, std::vector<unsigned char>& atr);
uint32_t Disconnect(uint64_t hCard);
}
