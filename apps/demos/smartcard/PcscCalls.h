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
// Exclusive; T=0 or T=1 as the card offers, raw only when neither will do.
// The active protocol is the terminal's value (PCSC_PROTOCOL_...).
uint32_t Connect(uint64_t hContext, const std::string& reader, uint64_t* phCard, uint32_t* pnProtocol);
uint32_t GetAttrib(uint64_t hCard, uint32_t nAttrId, std::vector<unsigned char>& value);
uint32_t GetStatusAtr(uint64_t hContext, const std::string& reader, uint32_t nTimeoutMs, std::vector<unsigned char>& atr);
uint32_t Disconnect(uint64_t hCard);
}

// The PC/SC calls of the demonstration's interface forwarded to the
// functions above: one definition for the program and the tests.
template <typename Calls>
class TPcscCardCalls : public Calls
{
public:
    uint32_t EstablishContext(uint64_t* phContext) override { return pcsc::EstablishContext(phContext); }
    uint32_t ReleaseContext(uint64_t hContext) override { return pcsc::ReleaseContext(hContext); }
    uint32_t ListReaders(uint64_t hContext, std::vector<std::string>& readers, uint32_t& rvFree) override
    {
        return pcsc::ListReaders(hContext, readers, rvFree);
    }
    uint32_t Connect(uint64_t hContext, const std::string& reader, uint64_t* phCard, uint32_t* pnProtocol) override
    {
        return pcsc::Connect(hContext, reader, phCard, pnProtocol);
    }
    uint32_t GetAttrib(uint64_t hCard, uint32_t nAttrId, std::vector<unsigned char>& value) override
    {
        return pcsc::GetAttrib(hCard, nAttrId, value);
    }
    uint32_t GetStatusAtr(uint64_t hContext, const std::string& reader, uint32_t nTimeoutMs,
                          std::vector<unsigned char>& atr) override
    {
        return pcsc::GetStatusAtr(hContext, reader, nTimeoutMs, atr);
    }
    uint32_t Disconnect(uint64_t hCard) override { return pcsc::Disconnect(hCard); }
};
