// The smart card demonstration over the real PC/SC stack: a private pcscd
// with the virtual reader driver and a card on it (the chip reader's lab
// program, which keeps both in a network namespace of its own).
#include <gtest/gtest.h>

#include "Resources.h"
#include "apps/demos/tests/FakeDemosCalls.h"
#include "smartcard/SmartCardDlg.h"
#include "smartcard/SmartCardResources.h"
#include "smartcard/tests/CardLab.h"
#include "ui/testing/UiFixture.h"

namespace {
class CLiveCalls final : public CFakeDemosCalls
{
public:
    CLivePcsc m_pcsc;
    CSmartCardDemoCalls& SmartCard() override { return m_pcsc; }
};

class SmartCardLive : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        const std::string& strProblem = CardLab().Start();
        if (!strProblem.empty()) GTEST_SKIP() << "no PC/SC stack with a virtual card: " << strProblem;
        UiSetMessageBoxAnswer(IDOK);
        RegisterSmartCardResources();
    }
    void TearDown() override
    {
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Finish());
        UiTest::TearDown();
    }
    std::wstring TextOf(UINT nId)
    {
        WCHAR sz[256] = {};
        GetDlgItemTextW(m_hDlg, int(nId), sz, 256);
        return sz;
    }

    CLiveCalls m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(SmartCardLive, ShowsTheCardOnTheVirtualReader)
{
    RunOnUiThread([this] { RunSmartCardDemo(IDC_ICON_SMARTCARD, m_calls, nullptr); });
    m_hDlg = WaitForWindow(L"Smart Card (PCSC mode)");
    ASSERT_NE(m_hDlg, nullptr);
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
    const CString reader(CardLab().Reader().c_str());
    const LRESULT nIndex = SendDlgItemMessageW(m_hDlg, IDC_SC_READERS, CB_FINDSTRINGEXACT, WPARAM(-1),
                                               LPARAM(static_cast<LPCTSTR>(reader)));
    ASSERT_GE(nIndex, 0);
    SendDlgItemMessageW(m_hDlg, IDC_SC_READERS, CB_SETCURSEL, WPARAM(nIndex), 0);
    Advance(1000);
    // The contactless answer to reset the virtual card gives, over T=1.
    EXPECT_EQ(TextOf(IDC_SC_ATR), L"3B80800101");
    EXPECT_EQ(TextOf(IDC_SC_PROTOCOL), L"T1");
    // The card was left for others: a second connection succeeds at once.
    uint64_t hContext = 0, hCard = 0;
    uint32_t nProtocol = 0;
    ASSERT_EQ(pcsc::EstablishContext(&hContext), 0u);
    EXPECT_EQ(pcsc::Connect(hContext, CardLab().Reader(), &hCard, &nProtocol), 0u);
    pcsc::Disconnect(hCard);
    pcsc::ReleaseContext(hContext);
}
