// The smart card demonstration against a stand-in PC/SC service whose
// readers and card the test sets.
#include <gtest/gtest.h>

#include <map>

#include "apps/demos/tests/FakeDemosCalls.h"
#include "Resources.h"
#include "core/Clock.h"
#include "smartcard/SmartCardDlg.h"
#include "smartcard/SmartCardResources.h"
#include "ui/testing/UiFixture.h"

namespace {
// Records calls and answers them from fields the test sets. The context handle is 0x77 and the
// card handle 0x99, so ReleaseContext can check that it gets the handle that was handed out.
class CFakePcsc final : public CSmartCardDemoCalls
{
public:
    int m_nOpenResult = 0;
    int m_nOpens = 0, m_nCloses = 0;
    uint32_t m_rvContext = PCSC_SUCCESS;
    uint32_t m_rvList = PCSC_SUCCESS;
    uint32_t m_rvFree = PCSC_SUCCESS;
    // Two readers by default, which makes the dialog preselect the second.
    std::vector<std::string> m_readers{"Reader A 00 00", "Reader B 01 00"};
    // The card, per reader: none means connecting fails.
    std::map<std::string, std::vector<BYTE>> m_atrs;
    uint32_t m_nProtocol = PCSC_PROTOCOL_T1;
    std::map<uint32_t, std::vector<BYTE>> m_attributes;
    std::vector<std::string> m_connects;
    int m_nDisconnects = 0, m_nReleases = 0;

    // Checks that the dialog passes a callback and 9600, then returns m_nOpenResult; a non-zero
    // result makes the dialog show the open failure box.
    int OpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        EXPECT_NE(pfnCallback, nullptr);
        EXPECT_EQ(nBaudRate, 9600);
        ++m_nOpens;
        return m_nOpenResult;
    }
    int CloseBarcode() override
    {
        ++m_nCloses;
        return 0;
    }
    uint32_t EstablishContext(uint64_t* phContext) override
    {
        *phContext = m_rvContext == PCSC_SUCCESS ? 0x77 : 0;
        return m_rvContext;
    }
    uint32_t ReleaseContext(uint64_t hContext) override
    {
        EXPECT_EQ(hContext, 0x77u);
        ++m_nReleases;
        return PCSC_SUCCESS;
    }
    uint32_t ListReaders(uint64_t, std::vector<std::string>& readers, uint32_t& rvFree) override
    {
        // rvFree is set even when listing fails, as the default interface also does.
        rvFree = m_rvFree;
        if (m_rvList != PCSC_SUCCESS) return m_rvList;
        readers = m_readers;
        return PCSC_SUCCESS;
    }
    uint32_t Connect(uint64_t, const std::string& reader, uint64_t* phCard, uint32_t* pnProtocol) override
    {
        m_connects.push_back(reader);
        if (!m_atrs.count(reader)) return 0x8010000C;   // no card
        *phCard = 0x99;
        *pnProtocol = m_nProtocol;
        return PCSC_SUCCESS;
    }
    uint32_t GetAttrib(uint64_t, uint32_t nAttrId, std::vector<BYTE>& value) override
    {
        if (!m_attributes.count(nAttrId)) return 0x80100016;   // not supported
        value = m_attributes[nAttrId];
        return PCSC_SUCCESS;
    }
    uint32_t GetStatusAtr(uint64_t, const std::string& reader, uint32_t nTimeoutMs, std::vector<BYTE>& atr) override
    {
        EXPECT_EQ(nTimeoutMs, 100u);
        // The reader always has an entry here, because the dialog asks for the ATR only after
        // Connect succeeded, and Connect succeeds only for readers in m_atrs.
        atr = m_atrs[reader];
        return PCSC_SUCCESS;
    }
    uint32_t Disconnect(uint64_t) override
    {
        ++m_nDisconnects;
        return PCSC_SUCCESS;
    }
};

class CSmartCardCalls final : public CFakeDemosCalls
{
public:
    CFakePcsc m_pcsc;
    CSmartCardDemoCalls& SmartCard() override { return m_pcsc; }
};

class SmartCardDemoTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterSmartCardResources();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }
    void Open()
    {
        RunOnUiThread([this] { EXPECT_TRUE(RunSmartCardDemo(IDC_ICON_SMARTCARD, m_calls, nullptr)); });
        m_hDlg = WaitForWindow(L"Smart Card (PCSC mode)");
        ASSERT_NE(m_hDlg, nullptr);
    }
    std::wstring TextOf(UINT nId)
    {
        WCHAR sz[256] = {};
        GetDlgItemTextW(m_hDlg, int(nId), sz, 256);
        return sz;
    }
    std::vector<std::wstring> Values()
    {
        return {TextOf(IDC_SC_VENDOR), TextOf(IDC_SC_TYPE), TextOf(IDC_SC_PROTOCOL), TextOf(IDC_SC_ATR)};
    }
    std::vector<std::wstring> Boxes()
    {
        std::vector<std::wstring> texts;
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.text);
        return texts;
    }

    CSmartCardCalls m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST(SmartCardTexts, ProtocolTypeAndAtrAreShownAsTheReaderGivesThem)
{
    EXPECT_STREQ(ProtocolText(PCSC_PROTOCOL_T0), L"T0");
    EXPECT_STREQ(ProtocolText(PCSC_PROTOCOL_T1), L"T1");
    EXPECT_STREQ(ProtocolText(PCSC_PROTOCOL_RAW), L"RAW");
    // 0x8 is none of the three protocol values, so it falls to the default.
    EXPECT_STREQ(ProtocolText(0x8), L"UNKNOWN");
    const struct {
        std::vector<BYTE> value;
        const wchar_t* pszType;
    } types[] = {{{0}, L"Unknown"}, {{1}, L"7816 Asynchronous"}, {{2}, L"7816 Synchronous"}, {{3}, L"Other RFU"},
                 {{}, L""}};
    for (const auto& t : types) EXPECT_STREQ(CardTypeText(t.value), t.pszType);
    const BYTE atr[] = {0x3B, 0x8F, 0x80, 0x01};
    // A plain array converts to the span; the bytes come out as upper-case hexadecimal with no
    // separators.
    EXPECT_EQ(AtrText(atr), CString(L"3B8F8001"));
}

