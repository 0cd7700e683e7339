// The requests each service kind sends and how its answers decide the
// channel, played by a lookup that answers from a script.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "../BtServiceKinds.h"
#include "bluetooth/Bluetooth.h"

namespace {
struct SentRequest {
    WORD nUuid16;
    bool bVendorUuid;  // the 128-bit UUID of the asynchronous serial service
    WORD nMin, nMax;
    std::optional<GUID> filter;
};

// {0350278F-3DCA-4E62-831D-A41165FF906C}
constexpr GUID ASYNC_UUID = {0x0350278F, 0x3DCA, 0x4E62, {0x83, 0x1D, 0xA4, 0x11, 0x65, 0xFF, 0x90, 0x6C}};

class CScriptedLookUp
{
public:
    explicit CScriptedLookUp(std::vector<std::optional<BYTE>> answers) : m_answers(std::move(answers)) {}
    BtKindLookUp Get()
    {
        return [this](const BtKindRequest& request, const GUID* pFilter) -> std::optional<BYTE> {
            m_sent.push_back({request.nUuid16, std::memcmp(&request.uuid128, &ASYNC_UUID, sizeof(GUID)) == 0,
                              request.nMinAttribute, request.nMaxAttribute,
                              pFilter ? std::optional<GUID>(*pFilter) : std::nullopt});
            const size_t i = m_sent.size() - 1;
            return i < m_answers.size() ? m_answers[i] : std::nullopt;
        };
    }
    std::vector<SentRequest> m_sent;

private:
    std::vector<std::optional<BYTE>> m_answers;
};
}

TEST(BtServiceKinds, AsyncFallsBackToTheSerialPortSearchWhenItsOwnGivesNoChannel)
{
    const std::optional<BYTE> FAILED;
    const struct {
        std::vector<std::optional<BYTE>> answers;
        size_t nRequests;
        std::optional<BYTE> result;
    } cases[] = {
        {{7}, 1, 7},               // found by the vendor UUID
        {{0, 5}, 2, 5},            // none there: the serial port's channel
        {{FAILED, 5}, 2, 5},       // refused there: the serial port search still runs and decides
        {{0, FAILED}, 2, FAILED},  // the last request's failure ends the device's search
        {{FAILED, 0}, 2, 0},
    };
    for (const auto& c : cases) {
        CScriptedLookUp lookUp(c.answers);
        EXPECT_EQ(LookUpServiceKind(6, lookUp.Get()), c.result) << c.answers.size();
        ASSERT_EQ(lookUp.m_sent.size(), c.nRequests);
        EXPECT_TRUE(lookUp.m_sent[0].bVendorUuid);
        EXPECT_EQ(lookUp.m_sent[0].nMin, 0x0000);
        EXPECT_EQ(lookUp.m_sent[0].nMax, 0xFFFF);
        if (c.nRequests == 2) {
            EXPECT_EQ(lookUp.m_sent[1].nUuid16, 0x1101);
            EXPECT_EQ(lookUp.m_sent[1].nMin, 0x0004);
            EXPECT_EQ(lookUp.m_sent[1].nMax, 0x0004);
            EXPECT_FALSE(lookUp.m_sent[1].filter);
        }
    }
}

TEST(BtServiceKinds, RequestsFiltersAndWhichKindsReportAChannel)
{
    const struct {
        int nKind;
        WORD nUuid16, nMin, nMax, nFilter;
        BYTE nReported;  // with the lookup answering channel 3
    } kinds[] = {
        {0, 0x1103, 4, 4, 0, 3},      {1, 0x1101, 4, 4, 0, 3}, {2, 0x1102, 4, 4, 0, 3},
        {3, 0x1106, 4, 4, 0, 3},      {4, 0x1105, 4, 4, 0, 3}, {5, 0x1108, 1, 4, 0x1108, 3},
        {7, 0, 0, 0xFFFF, 0, 0},      {8, 0x000F, 1, 1, 0, 0}, {9, 0x111E, 1, 4, 0x111E, 3},
    };
    for (const auto& k : kinds) {
        CScriptedLookUp lookUp({BYTE(3)});
        EXPECT_EQ(LookUpServiceKind(k.nKind, lookUp.Get()), k.nReported) << k.nKind;
        ASSERT_EQ(lookUp.m_sent.size(), 1u) << k.nKind;
        const SentRequest& sent = lookUp.m_sent[0];
        EXPECT_EQ(sent.nUuid16, k.nUuid16) << k.nKind;
        EXPECT_EQ(sent.nMin, k.nMin) << k.nKind;
        EXPECT_EQ(sent.nMax, k.nMax) << k.nKind;
        EXPECT_EQ(sent.filter.has_value(), k.nFilter != 0) << k.nKind;
        if (sent.filter) {
            EXPECT_TRUE(SdpSameUuid(*sent.filter, SdpBaseUuid(k.nFilter))) << k.nKind;
        }

        // A refused lookup is a failure for every kind, HID and PAN included.
        CScriptedLookUp refused({std::nullopt});
        EXPECT_EQ(LookUpServiceKind(k.nKind, refused.Get()), std::nullopt) << k.nKind;
    }
    // HID is searched by the base form of 0x1124.
    BtKindRequest hid{};
    LookUpServiceKind(7, [&](const BtKindRequest& request, const GUID*) {
        hid = request;
        return std::optional<BYTE>(0);
    });
    EXPECT_TRUE(SdpSameUuid(hid.uuid128, SdpBaseUuid(0x1124)));
    EXPECT_EQ(LookUpServiceKind(10, [](const BtKindRequest&, const GUID*) { return std::optional<BYTE>(1); }),
              std::nullopt);
}
