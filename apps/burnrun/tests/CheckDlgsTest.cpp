// The automatic test dialogs driven headless on the virtual clock, each on
// a terminal of the test's making.
#include <gtest/gtest.h>

#include <algorithm>

#include "CameraDlgs.h"
#include "DisplayDlg.h"
#include "FakeBurnCalls.h"
#include "Resources.h"
#include "VoiceDlg.h"
#include "ui/testing/UiFixture.h"

namespace {
// Each test builds its own fake terminal in m_calls and opens one dialog on it at a time, with
// message boxes answered OK and the virtual clock moved only by Advance.
class CheckDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiSetMessageBoxAnswer(IDOK);
        RegisterBurnRunResources();
        // The sound-off flag is a global, so SetUp and TearDown both reset it and no test's
        // setting reaches the next.
        g_bSoundOff = FALSE;
    }
    void TearDown() override
    {
        // Both commands are posted so a dialog that ends its modal loop on only one of them still
        // closes before Finish waits for the UI thread.
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_COMMAND, IDOK, 0);
        if (m_hDlg && IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(Finish());
        g_bSoundOff = FALSE;
        UiTest::TearDown();
    }

    // Runs the dialog modally on the UI thread until it shows.
    void Open(CDialog& dlg, const wchar_t* pszCaption)
    {
        // A dialog already opened by this fixture is run to its end first, so the same object is
        // never put in DoModal twice at once.
        if (m_hDlg) {
            ASSERT_TRUE(Finish());
        }
        m_hDlg = nullptr;
        RunOnUiThread([&dlg] { dlg.DoModal(); });
        // The handle is found by caption, so two dialogs with the same caption open at once would
        // make the result ambiguous.
        m_hDlg = WaitForWindow(pszCaption);
        // ASSERT here returns only from Open; the calling test goes on, and a null m_hDlg makes
        // IsOpen false.
        ASSERT_NE(m_hDlg, nullptr);
        // Idle lets the first paint and the dialog's set-up finish before the caller checks the
        // screen or the call record.
        Idle();
    }
    bool IsOpen() { return m_hDlg && IsWindow(m_hDlg); }
    // The colour at one fixed screen point, which the display test compares with the colour each
    // step should show.
    COLORREF ScreenCentre() { return UiCaptureScreen().At(120, 160); }
    std::wstring Text(int nId)
    {
        // Text longer than 127 characters comes back cut short.
        wchar_t sz[128] = {};
        GetDlgItemTextW(m_hDlg, nId, sz, 128);
        return sz;
    }

    CFakeBurnCalls m_calls;
    HWND m_hDlg = nullptr;
};
}

TEST_F(CheckDlgTest, DisplayShowsFiveColoursASecondEachThenCloses)
{
    CDisplayDlg dlg(m_calls);
    Open(dlg, L"DISPLAY CHECK");
    // COLORREF holds red in its low byte, so 0x0000FF is red and the loop expects green, blue,
    // white, then black.
    EXPECT_EQ(ScreenCentre(), COLORREF(0x0000FF));
    for (COLORREF cr : {0x00FF00u, 0xFF0000u, 0xFFFFFFu, 0x000000u}) {
        Advance(1000);
        Idle();
        EXPECT_EQ(ScreenCentre(), cr);
        EXPECT_TRUE(IsOpen());
    }
    // The fifth second ends the last colour: 5 × 1000 ms after opening, the dialog closes by
    // itself.
    Advance(1000);
    EXPECT_TRUE(Finish());
    EXPECT_FALSE(IsOpen());

    // The same object runs again from red.
    Open(dlg, L"DISPLAY CHECK");
    EXPECT_EQ(ScreenCentre(), COLORREF(0x0000FF));
    Advance(6000);
    EXPECT_TRUE(Finish());
}

TEST_F(CheckDlgTest, EnterAndEscapeCloseOnlyTheIrisDialog)
{
    CDisplayDlg display(m_calls);
    Open(display, L"DISPLAY CHECK");
    // The display dialog ignores Return and Escape and stays open until its 6 s run out.
    for (BYTE bVk : {BYTE(VK_RETURN), BYTE(VK_ESCAPE)}) {
        UiKey(bVk);
        Idle();
        EXPECT_TRUE(IsOpen()) << int(bVk);
    }
    Advance(6000);
    ASSERT_TRUE(Finish());

    // Model 15 is the one on which the iris dialog shows its eye label and takes both eyes.
    m_calls.m_nModel = 15;
    CIrisDlg iris(m_calls);
    Open(iris, L"IRIS CHECK");
    // Unlike the display dialog, the iris dialog closes on Escape.
    UiKey(VK_ESCAPE);
    EXPECT_TRUE(Finish());
    EXPECT_FALSE(IsOpen());
}

