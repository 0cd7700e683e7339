// The skinned dialog base: the language settings, the translation of texts,
// the fonts, the transparent statics over a picture and the painted strip
// and frame.
#include <gtest/gtest.h>

#include <fstream>

#include "ColorBkDialog.h"
#include "SkinTestDialogs.h"
#include "ui/testing/UiFixture.h"

namespace {
class CSkinDlg : public CColorBkDialog
{
public:
    explicit CSkinDlg(const wchar_t* pszKey = L"GpsDlg") : CColorBkDialog(IDD_SKIN) { SetDlgNameKey(pszKey); }
    bool m_bPicture = false;
    HFONT m_hFirstDlgFont = nullptr;

protected:
    BOOL OnInitDialog() override
    {
        CColorBkDialog::OnInitDialog();
        m_pLangIni = g_pLangIni;
        TranslateControls();
        SetDlgFont(g_nFontSize);
        m_hFirstDlgFont = static_cast<HFONT>(m_fontDlg.m_hObject);
        SetDlgFont(-20);  // the second call keeps the first font
        SetBkColor(0x3C3C3C);
        SetFrameColor(0xC0C0C0);
        SetTextColor(0x00E600);
        if (m_bPicture) SetBkBitmap(IDB_PICTURE);
        CreateBigFont(2, TRUE);
        CreateSmallFont(1, FALSE);
        m_bTransparentStatic = m_bTransparentButton = m_bDrawFrame = m_bDrawTopStrip = TRUE;
        return TRUE;
    }
};

class ColorBkDialogTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        RegisterSkinTestResources();
        delete g_pLangIni;
        g_pLangIni = nullptr;
        g_nFontSize = -11;
    }
    void TearDown() override
    {
        delete g_pLangIni;
        g_pLangIni = nullptr;
        g_nFontSize = -11;
        UiTest::TearDown();
    }
    void WriteFile(const char* pszRelative, const std::string& text)
    {
        std::filesystem::create_directories(Host(pszRelative).parent_path());
        std::ofstream(Host(pszRelative)) << text;
    }
    static std::string Section(const char* pszKey) { return "[DevCtlSkinTests_" + std::string(pszKey) + "]\n"; }
};
}

TEST_F(ColorBkDialogTest, WithoutALanguageNothingIsTranslatedAndTheFontHeightStays)
{
    const struct {
        const char* pszMainMenu;
        bool bLoaded;
        int nFontSize;
    } cases[] = {
        {nullptr, false, -11},
        {"[BASE]\nFontSize=-14\n", false, -11},
        {"[BASE]\nLanguage=/Windows/Missing.ini\nFontSize=-14\n", false, -14},
        {"[BASE]\nLanguage=/Windows/French.ini\nFontSize=-14\n", true, -14},
        {"[BASE]\nLanguage=/Windows/French.ini\n", true, -11},
    };
    WriteFile("Windows/French.ini", Section("GpsDlg") + "Quit=Sortir\n");
    for (const auto& c : cases) {
        delete g_pLangIni;
        g_pLangIni = nullptr;
        g_nFontSize = -11;
        std::filesystem::remove(Host("Windows/MainMenu.ini"));
        if (c.pszMainMenu) WriteFile("Windows/MainMenu.ini", c.pszMainMenu);
        LoadLanguageIni();
        EXPECT_EQ(g_pLangIni != nullptr, c.bLoaded) << (c.pszMainMenu ? c.pszMainMenu : "no file");
        EXPECT_EQ(g_nFontSize, c.nFontSize) << (c.pszMainMenu ? c.pszMainMenu : "no file");
    }
    // A second load keeps the first language.
    CIniFile* pFirst = g_pLangIni;
    LoadLanguageIni();
    EXPECT_EQ(g_pLangIni, pFirst);
}

