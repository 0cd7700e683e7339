// Text as the terminal shows it: the dialog font and the default GUI font in
// the terminal's Tahoma-like face with its metrics (and the same room taken
// when that face is missing), labels of check boxes and radio buttons in the
// colours their parent gives statics, the check that captions fit, and bold
// text emboldened on the bold face's own advances.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/CommCtrl.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"
#include "ui/testing/UiFixture.h"

namespace fs = std::filesystem;

namespace {
const char* const TERMINAL_FACE = "/usr/share/wine/fonts/tahoma.ttf";
const char* const DEJAVU_FOLDER = "/usr/share/fonts/truetype/dejavu";
const std::wstring ALPHABET = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

INT_PTR CALLBACK TextDialogProc(HWND, UINT uMsg, WPARAM, LPARAM) { return uMsg == WM_INITDIALOG; }

// The room a template's font gives: dialog base units and the font's metrics.
struct CDialogText {
    RECT rcUnits{};  // 4 x 8 dialog units in pixels
    TEXTMETRICW tm{};
    SIZE sizeAlphabet{};
};

CDialogText MeasureDialogText(const wchar_t* pszFace)
{
    static const DLGITEMDATA ITEMS[] = {{100, L"STATIC", L"", 0, 0, 10, 10, WS_VISIBLE | SS_LEFT, 0}};
    const DLGTEMPLATEDATA tmpl = {1, WS_POPUP, 0, 0, 0, 160, 184, L"Text", pszFace, 8, ITEMS, 1};
    CDialogText out;
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, TextDialogProc, 0);
    if (!hDlg) return out;
    out.rcUnits = RECT{0, 0, 4, 8};
    MapDialogRect(hDlg, &out.rcUnits);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessageW(hDlg, WM_GETFONT, 0, 0)));
    GetTextMetricsW(hdc, &out.tm);
    GetTextExtentPoint32W(hdc, ALPHABET.c_str(), int(ALPHABET.size()), &out.sizeAlphabet);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    DestroyWindow(hDlg);
    return out;
}

int TextWidthIn(HGDIOBJ hFont, const std::wstring& text)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    return size.cx;
}

// Points the font lookup at a folder of the test's own for its life.
class CFontFolder
{
public:
    explicit CFontFolder(const fs::path& folder) { setenv("TERMINAL_FONT_DIR", folder.c_str(), 1); }
    ~CFontFolder() { unsetenv("TERMINAL_FONT_DIR"); }
    CFontFolder(const CFontFolder&) = delete;
    CFontFolder& operator=(const CFontFolder&) = delete;
};

using TextTest = UiTest;
}

TEST_F(TextTest, DialogsAndTheDefaultGuiFontTakeTheTerminalsFaceAndMetrics)
{
    if (!fs::exists(TERMINAL_FACE)) GTEST_SKIP() << "the terminal's face (fonts-wine) is not installed";
    // The terminal's 8-point dialog font: a 13-pixel line of 11 above the
    // baseline and 2 below, and dialog base units of 6 x 13.
    const CDialogText shell = MeasureDialogText(L"MS Shell Dlg");
    EXPECT_EQ(shell.tm.tmHeight, 13);
    EXPECT_EQ(shell.tm.tmAscent, 11);
    EXPECT_EQ(shell.tm.tmDescent, 2);
    EXPECT_EQ(shell.rcUnits.right, 6);
    EXPECT_EQ(shell.rcUnits.bottom, 13);
    EXPECT_EQ((shell.sizeAlphabet.cx / 26 + 1) / 2, 6);

    // Every sans face name is the terminal's one face; a template without a
    // face has the default GUI font's.
    for (const wchar_t* pszFace : {L"Tahoma", L"MS Sans Serif", L"System", L"Arial"}) {
        const CDialogText other = MeasureDialogText(pszFace);
        EXPECT_EQ(other.sizeAlphabet.cx, shell.sizeAlphabet.cx) << pszFace;
        EXPECT_EQ(other.tm.tmHeight, 13) << pszFace;
    }
    EXPECT_EQ(MeasureDialogText(nullptr).sizeAlphabet.cx, shell.sizeAlphabet.cx);
    EXPECT_EQ(TextWidthIn(GetStockObject(DEFAULT_GUI_FONT), ALPHABET), shell.sizeAlphabet.cx);

    // A fixed-pitch face stays fixed-pitch.
    LOGFONTW lf{};
    lf.lfHeight = -11;
    wcscpy(lf.lfFaceName, L"Courier New");
    HFONT hCourier = CreateFontIndirectW(&lf);
    EXPECT_EQ(TextWidthIn(hCourier, L"iiii"), TextWidthIn(hCourier, L"MMMM"));
    DeleteObject(hCourier);
}

