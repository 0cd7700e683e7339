// The programs' protocol values against pcsc-lite's own header, and what
// is asked of a pcsc-lite that, as the real one does, takes raw whenever
// it is offered.
#include <gtest/gtest.h>

#include <PCSC/winscard.h>

#include <string>
#include <vector>

#include "PcscProtocols.h"

TEST(PcscProtocols, TheTerminalsValuesBecomePcscLitesAndBack)
{
    static_assert(PCSC_E_PROTO_MISMATCH == int32_t(SCARD_E_PROTO_MISMATCH));
    const struct {
        uint32_t dwTerminal;
        uint32_t dwLite;
    } cases[] = {{SC_PROTOCOL_T0, SCARD_PROTOCOL_T0},
                 {SC_PROTOCOL_T1, SCARD_PROTOCOL_T1},
                 {SC_PROTOCOL_RAW, SCARD_PROTOCOL_RAW},
                 {0x10003, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1 | SCARD_PROTOCOL_RAW}};
    for (const auto& c : cases) EXPECT_EQ(PcscLiteProtocols(c.dwTerminal), c.dwLite) << std::hex << c.dwTerminal;
    for (const auto& c : {cases[0], cases[1], cases[2]}) EXPECT_EQ(TerminalProtocol(c.dwLite), c.dwTerminal);
    // T=15 has no value of the terminal's: it stays something no caller knows.
    EXPECT_EQ(TerminalProtocol(SCARD_PROTOCOL_T15), uint32_t(SCARD_PROTOCOL_T15));
}

namespace {
// A card speaking the protocols of a set, in a reader whose pcsc-lite
// takes raw whenever it is asked for.
struct CFakeReader {
    uint32_t dwCardSpeaks = 0;
    int32_t nFailure = 0;
    std::vector<uint32_t> asked;

    PcscLiteConnect Connect()
    {
        return [this](uint32_t dwProtocols, uint32_t* pdwActive) -> int32_t {
            asked.push_back(dwProtocols);
            if (nFailure != 0) return nFailure;
            if (dwProtocols & SCARD_PROTOCOL_RAW) *pdwActive = SCARD_PROTOCOL_RAW;
            else if (dwProtocols & dwCardSpeaks & SCARD_PROTOCOL_T0) *pdwActive = SCARD_PROTOCOL_T0;
            else if (dwProtocols & dwCardSpeaks & SCARD_PROTOCOL_T1) *pdwActive = SCARD_PROTOCOL_T1;
            else return PCSC_E_PROTO_MISMATCH;
            return 0;
        };
    }
};
}

TEST(PcscProtocols, RawIsTakenOnlyWhenNeitherTZeroNorTOneWill)
{
    constexpr uint32_t T01 = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;
    constexpr uint32_t UNTOUCHED = 0xA5A5A5A5;
    const struct {
        const char* pszCase;
        uint32_t dwCardSpeaks;
        int32_t nFailure;
        uint32_t dwAsked;   // the terminal's values
        int32_t nResult;
        uint32_t dwActive;  // the terminal's values
        std::vector<uint32_t> asked;
    } cases[] = {
        {"T=1 card, any protocol", SCARD_PROTOCOL_T1, 0, 0x10003, 0, SC_PROTOCOL_T1, {T01}},
        {"T=0 card, any protocol", SCARD_PROTOCOL_T0, 0, 0x10003, 0, SC_PROTOCOL_T0, {T01}},
        {"raw-only card, any protocol", 0, 0, 0x10003, 0, SC_PROTOCOL_RAW, {T01, SCARD_PROTOCOL_RAW}},
        {"raw alone", SCARD_PROTOCOL_T1, 0, SC_PROTOCOL_RAW, 0, SC_PROTOCOL_RAW, {SCARD_PROTOCOL_RAW}},
        {"raw-only card, T=0 or T=1", 0, 0, 3, PCSC_E_PROTO_MISMATCH, UNTOUCHED, {T01}},
        {"no card", 0, int32_t(0x8010000Cu), 0x10003, int32_t(0x8010000Cu), UNTOUCHED, {T01}},
    };
    for (const auto& c : cases) {
        CFakeReader reader{c.dwCardSpeaks, c.nFailure, {}};
        uint32_t dwActive = UNTOUCHED;
        EXPECT_EQ(ConnectWithTerminalProtocols(reader.Connect(), c.dwAsked, &dwActive), c.nResult) << c.pszCase;
        EXPECT_EQ(dwActive, c.dwActive) << c.pszCase;
        EXPECT_EQ(reader.asked, c.asked) << c.pszCase;
    }
}
