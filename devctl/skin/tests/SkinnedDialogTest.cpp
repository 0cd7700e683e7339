// A whole skinned dialog: skinned buttons, a report list view with state
// images and a progress window over it, headless, saved as a PNG.
#include <gtest/gtest.h>

#include "ColorBkDialog.h"
#include "JButton.h"
#include "SkinTestDialogs.h"
#include "UtilBase.h"
#include "UtilBaseTesting.h"
#include "ui/testing/UiFixture.h"

namespace {
// A networks dialog on the skinned base: two skinned buttons, a report list with state images, and
// a progress window shown for four seconds after Connect.
class CNetworksDlg : public CColorBkDialog
{
public:
    CNetworksDlg() : CColorBkDialog(IDD_SKIN_LIST) { SetDlgNameKey(L"WifyDlg"); }
    HANDLE m_hProgress = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_NETWORKS, m_list);
        DDX_Control(pDX, IDC_CONNECT, m_connect);
        DDX_Control(pDX, IDC_QUIT, m_quit);
    }
    BOOL OnInitDialog() override
    {
        CColorBkDialog::OnInitDialog();
        SetBkColor(0x3C3C3C);
        SetTextColor(0x00E600);
        CreateBigFont(2, TRUE);
        m_bTransparentStatic = m_bTransparentButton = m_bDrawFrame = m_bDrawTopStrip = TRUE;
        m_connect.SetFont(&m_fontBig);
        m_quit.SetFont(&m_fontBig);
        // Splits IDB_STATES into 16-pixel-wide images, four from the 64-pixel bitmap, with
        // 0x808000 as the mask colour, so each image's corner pixel is not drawn.
        m_images.Create(IDB_STATES, 16, 1, 0x808000);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        m_list.InsertColumn(0, L"Network", LVCFMT_LEFT, 80);
        m_list.InsertColumn(1, L"Signal", LVCFMT_LEFT, 60);
        m_list.InsertColumn(2, L"Description", LVCFMT_LEFT, 80);
        const wchar_t* names[] = {L"home", L"office", L"cafe"};
        for (int i = 0; i < 3; ++i) {
            // Row i uses image i, so the three rows show the first three cells; the grey fourth is
            // never used.
            m_list.InsertItem(i, names[i], i);
            m_list.SetItemText(i, 1, L"Good");
        }
        m_list.SetItemText(2, 2, L"Connected");
        return TRUE;
    }
    afx_msg void OnConnect()
    {
        m_hProgress = CreateProgressDlg(0, 8, 0, m_hWnd, 1, 1, 500, 0x3C3C3C, 0xBEBEDC);
        // The dialog stays disabled while the progress window is shown, so its buttons take no
        // clicks.
        EnableWindow(FALSE);
        ShowProgressDlg(m_hProgress, 1);
        SetTimer(101, 4000, nullptr);
    }
    afx_msg void OnTimer(UINT_PTR nIdEvent)
    {
        // Timer 101 fires 4000 ms after Connect; it is killed first so that it fires only once.
        if (nIdEvent == 101) {
            KillTimer(101);
            CloseProgressDlg(m_hProgress);
            m_hProgress = nullptr;
            EnableWindow(TRUE);
        }
    }
    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_list;
    CJButton m_connect;
    CJButton m_quit;
    CImageList m_images;
};

BEGIN_MESSAGE_MAP(CNetworksDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_CONNECT, &CNetworksDlg::OnConnect)
    ON_WM_TIMER()
END_MESSAGE_MAP()

int Count(const UiImage& image, COLORREF cr)
{
    int n = 0;
    for (COLORREF c : image.px) n += c == cr;
    return n;
}

class SkinnedDialogTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterSkinTestResources();
        UiInstallUtilBasePresenter();
        UtilBaseSetBoxAnswer(0);
    }
    void TearDown() override
    {
        UtilBaseSetDialogPresenter(nullptr);
        UiTest::TearDown();
    }
};
}

TEST_F(SkinnedDialogTest, ButtonsListViewAndProgressWindowRunHeadlessAndSaveAsPng)
{
    CNetworksDlg dlg;
    INT_PTR nResult = 0;
    RunOnUiThread([&] { nResult = dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Networks");
    ASSERT_NE(hDlg, nullptr);
    Idle();  // painted: a slow host shows the dialog before it paints it
    UiImage image = UiCaptureWindow(hDlg);
    EXPECT_GT(Count(image, 0x3C3C3C), 1000);  // the skinned background
    // The three state images, their teal corners see-through.
    EXPECT_EQ(Count(image, 0x00FFFF), 16 * 16 - 1);
    EXPECT_EQ(Count(image, 0xFFFF00), 16 * 16 - 1);
    EXPECT_EQ(Count(image, 0x808000), 0);

    UiTapWindow(GetDlgItem(hDlg, IDC_CONNECT));
    Idle();
    HWND hProgress = FindWindowW(L"UtilBaseProgress", nullptr);
    ASSERT_NE(hProgress, nullptr);
    EXPECT_FALSE(IsWindowEnabled(hDlg));
    // 1500 ms after Connect, which is less than the 4000 ms timer, so the progress window is still
    // up for the capture.
    Advance(1500);
    EXPECT_TRUE(UiSaveScreenPng((Root() / "networks.png").string()));
    EXPECT_GT(std::filesystem::file_size(Root() / "networks.png"), 500u);
    image = UiCaptureScreen();
    EXPECT_GT(Count(image, 0xBEBEDC), 10);  // the sweeping bar
    UiTapWindow(GetDlgItem(hDlg, IDC_QUIT));  // the dialog is disabled: nothing happens
    // 1500 + 2500 reaches the 4000 ms timer, which closes the progress window and enables the
    // dialog again.
    Advance(2500);
    EXPECT_FALSE(IsWindow(hProgress));
    EXPECT_TRUE(IsWindowEnabled(hDlg));
    UiTapWindow(GetDlgItem(hDlg, IDC_QUIT));
    ASSERT_TRUE(Finish());
    // IDC_QUIT is 2, the value of IDCANCEL, so the second Quit tap ends the modal loop with
    // IDCANCEL.
    EXPECT_EQ(nResult, IDCANCEL);
}
