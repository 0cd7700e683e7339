// The endurance loop driven headless: hours of cycles pass on the virtual
// clock in moments, the test dialogs running on a terminal of the test's
// making.
#include <gtest/gtest.h>

#include "BurnRunDlg.h"
#include "FakeBurnCalls.h"
#include "core/Clock.h"
#include "ui/testing/UiFixture.h"

namespace {
class BurnRunDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterBurnRunResources();
        g_bSoundOff = FALSE;
    }
    void TearDown() override
    {
        // Whatever is still up, test dialog or main dialog, is cancelled.
        for (int i = 0; i < 20 && !Finish(100); ++i)
            for (HWND hWnd : UiTopLevelWindows()) PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(Finish());
        g_bSoundOff = FALSE;
        UiTest::TearDown();
    }

    void Open(int nModel = 5)
    {
        m_calls.m_nModel = nModel;
        RunOnUiThread([this] {
            BurnChecks checks(m_calls);
            CBurnRunDlg dlg(m_calls, checks);
            m_pDlg = &dlg;
            dlg.DoModal();
            m_pDlg = nullptr;
        });
        m_hDlg = WaitForWindow(L"BurnRun");
        ASSERT_NE(m_hDlg, nullptr);
        Idle();
    }
    std::wstring Status()
    {
        wchar_t sz[128] = {};
        GetDlgItemTextW(m_hDlg, IDC_STATUS, sz, 128);
        return sz;
    }
    void Choose(int nComboId, int nIndex)
    {
        SendMessageW(GetDlgItem(m_hDlg, nComboId), CB_SETCURSEL, WPARAM(nIndex), 0);
        SendMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nComboId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(m_hDlg, nComboId)));
    }
    void Tap(int nId)
    {
        ASSERT_TRUE(UiTapWindow(GetDlgItem(m_hDlg, nId)));
        Idle();
    }
    bool Enabled(int nId) { return IsWindowEnabled(GetDlgItem(m_hDlg, nId)) != FALSE; }
    // Which controls the tester can use, in the order Start, STOP, Quit, cycles, seconds.
    std::vector<bool> EnabledControls()
    {
        return {Enabled(IDC_START), Enabled(IDC_STOP), Enabled(IDOK), Enabled(IDC_CYCLES), Enabled(IDC_SECONDS)};
    }
    bool TestShown(const wchar_t* pszCaption) { return UiFindTopLevel(pszCaption) != nullptr; }

    CFakeBurnCalls m_calls;
    CBurnRunDlg* m_pDlg = nullptr;
    HWND m_hDlg = nullptr;
};

const std::vector<bool> IDLE = {true, false, true, true, true};
const std::vector<bool> RUNNING = {false, true, false, false, false};
}

TEST_F(BurnRunDlgTest, ChoicesGiveTheStepWaitAndTheEstimate)
{
    Open();
    // The choices at start: 800 cycles of 120 s.
    EXPECT_EQ(Status(), L"need about 26 hours 40 minutes");
    EXPECT_EQ(m_pDlg->StepWaitMs(), 22000);
    EXPECT_EQ(EnabledControls(), IDLE);

    const struct {
        int nCyclesIndex, nSecondsIndex;
        int nStepWaitMs;
        const wchar_t* pszStatus;
    } cases[] = {
        {0, 0, 2000, L"need about 3 hours 20 minutes"},        // 300 x 40 s
        {0, 1, 7000, L"need about 5 hours 0 minutes"},         // 300 x 60 s
        {1, 2, 14500, L"need about 12 hours 30 minutes"},      // 500 x 90 s
        {3, 4, 37000, L"need about 50 hours 0 minutes"},       // 1000 x 180 s
        {4, 5, 52000, L"need about 100 hours 0 minutes"},      // 1500 x 240 s
        {5, 6, 82000, L"need about 200 hours 0 minutes"},      // 2000 x 360 s
        {-1, -1, 2000, L"need about 3 hours 20 minutes"},      // nothing chosen: 300 x 40 s
    };
    for (const auto& c : cases) {
        Choose(IDC_CYCLES, c.nCyclesIndex);
        Choose(IDC_SECONDS, c.nSecondsIndex);
        Idle();
        EXPECT_EQ(m_pDlg->StepWaitMs(), c.nStepWaitMs) << c.nCyclesIndex << "/" << c.nSecondsIndex;
        EXPECT_EQ(Status(), c.pszStatus);
    }
}