TEST_F(TextTest, WithoutTheTerminalsFaceTextTakesTheSameRoom)
{
    const fs::path folder = Root() / "fonts-without-the-terminals-face";
    fs::create_directories(folder);
    for (const char* pszFile : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        fs::create_symlink(fs::path(DEJAVU_FOLDER) / pszFile, folder / pszFile);
    if (!fs::exists(folder / "DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu fonts are not installed";
    const CDialogText terminal = MeasureDialogText(L"MS Shell Dlg");
    CDialogText fallback;
    {
        CFontFolder fonts(folder);
        fallback = MeasureDialogText(L"MS Shell Dlg");
    }
    // The stand-in face is narrowed to the terminal's widths: dialogs keep
    // their layout, and captions their room.
    EXPECT_EQ(fallback.rcUnits.right, 6);
    EXPECT_EQ(fallback.rcUnits.bottom, 13);
    EXPECT_EQ(fallback.tm.tmHeight, 13);
    if (fs::exists(TERMINAL_FACE)) {
        EXPECT_NEAR(double(fallback.sizeAlphabet.cx), double(terminal.sizeAlphabet.cx), terminal.sizeAlphabet.cx * 0.05);
    }

    // No font file at all: text still measures, by a rule of thumb.
    const fs::path empty = Root() / "no-fonts";
    fs::create_directories(empty);
    CFontFolder none(empty);
    const CDialogText bare = MeasureDialogText(L"MS Shell Dlg");
    EXPECT_GT(bare.rcUnits.right, 0);
    EXPECT_GT(bare.tm.tmHeight, 0);
    EXPECT_GT(bare.sizeAlphabet.cx, 0);
}

namespace {
constexpr COLORREF DARK = RGB(40, 40, 40);
constexpr COLORREF GREEN_TEXT = RGB(0, 230, 0);
HBRUSH s_hDark = nullptr;

// A dark dialog that gives its statics green text, as the skinned dialogs do.
INT_PTR CALLBACK DarkDialogProc(HWND, UINT uMsg, WPARAM wParam, LPARAM)
{
    switch (uMsg) {
    case WM_INITDIALOG: return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN: return reinterpret_cast<INT_PTR>(s_hDark);
    case WM_CTLCOLORSTATIC:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        SetTextColor(reinterpret_cast<HDC>(wParam), GREEN_TEXT);
        return reinterpret_cast<INT_PTR>(s_hDark);
    default: return FALSE;
    }
}
}

TEST_F(TextTest, CheckBoxAndRadioLabelsTakeTheColoursTheirParentGivesStatics)
{
    s_hDark = CreateSolidBrush(DARK);
    static const DLGITEMDATA ITEMS[] = {
        {101, L"BUTTON", L"Local", 4, 4, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
        {102, L"BUTTON", L"Sound", 4, 20, 60, 12, WS_VISIBLE | BS_AUTOCHECKBOX, 0},
        {103, L"BUTTON", L"Mode", 4, 36, 100, 30, WS_VISIBLE | BS_GROUPBOX, 0},
    };
    const DLGTEMPLATEDATA tmpl = {1, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 80, L"Dark", L"MS Shell Dlg", 8, ITEMS, 3};
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, DarkDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    Idle();
    for (int nId : {101, 102, 103}) {
        RECT rc{};
        GetWindowRect(GetDlgItem(hDlg, nId), &rc);
        const UiImage shot = UiCaptureWindow(GetDlgItem(hDlg, nId));
        // Past the box, the label: green ink on the dark background, none darker.
        const int xText = nId == 103 ? 8 : 17;
        int nGreen = 0, nDarker = 0;
        const int yEnd = nId == 103 ? 13 : shot.cy;
        for (int y = 0; y < yEnd; ++y)
            for (int x = xText; x < shot.cx; ++x) {
                const COLORREF cr = shot.At(x, y);
                if (GetGValue(cr) > 150 && GetRValue(cr) < 60 && GetBValue(cr) < 60) ++nGreen;
                if (GetRValue(cr) < 40 && GetGValue(cr) < 40 && GetBValue(cr) < 40 && cr != DARK) ++nDarker;
            }
        EXPECT_GT(nGreen, 5) << "control " << nId;
        EXPECT_EQ(nDarker, 0) << "control " << nId;
    }
    DestroyWindow(hDlg);
    DeleteObject(s_hDark);
}

TEST_F(TextTest, CaptionOverflowsNameTheControlsWhoseTextDoesNotFit)
{
    static const DLGITEMDATA ITEMS[] = {
        {201, L"BUTTON", L"OK", 4, 4, 40, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
        {202, L"BUTTON", L"Print Barcode", 50, 4, 30, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
        {203, L"BUTTON", L"&Bluetooth", 4, 20, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
        {204, L"BUTTON", L"Bluetooth", 70, 20, 30, 12, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
        {205, L"STATIC", L"Wraps onto two lines", 4, 36, 60, 20, WS_VISIBLE | SS_LEFT, 0},
        {206, L"STATIC", L"Wraps onto two lines", 70, 36, 60, 8, WS_VISIBLE | SS_LEFT, 0},
        {207, L"STATIC", L"Stays on one line", 4, 60, 30, 18, WS_VISIBLE | SS_LEFTNOWORDWRAP, 0},
        {208, L"BUTTON", L"Hidden and far too long", 70, 60, 10, 10, BS_PUSHBUTTON, 0},
    };
    const DLGTEMPLATEDATA tmpl = {1, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 80, L"Fit", L"MS Shell Dlg", 8, ITEMS, 8};
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, TextDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    Idle();
    std::vector<int> ids;
    for (const std::wstring& line : UiCaptionOverflows(hDlg)) ids.push_back(std::stoi(line.substr(3)));
    EXPECT_EQ(ids, (std::vector<int>{202, 204, 206, 207}));
    DestroyWindow(hDlg);
}

namespace {
struct CInk {
    int nWidth = 0;  // GetTextExtentPoint32
    long nInk = 0;   // the darkness of every pixel added up
};

// Black text on white at a pixel size, in the terminal's face.
CInk InkOf(const std::wstring& text, int nPixels, bool bBold)
{
    LOGFONTW lf{};
    lf.lfHeight = -nPixels;
    lf.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT hFont = CreateFontIndirectW(&lf);
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbm = CreateCompatibleBitmap(hdc, 400, 40);
    HGDIOBJ hOldBitmap = SelectObject(hdc, hbm);
    HGDIOBJ hOldFont = SelectObject(hdc, hFont);
    RECT rc{0, 0, 400, 40};
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    TextOutW(hdc, 4, 4, text.c_str(), int(text.size()));
    CInk out;
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
    out.nWidth = size.cx;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x) out.nInk += 255 - GetGValue(GetPixel(hdc, x, y));
    SelectObject(hdc, hOldFont);
    SelectObject(hdc, hOldBitmap);
    DeleteObject(hbm);
    DeleteDC(hdc);
    DeleteObject(hFont);
    return out;
}
}

TEST_F(TextTest, BoldTextIsEmboldenedOnTheBoldFacesAdvances)
{
    if (!fs::exists(TERMINAL_FACE)) GTEST_SKIP() << "the terminal's face (fonts-wine) is not installed";
    // fonts-wine's bold face has the regular letters on wider advances, and
    // at some sizes the regular face's bitmaps: drawn as they are, bold text
    // is thin and gapped. Emboldened, it has clearly more ink than regular
    // text (but not the twice-widened weight of an already bold bitmap),
    // on the widths the bold face has always had.
    const std::wstring text = L"Smart Card (PCSC mode)";
    const struct {
        int nPixels;
        int nBoldWidth;
    } cases[] = {
        {9, 127},   // the bold face's own bitmaps
        {11, 139},  // the bold face's own bitmaps
        {13, 147},  // bitmaps of the regular face, on its advances
        {14, 176},  // outlines
        {15, 164},  // bitmaps of the regular face
        {18, 228},  // outlines
    };
    for (const auto& c : cases) {
        const CInk regular = InkOf(text, c.nPixels, false);
        const CInk bold = InkOf(text, c.nPixels, true);
        const double dRatio = double(bold.nInk) / double(regular.nInk);
        EXPECT_GT(dRatio, 1.35) << c.nPixels << " pixels";
        EXPECT_LT(dRatio, 2.3) << c.nPixels << " pixels";
        EXPECT_EQ(bold.nWidth, c.nBoldWidth) << c.nPixels << " pixels";
    }
}

TEST_F(TextTest, LayoutFaultsNameHiddenTextOverlapsAndWhatLiesOffTheScreen)
{
    constexpr DWORD READ_ONLY = WS_VISIBLE | WS_BORDER | ES_READONLY;
    constexpr DWORD LINES = READ_ONLY | ES_MULTILINE;
    static const DLGITEMDATA ITEMS[] = {
        // Edit boxes: three lines where two show, with and without a scroll
        // bar; a line that does not wrap; a box that cannot scroll.
        {301, L"EDIT", L"one\r\ntwo\r\nthree\r\n", 4, 4, 40, 20, LINES, 0},
        {302, L"EDIT", L"one\r\ntwo\r\nthree", 48, 4, 40, 20, LINES | WS_VSCROLL, 0},
        {303, L"EDIT", L"a line much too long", 92, 4, 30, 20, LINES | ES_AUTOHSCROLL, 0},
        {304, L"EDIT", L"a line much too long", 126, 4, 30, 12, READ_ONLY, 0},
        {305, L"EDIT", L"two lines\r\nfit", 4, 28, 60, 22, LINES, 0},
        {306, L"EDIT", L"typed and scrolled through", 126, 18, 30, 12, WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0},
        {307, L"LISTBOX", L"", 68, 28, 40, 20, WS_VISIBLE | WS_BORDER, 0},
        {308, L"SysListView32", L"", 112, 32, 44, 24, WS_VISIBLE | WS_BORDER | LVS_REPORT, 0},
        // A group box frames what lies in it; two buttons lie over each other;
        // one runs past the dialog's edge.
        {309, L"BUTTON", L"Group", 2, 52, 60, 26, WS_VISIBLE | BS_GROUPBOX, 0},
        {310, L"BUTTON", L"In", 6, 60, 20, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
        {311, L"BUTTON", L"Over", 30, 60, 20, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
        {312, L"BUTTON", L"Lap", 40, 62, 20, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
        {313, L"BUTTON", L"Out", 140, 62, 30, 14, WS_VISIBLE | BS_PUSHBUTTON, 0},
    };
    const DLGTEMPLATEDATA tmpl = {1, WS_POPUP | WS_VISIBLE, 0, 0, 0, 160, 80, L"Fit", L"MS Shell Dlg", 8, ITEMS,
                                  UINT(std::size(ITEMS))};
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, TextDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    // Texts a program puts in at run time: a list box item and list view
    // cells, one too wide for its column.
    SendDlgItemMessageW(hDlg, 307, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"an item far too wide"));
    const HWND hList = GetDlgItem(hDlg, 308);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 60;
    col.pszText = const_cast<LPWSTR>(L"Name");
    SendMessageW(hList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    for (const wchar_t* pszCell : {L"Fits", L"Far too wide a name"}) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = int(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<LPWSTR>(pszCell);
        SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    Idle();
    const auto faults = [&] {
        std::vector<std::wstring> lines = UiCaptionOverflows(hDlg);
        for (std::wstring& line : lines) line = line.substr(0, line.find(L':'));
        return lines;
    };
    EXPECT_EQ(faults(), (std::vector<std::wstring>{L"id 301 Edit", L"id 303 Edit", L"id 304 Edit", L"id 307 ListBox",
                                                   L"id 308 SysListView32", L"id 312 \"Lap\" overlaps id 311 \"Over\" by 15 x 20 pixels",
                                                   L"id 313 \"Out\""}));
    for (const std::wstring& line : UiCaptionOverflows(hDlg)) {
        if (line.starts_with(L"id 308")) {
            EXPECT_NE(line.find(L"row 1 column 0"), std::wstring::npos) << line;
        }
    }

    // The dialog moved down, half off the screen.
    SetWindowPos(hDlg, nullptr, 0, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const std::vector<std::wstring> moved = faults();
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.front(), L"window");
    DestroyWindow(hDlg);
}
