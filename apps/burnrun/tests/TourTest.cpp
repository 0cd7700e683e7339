// The endurance loop run briefly on a fresh terminal, its cameras those of
// the terminal: one whole cycle of the display, face camera, sound and
// finger camera checks, the clock running all along. Every wait polls with
// a generous deadline.
#include <gtest/gtest.h>

#include <atomic>

#include "BurnRunDlg.h"
#include "LoadedCamHubCalls.h"
#include "devices/Terminal.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"
#include "ui/testing/UiFixture.h"

namespace {
class BurnRunTour : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterBurnRunResources();
    }
    void TearDown() override
    {
        {
            CClockPump pump(10);
            for (int i = 0; i < 50 && !Finish(100); ++i)
                for (HWND hWnd : UiTopLevelWindows()) PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(Finish());
            m_calls.reset();
        }
        UiTest::TearDown();
    }

    std::unique_ptr<CLoadedCamHubCalls> m_calls;
    std::atomic<CBurnRunDlg*> m_pDlg{nullptr};
};
}

TEST_F(BurnRunTour, OneCycleOfTheChecksRunsOnTheTerminalsCameras)
{
    TerminalSet("model", "QK3C");
    WriteFingerCalibration(Root());
    m_calls = std::make_unique<CLoadedCamHubCalls>();
    RunOnUiThread([this] {
        BurnChecks checks(*m_calls);
        CBurnRunDlg dlg(*m_calls, checks);
        m_pDlg = &dlg;
        dlg.DoModal();
        m_pDlg = nullptr;
    });
    const HWND hDlg = WaitForWindow(L"BurnRun");
    ASSERT_NE(hDlg, nullptr);
    CClockPump pump(20);
    ASSERT_TRUE(UiTapWindow(GetDlgItem(hDlg, IDC_START)));
    // Each check comes up in turn; the cameras' show live frames.
    for (const wchar_t* pszCaption : {L"DISPLAY CHECK", L"FACIAL CHECK", L"VOICE CHECK", L"FINGER CHECK"}) {
        EXPECT_TRUE(WaitUntil([&] { return UiFindTopLevel(pszCaption) != nullptr; })) << pszCaption;
        if (std::wstring(pszCaption) == L"FACIAL CHECK" || std::wstring(pszCaption) == L"FINGER CHECK") {
            EXPECT_TRUE(WaitForNewFrames()) << pszCaption;
        }
    }
    EXPECT_TRUE(WaitUntil([&] { const CBurnRunDlg* pDlg = m_pDlg;
        return pDlg && pDlg->CompletedCycles() >= 1; }));
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
}
