// The camera tests of the loop on the simulated terminal's own cameras,
// through the camera manager library as the program loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "CameraDlgs.h"
#include "LoadedCamHubCalls.h"
#include "Resources.h"
#include "ui/testing/UiFixture.h"

namespace {
// Virtual milliseconds a real one: each test dialog runs 6 s of terminal time.
constexpr uint64_t PUMP_MS = 4;

class CamerasTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterBurnRunResources();
        TerminalSet("model", "QK3C");
        m_logPath = (Root() / "burnrun.log").string();
        setenv("TERMINAL_LOG", m_logPath.c_str(), 1);
    }
    void TearDown() override
    {
        {
            CClockPump pump;   // closing a camera waits on the terminal's clock
            EXPECT_TRUE(Finish(20000));
            m_calls.reset();
        }
        unsetenv("TERMINAL_LOG");
        UiTest::TearDown();
    }

    // The log lines that name the class, without their time and process.
    std::vector<std::string> LogOf(const std::string& className)
    {
        std::vector<std::string> lines;
        std::ifstream in(m_logPath);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(className + "::");
            if (at != std::string::npos) lines.push_back(line.substr(at));
        }
        return lines;
    }
    // How far the still's pixels spread: a picture, not an empty control.
    static int StillSpread(HWND hDlg)
    {
        RECT rc{};
        GetWindowRect(GetDlgItem(hDlg, IDC_STILL), &rc);
        const UiImage screen = UiCaptureScreen();
        int nMin = 255, nMax = 0;
        for (int y = rc.top + 4; y < rc.bottom - 4; y += 3)
            for (int x = rc.left + 4; x < rc.right - 4; x += 3) {
                const int v = GetGValue(screen.At(x, y));
                nMin = std::min(nMin, v);
                nMax = std::max(nMax, v);
            }
        return nMax - nMin;
    }

    std::unique_ptr<CLoadedCamHubCalls> m_calls;
    std::string m_logPath;
};
}

TEST_F(CamerasTest, FaceCameraShowsItsStillAndCloses)
{
    CClockPump pump(PUMP_MS);
    m_calls = std::make_unique<CLoadedCamHubCalls>();
    auto dlg = std::make_shared<CFacialDlg>(*m_calls);
    RunOnUiThread([dlg] { dlg->DoModal(); });
    HWND hDlg = WaitForWindow(L"FACIAL CHECK", 20000);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
    ASSERT_TRUE(WaitUntil([&] { return m_calls->m_nCaptures > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return UiWaitIdle(100) && StillSpread(hDlg) > 30; }));
    EXPECT_EQ(m_calls->m_nLastCapture, 1);
    EXPECT_TRUE(Finish(20000));

    const std::vector<std::string> want = {"CFacialDlg::OnInitDialog..1", "CFacialDlg::OnInitDialog..2",
                                           "CFacialDlg::OnDestroy..1", "CFacialDlg::OnDestroy..2"};
    EXPECT_EQ(LogOf("CFacialDlg"), want);
}

TEST_F(CamerasTest, BareFingerSensorStillRunsTheWholeTest)
{
    CClockPump pump(PUMP_MS);
    WriteFingerCalibration(Root());
    m_calls = std::make_unique<CLoadedCamHubCalls>();
    auto dlg = std::make_shared<CFingerDlg>(*m_calls);
    for (int nRun = 0; nRun < 2; ++nRun) {
        RunOnUiThread([dlg] { dlg->DoModal(); });
        ASSERT_NE(WaitForWindow(L"FINGER CHECK", 20000), nullptr);
        EXPECT_TRUE(Finish(20000));
        EXPECT_TRUE(dlg->IsOpen());
        EXPECT_TRUE(dlg->HasStill());
    }
    // No finger lies on the sensor: the captures report none.
    EXPECT_EQ(m_calls->m_nCaptures, 2);
    EXPECT_EQ(m_calls->m_nLastCapture, 0);
    EXPECT_TRUE(UiRecordedMessageBoxes().empty());
    EXPECT_EQ(LogOf("CFingerDlg").size(), 8u);
}
