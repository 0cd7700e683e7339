// The finger camera test driven headless on the simulated terminal: a print
// placed on the sensor, captured, shown frozen and saved to the storage
// card, checked from outside through the terminal root.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "FingerDlg.h"
#include "ProbeFixture.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

namespace {
namespace fs = std::filesystem;

class FingerDlgTest : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        m_pPump = std::make_unique<CClockPump>();
        WriteFingerCalibration(Root());
    }
    void TearDown() override
    {
        if (!m_pPump) m_pPump = std::make_unique<CClockPump>();
        CloseAll();
        m_pPump.reset();
        ProbeTest::TearDown();
    }

    void OpenFinger()
    {
        Load();
        Open<CFingerDlg>(L"FingerCamera");
    }
    fs::path Folder() const { return Host("Storage Card/SentravoData/Check"); }
    std::vector<fs::path> Saved() const
    {
        std::vector<fs::path> files;
        if (fs::exists(Folder()))
            for (const auto& entry : fs::directory_iterator(Folder())) files.push_back(entry.path());
        return files;
    }
    RECT ClientRect(UINT nId)
    {
        RECT rc{};
        GetWindowRect(Item(nId), &rc);
        MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    bool PictureShown() { return IsWindowVisible(Item(IDC_PICTURE)) != FALSE; }

    std::unique_ptr<CClockPump> m_pPump;
};
}

TEST_F(FingerDlgTest, PlacedPrintIsCapturedFrozenAndSaved)
{
#ifndef PIPE_TESTS_HAVE_IMAGE_IO
    GTEST_SKIP() << "built without the image library";
#else
    const auto file = FingerprintFile("105_3.tif");
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    ASSERT_EQ(TerminalCommand("finger place " + file.string()).rfind("finger placed", 0), 0u);
    fs::create_directories(Folder());
    OpenFinger();

    // The 250 x 250 preview fits its frame (232 wide, 8 in) at 216 x 216,
    // centred and 3 pixels down; the camera draws 2 pixels inside it.
    const RECT rcFrame = ClientRect(IDC_PICTURE_FRAME);
    const RECT rcPicture = ClientRect(IDC_PICTURE);
    EXPECT_EQ(rcPicture.right - rcPicture.left, 216);
    EXPECT_EQ(rcPicture.bottom - rcPicture.top, 216);
    EXPECT_EQ(rcPicture.left, rcFrame.left + 8);
    EXPECT_EQ(rcPicture.top, rcFrame.top + 8 + 3);
    EXPECT_EQ(m_calls->m_rcPreview.left, rcPicture.left + 2);
    EXPECT_EQ(m_calls->m_rcPreview.bottom, rcPicture.bottom - 2);
    EXPECT_FALSE(PictureShown());

    ASSERT_TRUE(WaitForNewFrames());
    Tap(IDC_CAPTURE);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(TextOf(IDC_CAPTURE), L"Preview");
    EXPECT_TRUE(PictureShown());
    unsigned t[4] = {};
    EXPECT_EQ(swscanf(TextOf(IDC_CAPTURE_TIMES).c_str(), L"%u-%u-%u-%u", &t[0], &t[1], &t[2], &t[3]), 4);
    EXPECT_TRUE(t[0] <= t[1] && t[1] <= t[2] && t[2] <= t[3]);

    Tap(IDC_SAVE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{
                              L"HwProbe: Save bmp and raw to /Storage Card/SentravoData/Check.May need long time",
                              L"HwProbe: Bmp and raw save ok"}));
    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = saved[0].filename().string();
    EXPECT_TRUE(name.starts_with("finger") && name.ends_with(".raw") && name.size() == 6 + 14 + 4) << name;
    std::ifstream in(saved[0], std::ios::binary);
    std::vector<BYTE> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(raw.size(), 250000u);
    EXPECT_GT(Correlation(raw, FingerprintWindow(file)), 0.9);

    // The frozen still on the screen is the saved print, upright: compared
    // in 8 x 8 blocks of the screen, as the ridges themselves are finer than
    // the scaling keeps.
    const UiImage screen = UiCaptureWindow(Item(IDC_PICTURE));
    ASSERT_EQ(screen.cx, 216);
    std::vector<BYTE> shown, printed;
    for (int by = 0; by < 216; by += 8)
        for (int bx = 0; bx < 216; bx += 8) {
            unsigned nShown = 0, nPrinted = 0, nCount = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) nShown += GetRValue(screen.At(x, y));
            for (int sy = by * 500 / 216; sy < (by + 8) * 500 / 216; ++sy)
                for (int sx = bx * 500 / 216; sx < (bx + 8) * 500 / 216; ++sx, ++nCount)
                    nPrinted += raw[size_t(sy) * 500 + size_t(sx)];
            shown.push_back(BYTE(nShown / 64));
            printed.push_back(BYTE(nPrinted / std::max(nCount, 1u)));
        }
    EXPECT_GT(Correlation(shown, printed), 0.9);

    // The second press goes back to the live preview.
    Tap(IDC_CAPTURE);
    EXPECT_EQ(TextOf(IDC_CAPTURE), L"Capture");
    EXPECT_FALSE(PictureShown());