TEST_F(CheckDlgTest, VoiceRaisesTheVolumeEachSecondAndClosesAtTheTop)
{
    for (BOOL bSoundOff : {FALSE, TRUE}) {
        g_bSoundOff = bSoundOff;
        // Calls() clears the record, so each pass sees only its own dialog's calls.
        m_calls.Calls();
        CVoiceDlg dlg(m_calls);
        Open(dlg, L"VOICE CHECK");
        // At 9 s the dialog is still open; the tenth second brings the last step and the close.
        Advance(9000);
        Idle();
        EXPECT_TRUE(IsOpen());
        Advance(1000);
        EXPECT_TRUE(Finish());

        std::vector<std::string> volumes, plays;
        // A prefix test: calls starting with "volume " go to volumes, every other call to plays.
        for (const auto& call : m_calls.Calls())
            (call.rfind("volume ", 0) == 0 ? volumes : plays).push_back(call);
        const std::vector<std::string> expected = {
            "volume " + std::to_string(0x19961996u)};
        std::vector<std::string> want = expected;
        // Each level is written into both 16-bit halves: 13000 becomes (13000 << 16) | 13000 =
        // 851981000, and the top level 65535 becomes 4294967295.
        for (int v : {13000, 19500, 26000, 32500, 39000, 45500, 52000, 58500, 65000, 65535})
            want.push_back("volume " + std::to_string((DWORD(v) << 16) | DWORD(v)));
        EXPECT_EQ(volumes, want);
        // One beep at the start and one at each step, unless the tester
        // turned the sound off.
        EXPECT_EQ(plays, bSoundOff ? std::vector<std::string>{}
                                   : std::vector<std::string>(11, "play SystemQuestion"));
        // The dialog object dies at the end of this pass, so its handle is dropped; otherwise the
        // next Open would wait on it and TearDown would post to it.
        m_hDlg = nullptr;
    }
}

TEST_F(CheckDlgTest, CameraDialogsShowTheLivePictureThenAStillThenClose)
{
    const struct {
        int nKind;
        const wchar_t* pszCaption;
        bool bZeroes;
    } cases[] = {{CAM_KIND_FACE, L"FACIAL CHECK", false}, {CAM_KIND_FINGER, L"FINGER CHECK", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nKind);
        CFacialDlg facial(m_calls);
        CFingerDlg finger(m_calls);
        // One base reference lets the same loop drive whichever of the two dialogs the case names.
        CSingleCameraDlg& dlg = c.nKind == CAM_KIND_FACE ? static_cast<CSingleCameraDlg&>(facial) : finger;
        for (int nRun = 0; nRun < 2; ++nRun) {
            // Clears the record so the sequence checked below is this run's only.
            m_calls.Calls();
            Open(dlg, c.pszCaption);
            RECT rcPreview{};
            GetWindowRect(GetDlgItem(m_hDlg, IDC_PREVIEW), &rcPreview);
            // The preview rectangle is turned from screen into dialog coordinates, its two corners
            // mapped as two POINTs, and shrunk by 1 pixel each side before it is compared with
            // what OpenCamera got.
            MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rcPreview), 2);
            InflateRect(&rcPreview, -1, -1);
            EXPECT_TRUE(EqualRect(&m_calls.m_rcLastOpen, &rcPreview));

            // The still is taken at exactly 3000 ms: none at 2999, one after the next millisecond.
            Advance(2999);
            Idle();
            EXPECT_EQ(m_calls.Count("capture"), 0);
            Advance(1);
            Idle();
            EXPECT_EQ(m_calls.Count("capture"), 1);
            EXPECT_TRUE(dlg.HasStill());
            EXPECT_TRUE(IsOpen());
            // Another 3 s after the still, the dialog closes by itself.
            Advance(3000);
            EXPECT_TRUE(Finish());
            const std::vector<std::string> want = {"init", "sizes " + std::to_string(c.nKind),
                                                   "open " + std::to_string(c.nKind), "capture", "decode", "close",
                                                   "exit"};
            EXPECT_EQ(m_calls.Calls(), want);
        }
    }
    // Each object keeps its buffers from one run to the next; only the
    // finger frame is cleared before a capture.
    const auto captures = m_calls.Captures();
    ASSERT_EQ(captures.size(), 4u);
    EXPECT_EQ(captures[0].pBuffer, captures[1].pBuffer);
    EXPECT_EQ(captures[2].pBuffer, captures[3].pBuffer);
    EXPECT_FALSE(captures[1].bWasZeroed);
    EXPECT_TRUE(captures[3].bWasZeroed);
    // The finger capture asks for the whole first size field of the finger's sizes, 250000 bytes.
    EXPECT_EQ(captures[2].nSize, 250000);
}

