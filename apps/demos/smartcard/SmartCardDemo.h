// The smart card demonstration: the calls it needs beyond the common ones,
// and the entry the launcher runs it through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DevCtl.h"
#include "PcscProtocols.h"
#include "core/WinTypes.h"

class CDemosCalls;
class CWnd;

// PC/SC in plain types: results are PC/SC codes, 0 for success.
constexpr uint32_t PCSC_SUCCESS = 0;
constexpr uint32_t PCSC_E_NO_READERS_AVAILABLE = 0x8010002E;
constexpr uint32_t PCSC_E_NO_SERVICE = 0x8010001D;
// The protocols are the terminal's values; the calls over pcsc-lite map them.
constexpr uint32_t PCSC_PROTOCOL_T0 = SC_PROTOCOL_T0;
constexpr uint32_t PCSC_PROTOCOL_T1 = SC_PROTOCOL_T1;
constexpr uint32_t PCSC_PROTOCOL_RAW = SC_PROTOCOL_RAW;
constexpr uint32_t PCSC_ATTR_VENDOR_NAME = 0x10100;
constexpr uint32_t PCSC_ATTR_ICC_TYPE_PER_ATR = 0x90304;

// The reader power (through the barcode engine's open) and PC/SC. By
// default those of a terminal without them: the power does not switch and
// there is no PC/SC service.
class CSmartCardDemoCalls
{
public:
    virtual ~CSmartCardDemoCalls() = default;
    virtual int OpenBarcode(SYB_DATA_CALLBACK, int /*nBaudRate*/) { return 2; }
    virtual int CloseBarcode() { return 0; }
    // A context of system scope.
    virtual uint32_t EstablishContext(uint64_t* /*phContext*/) { return PCSC_E_NO_SERVICE; }
    virtual uint32_t ReleaseContext(uint64_t) { return PCSC_SUCCESS; }
    // The reader names; rvFree is the result of handing the list back.
    virtual uint32_t ListReaders(uint64_t, std::vector<std::string>& /*readers*/, uint32_t& rvFree)
    {
        rvFree = PCSC_SUCCESS;
        return PCSC_E_NO_SERVICE;
    }
    // Exclusive, any of T=0, T=1 and raw.
    virtual uint32_t Connect(uint64_t, const std::string&, uint64_t* /*phCard*/, uint32_t* /*pnProtocol*/)
    {
        return PCSC_E_NO_SERVICE;
    }
    virtual uint32_t GetAttrib(uint64_t, uint32_t, std::vector<BYTE>&) { return PCSC_E_NO_SERVICE; }
    // The answer to reset of the card in the reader, waiting at most nTimeoutMs.
    virtual uint32_t GetStatusAtr(uint64_t, const std::string&, uint32_t /*nTimeoutMs*/, std::vector<BYTE>&)
    {
        return PCSC_E_NO_SERVICE;
    }
    // Leaves the card as it is.
    virtual uint32_t Disconnect(uint64_t) { return PCSC_SUCCESS; }
};

// Runs the demonstration of icon nId when it is this group's; false when
// it is not.
bool RunSmartCardDemo(UINT nId, CDemosCalls& calls, CWnd* pParent);