TEST_F(SmartCardDemoTest, EveryTickShowsTheCardInTheChosenReader)
{
    CFakePcsc& pcsc = m_calls.m_pcsc;
    // Only reader B has a card, and it is the one preselected.
    pcsc.m_atrs["Reader B 01 00"] = {0x3B, 0x8F, 0x80, 0x01};
    pcsc.m_attributes[PCSC_ATTR_VENDOR_NAME] = {'A', 'C', 'M', 'E', 0};
    pcsc.m_attributes[PCSC_ATTR_ICC_TYPE_PER_ATR] = {1};
    Open();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(pcsc.m_nOpens, 1);
    // Two readers: the second is chosen.
    EXPECT_EQ(SendDlgItemMessageW(m_hDlg, IDC_SC_READERS, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageW(m_hDlg, IDC_SC_READERS, CB_GETCURSEL, 0, 0), 1);
    // No tick has run yet, so nothing has connected.
    EXPECT_TRUE(pcsc.m_connects.empty());

    // One period of the timer: exactly one tick, one connection to the chosen reader, and one
    // disconnect.
    Advance(1000);
    EXPECT_EQ(pcsc.m_connects, std::vector<std::string>{"Reader B 01 00"});
    EXPECT_EQ(Values(), (std::vector<std::wstring>{L"ACME", L"7816 Asynchronous", L"T1", L"3B8F8001"}));
    EXPECT_EQ(pcsc.m_nDisconnects, 1);

    // The card is taken out and the first reader chosen: the values empty.
    SendDlgItemMessageW(m_hDlg, IDC_SC_READERS, CB_SETCURSEL, 0, 0);
    // Reader A has no ATR entry, so Connect fails and all four values are cleared.
    Advance(1000);
    EXPECT_EQ(pcsc.m_connects.back(), "Reader A 00 00");
    EXPECT_EQ(Values(), (std::vector<std::wstring>{L"", L"", L"", L""}));

    // A reader without the attributes leaves their texts empty.
    pcsc.m_atrs["Reader A 00 00"] = {0x3B, 0x00};
    pcsc.m_attributes.clear();
    pcsc.m_nProtocol = PCSC_PROTOCOL_T0;
    // Connect now succeeds, but both GetAttrib calls fail, so vendor and type stay empty while the
    // protocol and ATR are shown.
    Advance(1000);
    EXPECT_EQ(Values(), (std::vector<std::wstring>{L"", L"", L"T0", L"3B00"}));

    PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(Finish());
    // OnOK releases the context and sets it to 0, so OnDestroy does not release it again; the
    // count is 1. CloseBarcode runs once, from OnDestroy.
    EXPECT_EQ(pcsc.m_nReleases, 1);
    EXPECT_EQ(pcsc.m_nCloses, 1);
}

TEST_F(SmartCardDemoTest, SetUpFailuresAreToldAndNoTickRuns)
{
    const struct {
        int nOpen;
        uint32_t rvContext, rvList, rvFree;
        std::vector<std::wstring> boxes;
        size_t nReaders;
    } cases[] = {
        {2, 0, 0, 0, {L"SYB_OpenBarcode1 Failed"}, 2},
        {0, 0x8010001D, 0, 0, {L"SmartCard context is not initialized"}, 0},
        {0, 0, PCSC_E_NO_READERS_AVAILABLE, 0, {L"No available reader"}, 0},
        {0, 0, 0x80100001, 0, {L"SCardListReaders Failed"}, 0},
        {0, 0, 0, 0x80100001, {L"SCardFreeMemory Failed"}, 2},
    };
    for (const auto& c : cases) {
        CFakePcsc& pcsc = m_calls.m_pcsc;
        pcsc.m_nOpenResult = c.nOpen;
        pcsc.m_rvContext = c.rvContext;
        pcsc.m_rvList = c.rvList;
        pcsc.m_rvFree = c.rvFree;
        pcsc.m_connects.clear();
        Open();
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(size_t(SendDlgItemMessageW(m_hDlg, IDC_SC_READERS, CB_GETCOUNT, 0, 0)), c.nReaders);
        Advance(1000);
        // Only a listed reader is ever asked for its card.
        EXPECT_EQ(pcsc.m_connects.size(), c.nReaders > 0 ? 1u : 0u);
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(Finish());
    }
    // An icon of another group is refused without opening anything.
    EXPECT_FALSE(RunSmartCardDemo(IDC_ICON_PRINTER, m_calls, nullptr));
}