TEST_F(CheckDlgTest, CameraThatWillNotOpenLeavesTheDialogWaitingForQuit)
{
    m_calls.m_openFails[CAM_KIND_FACE] = true;
    CFacialDlg dlg(m_calls);
    Open(dlg, L"FACIAL CHECK");
    const auto boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Facial Camera error");
    // A whole minute passes with no capture and no close: only the OK button ends this dialog.
    Advance(60000);
    Idle();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(m_calls.Count("capture"), 0);

    ASSERT_TRUE(UiTapWindow(GetDlgItem(m_hDlg, IDOK)));
    EXPECT_TRUE(Finish());
    // The camera library is still shut down when the dialog quits after a failed open.
    EXPECT_EQ(m_calls.Calls().back(), "exit");
}

TEST_F(CheckDlgTest, IrisDialogTakesBothEyesOnTheIrisModel)
{
    m_calls.m_nModel = 15;
    CIrisDlg dlg(m_calls);
    Open(dlg, L"IRIS CHECK");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(m_hDlg, IDC_EYE)));
    EXPECT_EQ(Text(IDC_EYE), L"Left");
    // The left eye runs 6 s; then the label switches and the right camera opens.
    Advance(6000);
    Idle();
    EXPECT_EQ(Text(IDC_EYE), L"Right");
    EXPECT_TRUE(dlg.IsRightEye());
    // The right eye's still, and 3 s later the end.
    Advance(3000);
    Idle();
    // The right eye's still comes 3 s after the switch.
    EXPECT_EQ(m_calls.Count("capture"), 2);
    Advance(2999);
    Idle();
    EXPECT_TRUE(IsOpen());
    Advance(1);
    EXPECT_TRUE(Finish());
    // The left camera is closed before the right one's sizes are asked for, so only one camera is
    // ever open.
    const std::vector<std::string> want = {"init",    "sizes 3", "open 3",  "capture", "decode", "close", "sizes 4",
                                           "open 4",  "capture", "decode",  "close",   "exit"};
    EXPECT_EQ(m_calls.Calls(), want);
    const auto captures = m_calls.Captures();
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_EQ(captures[0].nKind, CAM_KIND_IRIS_LEFT);
    EXPECT_EQ(captures[1].nKind, CAM_KIND_IRIS_RIGHT);
}

TEST_F(CheckDlgTest, FailedSwitchToTheRightEyeCapturesTheLeftAgain)
{
    m_calls.m_nModel = 15;
    m_calls.m_openFails[CAM_KIND_IRIS_RIGHT] = true;
    // The right camera's frames would be larger: its sizes must not be kept.
    m_calls.m_sizes[CAM_KIND_IRIS_RIGHT] = {153600, 640, 240, 460800, 160, 120};
    CIrisDlg dlg(m_calls);
    Open(dlg, L"IRIS CHECK");
    // 12 s covers the whole left-then-right schedule even though the switch fails.
    Advance(12000);
    EXPECT_TRUE(Finish());
    const auto boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Iris Camera error");
    EXPECT_FALSE(dlg.IsRightEye());
    const auto captures = m_calls.Captures();
    ASSERT_EQ(captures.size(), 2u);
    // 76800 is the left eye's size: the second still is taken again with the left camera's buffer
    // size.
    EXPECT_EQ(captures[1].nSize, 76800);
}

TEST_F(CheckDlgTest, LargerRightEyeFramesGetALargerBuffer)
{
    m_calls.m_nModel = 15;
    m_calls.m_sizes[CAM_KIND_IRIS_RIGHT] = {153600, 640, 240, 460800, 320, 120};
    CIrisDlg dlg(m_calls);
    Open(dlg, L"IRIS CHECK");
    Advance(12000);
    EXPECT_TRUE(Finish());
    // The fake writes every byte it is told to: a buffer kept from the left
    // eye would be overrun here.
    const auto captures = m_calls.Captures();
    ASSERT_EQ(captures.size(), 2u);
    // 153600 is the right eye's first size field, so the buffer grew for the right camera.
    EXPECT_EQ(captures[1].nSize, 153600);
}

TEST_F(CheckDlgTest, IrisDialogOnOtherModelsTakesTheLeftEyeOnly)
{
    CIrisDlg dlg(m_calls);
    Open(dlg, L"IRIS CHECK");
    // Model 5, the fake's default, is not the iris model: the eye label stays hidden.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_hDlg, IDC_EYE)));
    Advance(5999);
    Idle();
    EXPECT_TRUE(IsOpen());
    Advance(1);
    EXPECT_TRUE(Finish());
    EXPECT_EQ(m_calls.Count("capture"), 1);
    // The right camera is never opened on this model.
    EXPECT_EQ(m_calls.Count("open 4"), 0);
}