TEST_F(BurnRunDlgTest, OneCycleRunsTheFourTestsSpacedByTheStepWait)
{
    Open();
    Choose(IDC_CYCLES, 0);
    Choose(IDC_SECONDS, 0);   // 2000 ms between the tests
    Tap(IDC_START);
    // The timers count from the tap, which itself takes a moment of the clock.
    const int64_t nStart = TerminalClock::NowMs();
    auto advanceTo = [&](int64_t nMs) { Advance(unsigned(nStart + nMs - TerminalClock::NowMs())); };
    EXPECT_EQ(Status(), L"Auto testing...");
    EXPECT_EQ(EnabledControls(), RUNNING);

    advanceTo(1000);
    EXPECT_EQ(Status(), L"Test 0 times, Remain 3 h 20 m 0 s");
    advanceTo(1999);
    EXPECT_FALSE(TestShown(L"DISPLAY CHECK"));
    advanceTo(2000);
    EXPECT_EQ(Status(), L"Test 0 times, Remain 3 h 19 m 59 s");
    EXPECT_TRUE(TestShown(L"DISPLAY CHECK"));
    // Display 5 s, then face camera (6 s), sound (10 s) and finger camera,
    // each after its wait; step 5 has no iris camera on this model and
    // takes no time of its own.
    const struct {
        int64_t nAtMs;
        const wchar_t* pszCaption;
    } steps[] = {{9000, L"FACIAL CHECK"}, {17000, L"VOICE CHECK"}, {29000, L"FINGER CHECK"}};
    for (const auto& step : steps) {
        advanceTo(step.nAtMs - 1);
        EXPECT_FALSE(TestShown(step.pszCaption)) << step.nAtMs;
        advanceTo(step.nAtMs);
        EXPECT_TRUE(TestShown(step.pszCaption)) << step.nAtMs;
    }
    advanceTo(36999);
    Idle();
    EXPECT_EQ(m_pDlg->CompletedCycles(), 0);
    advanceTo(37000);
    Idle();
    EXPECT_EQ(m_pDlg->CompletedCycles(), 1);
    EXPECT_EQ(m_pDlg->Step(), 1);
    EXPECT_EQ(m_calls.Count("open 3"), 0);
    advanceTo(38999);
    EXPECT_FALSE(TestShown(L"DISPLAY CHECK"));
    advanceTo(39000);
    EXPECT_TRUE(TestShown(L"DISPLAY CHECK"));   // the second cycle
}

TEST_F(BurnRunDlgTest, HundredsOfCyclesEndInPassedAndTheClockStops)
{
    // With the iris cameras a cycle takes 49 s, more than the 40 s
    // chosen: the estimate runs out before the end and the line stays empty.
    Open(15);
    Choose(IDC_CYCLES, 0);
    Choose(IDC_SECONDS, 0);
    Tap(IDC_START);
    Advance(12000 * 1000);    // the estimate: 300 x 40 s
    Advance(1000);
    Idle();
    EXPECT_LT(m_pDlg->CompletedCycles(), 300);
    EXPECT_EQ(Status(), L"");
    Advance(3000 * 1000);
    Idle();
    EXPECT_EQ(m_pDlg->CompletedCycles(), 300);
    EXPECT_EQ(Status(), L"Test 300 times. Passed!");
    EXPECT_EQ(m_calls.Count("open 4"), 300);
    // Only STOP is left to the tester, and the text stays.
    EXPECT_EQ(EnabledControls(), RUNNING);
    Advance(60000);
    Idle();
    EXPECT_EQ(Status(), L"Test 300 times. Passed!");
    EXPECT_EQ(m_calls.Count("open 2"), 300);

    // STOP answered with Cancel runs nothing more.
    UiSetMessageBoxAnswer(IDCANCEL);
    Tap(IDC_STOP);
    Advance(60000);
    Idle();
    EXPECT_EQ(m_calls.Count("open 2"), 300);
    UiSetMessageBoxAnswer(IDOK);
    Tap(IDC_STOP);
    EXPECT_EQ(Status(), L"Test stopped");
    EXPECT_EQ(EnabledControls(), IDLE);
}

TEST_F(BurnRunDlgTest, StopCancelledWaitsTheWholeStepAgain)
{
    Open();
    Tap(IDC_START);   // 22000 ms between the tests
    Advance(20000);
    UiSetMessageBoxAnswer(IDCANCEL);
    Tap(IDC_STOP);
    const auto boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Sure to stop?");
    EXPECT_EQ(EnabledControls(), RUNNING);
    Advance(21999);
    EXPECT_FALSE(TestShown(L"DISPLAY CHECK"));
    Advance(1);
    EXPECT_TRUE(TestShown(L"DISPLAY CHECK"));
}

TEST_F(BurnRunDlgTest, StopConfirmedReturnsToIdle)
{
    Open();
    Tap(IDC_START);
    Advance(5000);
    Tap(IDC_STOP);
    EXPECT_EQ(Status(), L"Test stopped");
    EXPECT_EQ(EnabledControls(), IDLE);
    Advance(60000);
    Idle();
    EXPECT_FALSE(TestShown(L"DISPLAY CHECK"));
    EXPECT_EQ(Status(), L"Test stopped");   // the clock stopped too

    // Quit ends the dialog.
    Tap(IDOK);
    EXPECT_TRUE(Finish());
}

TEST_F(BurnRunDlgTest, DisableSoundFollowsTheCheckBox)
{
    Open();
    Tap(IDC_DISABLE_SOUND);
    EXPECT_TRUE(g_bSoundOff);
    Tap(IDC_DISABLE_SOUND);
    EXPECT_FALSE(g_bSoundOff);
}

TEST_F(BurnRunDlgTest, CaptionsFitTheirControls)
{
    Open();
    EXPECT_EQ(UiCaptionOverflows(m_hDlg), std::vector<std::wstring>{});
}

TEST_F(BurnRunDlgTest, EveryDialogTemplateLiesOnTheScreenWithItsCaptionsWhole)
{
    RegisterBurnRunResources();
    for (const DLGTEMPLATEDATA* pTemplate : UiRegisteredDialogTemplates(UiMainModule()))
        EXPECT_EQ(UiTemplateLayoutFaults(pTemplate), std::vector<std::wstring>{});
}
