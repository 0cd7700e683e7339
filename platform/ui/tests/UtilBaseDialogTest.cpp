// UtilBase's boxes and progress window on the screen: a real modal box in
// the skin's look, and a progress window that sweeps by itself while its
// parent is disabled.
#include <gtest/gtest.h>

#include "UtilBase.h"
#include "UtilBaseTesting.h"
#include "ui/Afx.h"
#include "ui/testing/UiFixture.h"

namespace {
class UtilBaseDialogTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UiInstallUtilBasePresenter();
        UtilBaseSetBoxAnswer(0);
        UtilBaseRecordedBoxes();
    }
    void TearDown() override
    {
        UtilBaseSetDialogPresenter(nullptr);
        UiTest::TearDown();
    }
};

int CountColor(const UiImage& image, COLORREF cr)
{
    int n = 0;
    for (COLORREF c : image.px) n += c == cr;
    return n;
}
}

TEST_F(UtilBaseDialogTest, BoxIsAModalDialogInTheSkinsLookAnsweredByItsButton)
{
    int nAnswer = 0;
    CFont font;
    font.CreatePointFont(100, L"Tahoma");
    SetMessageBoxFont(&font);
    RunOnUiThread([&] { nAnswer = AfxMessageBoxEx(L"Backup life is short.", L"Battery", MB_OKCANCEL, 0); });
    HWND hBox = WaitForWindow(L"Battery");
    ASSERT_NE(hBox, nullptr);
    Idle();  // painted: a slow host shows the box before it paints it
    EXPECT_GT(CountColor(UiCaptureWindow(hBox), 0x3C3C3C), 100);  // the dark skinned background
    HWND hText = UiFindChildByText(hBox, L"Backup life is short.");
    ASSERT_NE(hText, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hText, WM_GETFONT, 0, 0)), static_cast<HFONT>(font.m_hObject));
    UiTapWindow(UiFindChildByText(hBox, L"OK"));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(nAnswer, IDOK);
    const auto boxes = UtilBaseRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Battery");
    SetMessageBoxFont(nullptr);

    // A test that scripts the answer sees no box at all.
    UtilBaseSetBoxAnswer(IDCANCEL);
    EXPECT_EQ(AfxMessageBoxEx(L"Delete the photo?", L"Photo", MB_OKCANCEL, 0), IDCANCEL);
    EXPECT_EQ(UiFindTopLevel(L"Photo"), nullptr);
}

TEST_F(UtilBaseDialogTest, ProgressWindowSweepsByItselfOverItsDisabledParent)
{
    HANDLE hProgress = nullptr;
    HWND hParent = nullptr;
    std::atomic<bool> bClose{false};
    RunOnUiThread([&] {
        hParent = CreateWindowExW(0, L"STATIC", L"Wireless", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        hProgress = CreateProgressDlg(0, 8, 0, hParent, 1, 1, 500, 0x3C3C3C, 0xBEBEDC);
        EnableWindow(hParent, FALSE);
        ShowProgressDlg(hProgress, 1);
        MSG msg;
        while (!bClose && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        CloseProgressDlg(hProgress);
        DestroyWindow(hParent);
    });
    ASSERT_NE(WaitForWindow(L"Wireless"), nullptr);
    Idle();
    HWND hBar = FindWindowW(L"UtilBaseProgress", nullptr);
    ASSERT_NE(hBar, nullptr);
    EXPECT_TRUE(IsWindowVisible(hBar));
    const int nStart = CountColor(UiCaptureWindow(hBar), 0xBEBEDC);
    Advance(2000);  // four steps of the sweep
    const int nLater = CountColor(UiCaptureWindow(hBar), 0xBEBEDC);
    EXPECT_GT(nLater, nStart);
    EXPECT_FALSE(IsWindowEnabled(hParent));
    bClose = true;
    PostMessageW(hParent, WM_NULL, 0, 0);
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(IsWindow(hBar));
    EXPECT_FALSE(CloseProgressDlg(hProgress));
}