TEST_F(ColorBkDialogTest, ControlsAndMessagesAreTranslatedFromTheDialogsSection)
{
    WriteFile("Windows/MainMenu.ini", "[BASE]\nLanguage=/Windows/French.ini\nFontSize=-12\n");
    WriteFile("Windows/French.ini", Section("GpsDlg") + "Quit=Sortir\nLatitude=Latitude N\n" + Section("") +
                                        "Port is not ready=Port indisponible\n");
    LoadLanguageIni();
    ASSERT_NE(g_pLangIni, nullptr);
    CSkinDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Skin");
    ASSERT_NE(hDlg, nullptr);
    wchar_t sz[64];
    GetDlgItemTextW(hDlg, IDC_QUIT, sz, 64);
    EXPECT_STREQ(sz, L"Sortir");
    GetDlgItemTextW(hDlg, IDC_LABEL, sz, 64);
    EXPECT_STREQ(sz, L"Latitude N");
    GetDlgItemTextW(hDlg, IDC_NORMAL, sz, 64);
    EXPECT_STREQ(sz, L"Normal");  // no key: unchanged
    EXPECT_EQ(dlg.TranslateText(L"Port is not ready"), CString(L"Port is not ready"));
    dlg.SetDlgNameKey(L"");
    EXPECT_EQ(dlg.TranslateText(L"Port is not ready"), CString(L"Port indisponible"));

    // The dialog font: -12 from the settings, once, on every control.
    LOGFONT lf{};
    GetObjectW(dlg.m_hFirstDlgFont, sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(hDlg, IDC_QUIT), WM_GETFONT, 0, 0)), dlg.m_hFirstDlgFont);
    // The big font grows the template's 8-point font away from zero and is bold.
    dlg.m_fontBig.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    dlg.m_fontSmall.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}

TEST_F(ColorBkDialogTest, PaintsTheBackgroundStripAndFrame)
{
    CSkinDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Skin");
    ASSERT_NE(hDlg, nullptr);
    Idle();  // painted: a slow host shows the dialog before it paints it
    const UiImage image = UiCaptureWindow(hDlg);
    EXPECT_EQ(image.At(0, 0), 0xC0C0C0u);             // the frame is drawn over the strip
    EXPECT_EQ(image.At(image.cx / 2, 4), 0x0000C8u);  // the strip ends at its "to" colour
    const COLORREF crSecondRow = image.At(image.cx / 2, 1);  // one step from its "from" colour 0xE6E6E6
    EXPECT_GT(GetGValue(crSecondRow), 0x80);
    EXPECT_LT(GetGValue(crSecondRow), 0xE6);
    EXPECT_EQ(image.At(image.cx / 2, 5), 0x3C3C3Cu);  // 5 rows high
    EXPECT_EQ(image.At(image.cx / 2, 20), 0x3C3C3Cu); // background
    EXPECT_EQ(image.At(0, image.cy / 2), 0xC0C0C0u);  // frame, left
    EXPECT_EQ(image.At(image.cx - 1, image.cy / 2), 0xC0C0C0u);
    EXPECT_EQ(image.At(image.cx / 2, image.cy - 1), 0xC0C0C0u);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}

TEST_F(ColorBkDialogTest, TransparentStaticsShowThePartOfThePictureUnderThem)
{
    CSkinDlg dlg;
    dlg.m_bPicture = true;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Skin");
    ASSERT_NE(hDlg, nullptr);
    HWND hLabel = GetDlgItem(hDlg, IDC_LABEL);
    RECT rcLabel;
    GetWindowRect(hLabel, &rcLabel);
    POINT ptClient{rcLabel.right - 2, rcLabel.bottom - 1};  // a corner of the label clear of its text
    ScreenToClient(hDlg, &ptClient);
    const UiImage screen = UiCaptureScreen();
    EXPECT_EQ(screen.At(rcLabel.right - 2, rcLabel.bottom - 1), PictureColorAt(ptClient.x, ptClient.y));
    // Some of the label's text is drawn in the text colour.
    int nText = 0;
    for (int y = rcLabel.top; y < rcLabel.bottom; ++y)
        for (int x = rcLabel.left; x < rcLabel.right; ++x) nText += screen.At(x, y) == 0x00E600;
    EXPECT_GT(nText, 5);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}