#endif
}

TEST_F(FingerDlgTest, BareSensorSaveAndItsFailures)
{
    OpenFinger();
    // Before any capture there is nothing to save, and no question.
    Tap(IDC_SAVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: No data to save"});

    ASSERT_TRUE(WaitForNewFrames());
    Tap(IDC_CAPTURE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: No Finger"});
    EXPECT_EQ(TextOf(IDC_CAPTURE), L"Capture");
    EXPECT_FALSE(PictureShown());

    // Cancel writes nothing; no storage card folder (the user deleted it) is
    // a failure, and the folder is not made here.
    fs::remove_all(Folder());
    UiSetMessageBoxAnswer(IDCANCEL);
    Tap(IDC_SAVE);
    EXPECT_EQ(BoxTexts().size(), 1u);
    UiSetMessageBoxAnswer(IDOK);
    Tap(IDC_SAVE);
    EXPECT_EQ(BoxTexts().back(), L"HwProbe: Can not create the bmp file.");
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_TRUE(Saved().empty());
}

TEST_F(FingerDlgTest, KeysAwakeTimerAndClosing)
{
    OpenFinger();
    EXPECT_EQ(m_calls->m_nCameraOpens, 1);
    // The window is up before its set-up ends: the camera's start still
    // waits on the clock, so the pump runs until the camera call returned.
    ASSERT_TRUE(WaitUntil([this] { return m_calls->m_nInProgress == 0; }));

    // The terminal is kept awake every 28 s while the test is open.
    m_pPump.reset();
    // A reset the pump's last steps brought due is counted before the count
    // is read; the live preview may keep the dialog busy all along.
    ASSERT_TRUE(UiWaitTimers(m_hDlg));
    const int nResets = m_calls->m_nIdleResets;
    Advance(28000);
    ASSERT_TRUE(UiWaitTimers(m_hDlg));
    EXPECT_EQ(m_calls->m_nIdleResets, nResets + 1);
    m_pPump = std::make_unique<CClockPump>();

    for (BYTE bKey : {BYTE(VK_RETURN), BYTE(VK_ESCAPE)}) {
        UiKey(bKey);
        UiWaitIdle(LOADED_HOST_MS);
        EXPECT_TRUE(IsWindow(m_hDlg)) << int(bKey);
    }
    UiKey(VK_F4);
    EXPECT_TRUE(Finish());
    EXPECT_FALSE(IsWindow(m_hDlg));
    EXPECT_EQ(m_calls->m_nCameraCloses, 1);
    EXPECT_EQ(m_calls->m_nCameraExits, 1);
}
