// The built-in controls driven as a user would: edits with limits,
// selections and read-only text, list and combo boxes that notify their
// parent, sliders that scroll, progress bars, and check and radio buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/CommCtrl.h"
#include "ui/testing/UiFixture.h"

namespace {
// These point at the running fixture's vectors so the window procedure, which has no fixture
// pointer, can record what the parent receives. Outside a test they are null, and messages are
// then not recorded.
std::vector<std::pair<int, int>>* s_pCommands = nullptr;  // (id, code)
std::vector<std::pair<int, int>>* s_pScrolls = nullptr;   // (code, pos)

// WM_COMMAND is recorded as (control id, notification code) and WM_HSCROLL as (scroll code,
// position). The position is cast to short so the 16-bit value keeps its sign. Every message still
// goes on to DefWindowProcW.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && s_pCommands) s_pCommands->emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (msg == WM_HSCROLL && s_pScrolls) s_pScrolls->emplace_back(LOWORD(wParam), short(HIWORD(wParam)));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ControlsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The pointers are set before any window is created, so notices sent while controls are
        // made are recorded too.
        s_pCommands = &m_commands;
        s_pScrolls = &m_scrolls;
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"ControlsParent";
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        RegisterClassW(&wc);
        // A visible popup parent that every control in the test is made inside.
        m_hParent = CreateWindowExW(0, L"ControlsParent", L"Parent", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                    nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The pointers are cleared only after the base TearDown has reset the UI. Messages sent
        // while windows are torn down then still land in vectors that are alive.
        UiTest::TearDown();
        s_pCommands = nullptr;
        s_pScrolls = nullptr;
    }
    HWND Make(const wchar_t* pszClass, DWORD style, int x, int y, int cx, int cy, int nId, const wchar_t* pszText = L"")
    {
        // The id travels in the HMENU argument, so WM_COMMAND and GetDlgItem can use it.
        return CreateWindowExW(0, pszClass, pszText, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_hParent,
                               reinterpret_cast<HMENU>(intptr_t(nId)), nullptr, nullptr);
    }
    std::wstring Text(HWND h)
    {
        // At most 511 characters are read; longer text is cut.
        wchar_t sz[512] = {};
        GetWindowTextW(h, sz, 512);
        return sz;
    }
    // True when any recorded WM_COMMAND has this id and code, however many others came before or
    // after.
    bool Notified(int nId, int nCode) const
    {
        for (const auto& c : m_commands)
            if (c.first == nId && c.second == nCode) return true;
        return false;
    }
    HWND m_hParent = nullptr;
    std::vector<std::pair<int, int>> m_commands;
    std::vector<std::pair<int, int>> m_scrolls;
};
}

TEST_F(ControlsTest, EditKeepsItsLimitSelectionAndReadOnlyState)
{
    HWND hEdit = Make(L"EDIT", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 100, 20, 11);
    // With a limit of 5, typing "abcdefg" keeps "abcde" and raises EN_MAXTEXT.
    SendMessageW(hEdit, EM_LIMITTEXT, 5, 0);
    UiTapWindow(hEdit);
    UiTypeText(L"abcdefg");
    Idle();
    EXPECT_EQ(Text(hEdit), L"abcde");
    EXPECT_TRUE(Notified(11, EN_MAXTEXT));
    EXPECT_TRUE(Notified(11, EN_CHANGE));
    EXPECT_TRUE(Notified(11, EN_SETFOCUS));
    UiKey(VK_BACK);
    Idle();
    EXPECT_EQ(Text(hEdit), L"abcd");
    // The selection 1..3 covers "bc" in "abcd". Replacing it with "XYZ" gives "aXYZd", and the
    // caret lands after the insert at 1 + 3 = 4.
    SendMessageW(hEdit, EM_SETSEL, 1, 3);
    SendMessageW(hEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"XYZ"));
    EXPECT_EQ(Text(hEdit), L"aXYZd");  // programs may replace beyond the typing limit
    DWORD a = 0, b = 0;
    SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 4u);
    // Once read-only, typed text must leave the content as it was.
    SendMessageW(hEdit, EM_SETREADONLY, TRUE, 0);
    UiTypeText(L"q");
    Idle();
    EXPECT_EQ(Text(hEdit), L"aXYZd");
}

TEST_F(ControlsTest, MultiLineEditCountsLinesAndScrollsTheCaretIntoView)
{
    HWND hLog = Make(L"EDIT", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 10, 10, 200, 60, 12);
    std::wstring text;
    for (int i = 0; i < 20; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
    SetWindowTextW(hLog, text.c_str());
    EXPECT_EQ(SendMessageW(hLog, EM_GETLINECOUNT, 0, 0), 21);
    EXPECT_EQ(SendMessageW(hLog, EM_LINEINDEX, 1, 0), 8);
    EXPECT_EQ(SendMessageW(hLog, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Select what was appended last and bring it into view, as a log does.
    SendMessageW(hLog, EM_SETSEL, WPARAM(text.size() - 9), LPARAM(text.size() - 2));
    SendMessageW(hLog, EM_SCROLLCARET, 0, 0);
    // Scrolling the caret into view moves the first visible line past 10 of the 21.
    EXPECT_GT(SendMessageW(hLog, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
    EXPECT_GT(GetScrollPos(hLog, SB_VERT), 10);
}

TEST_F(ControlsTest, ListBoxSortsSelectsByTapAndNotifiesOnlyWhenAsked)
{
    HWND hList = Make(L"LISTBOX", WS_BORDER | LBS_NOTIFY | LBS_SORT, 10, 10, 120, 100, 13);
    // LBS_SORT orders the strings without regard to case, giving "Apn2", "bravo", "cmnet".
    // LB_FINDSTRINGEXACT likewise finds "BRAVO" at index 1.
    for (const wchar_t* psz : {L"cmnet", L"Apn2", L"bravo"}) SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
    wchar_t sz[32];
    SendMessageW(hList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(sz));
    EXPECT_STREQ(sz, L"Apn2");
    EXPECT_EQ(SendMessageW(hList, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(L"BRAVO")), 1);
    RECT rcItem;
    // The tap lands at the centre of item 2 ("cmnet"), converted to screen coordinates.
    SendMessageW(hList, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rcItem));
    POINT pt{(rcItem.left + rcItem.right) / 2, (rcItem.top + rcItem.bottom) / 2};
    ClientToScreen(hList, &pt);
    UiTap(pt.x, pt.y);
    Idle();
    EXPECT_EQ(SendMessageW(hList, LB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Notified(13, LBN_SELCHANGE));
    // The log is cleared so that only notices from the program's own change are checked next.
    m_commands.clear();
    SendMessageW(hList, LB_SETCURSEL, 0, 0);  // programs' own changes are not reported
    EXPECT_FALSE(Notified(13, LBN_SELCHANGE));
    // LB_DELETESTRING returns the count left, 2. LB_SETCURSEL with index 7, past the end, gives
    // LB_ERR.
    EXPECT_EQ(SendMessageW(hList, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageW(hList, LB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessageW(hList, LB_SETCURSEL, 7, 0), LB_ERR);
}

TEST_F(ControlsTest, ComboBoxDropsDownAndReportsTheTappedItem)
{
    HWND hCombo = Make(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 120, 14);
    for (const wchar_t* psz : {L"0=Default", L"1=Europe/rest of the world", L"2=North America"})
        SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
    RECT rc;
    GetWindowRect(hCombo, &rc);
    EXPECT_LT(rc.bottom - rc.top, 40);  // the template's height includes the list
    // The first tap only opens the list. The chosen item comes from a second tap on the drop-down
    // window.
    UiTapWindow(hCombo);
    Idle();
    ASSERT_TRUE(SendMessageW(hCombo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(Notified(14, CBN_DROPDOWN));
    HWND hDrop = nullptr;
    // The drop-down list is the visible top-level window other than the parent; if there are
    // several, the last one found is used.
    for (HWND h : UiTopLevelWindows())
        if (h != m_hParent && IsWindowVisible(h)) hDrop = h;
    ASSERT_NE(hDrop, nullptr);
    RECT rcItem;
    // The item rectangle comes in the drop list's client coordinates and is converted to screen
    // coordinates before the tap.
    SendMessageW(hDrop, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rcItem));
    POINT pt{(rcItem.left + rcItem.right) / 2, (rcItem.top + rcItem.bottom) / 2};
    ClientToScreen(hDrop, &pt);
    UiTap(pt.x, pt.y);
    Idle();
    EXPECT_FALSE(SendMessageW(hCombo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(hCombo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Notified(14, CBN_SELCHANGE));
    EXPECT_EQ(Text(hCombo), L"2=North America");
}

TEST_F(ControlsTest, SliderScrollsItsParentByPageAndByDrag)
{
    HWND hSlider = Make(TRACKBAR_CLASSW, TBS_HORZ, 10, 10, 200, 30, 15);
    // The range is 1..31 with the position at 1. A page is a fifth of 30, which is 6, so one page
    // from 1 gives 7.
    SendMessageW(hSlider, TBM_SETRANGEMIN, FALSE, 1);
    SendMessageW(hSlider, TBM_SETRANGEMAX, FALSE, 31);
    SendMessageW(hSlider, TBM_SETPOS, TRUE, 1);
    RECT rc;
    GetWindowRect(hSlider, &rc);
    UiTap(rc.right - 5, (rc.top + rc.bottom) / 2);  // right of the thumb: a page on
    Idle();
    ASSERT_FALSE(m_scrolls.empty());
    // A page tap reports TB_PAGEDOWN first and TB_ENDTRACK last.
    EXPECT_EQ(m_scrolls.front().first, TB_PAGEDOWN);
    EXPECT_EQ(m_scrolls.back().first, TB_ENDTRACK);
    EXPECT_EQ(SendMessageW(hSlider, TBM_GETPOS, 0, 0), 7);  // a page is a fifth of the range
    m_scrolls.clear();
    RECT rcThumb;
    SendMessageW(hSlider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&rcThumb));
    POINT ptThumb{(rcThumb.left + rcThumb.right) / 2, (rcThumb.top + rcThumb.bottom) / 2};
    ClientToScreen(hSlider, &ptThumb);
    // The thumb is dragged past the right end. The position clamps at 31, with TB_THUMBTRACK
    // notices and a TB_THUMBPOSITION carrying 31.
    UiStylusDown(ptThumb.x, ptThumb.y);
    UiStylusMove(rc.right - 1, ptThumb.y);
    UiStylusUp(rc.right - 1, ptThumb.y);
    Idle();
    EXPECT_EQ(SendMessageW(hSlider, TBM_GETPOS, 0, 0), 31);
    bool bTrack = false, bPosition = false;
    for (const auto& s : m_scrolls) {
        bTrack |= s.first == TB_THUMBTRACK;
        bPosition |= s.first == TB_THUMBPOSITION && s.second == 31;
    }
    EXPECT_TRUE(bTrack);
    EXPECT_TRUE(bPosition);
}

TEST_F(ControlsTest, ProgressBarClampsItsPositionAndWrapsWhenStepped)
{
    HWND hBar = Make(PROGRESS_CLASSW, 0, 10, 10, 100, 12, 16);
    // The range is 0..99.
    SendMessageW(hBar, PBM_SETRANGE32, 0, 99);
    // 150 clamps to 99. PBM_SETPOS returns the previous position, 0.
    EXPECT_EQ(SendMessageW(hBar, PBM_SETPOS, 150, 0), 0);
    EXPECT_EQ(SendMessageW(hBar, PBM_GETPOS, 0, 0), 99);
    SendMessageW(hBar, PBM_SETPOS, 95, 0);
    SendMessageW(hBar, PBM_SETSTEP, 10, 0);
    // A step of 10 from 95 gives 105, past 99. The position wraps to 6, which is 105 - 99.
    SendMessageW(hBar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageW(hBar, PBM_GETPOS, 0, 0), 6);
    PBRANGE range{};
    SendMessageW(hBar, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iHigh, 99);
}

TEST_F(ControlsTest, AutoRadioButtonsClearTheirGroupAndCheckBoxesToggle)
{
    // WS_GROUP on the first radio and on the check box puts 21 and 22 in one group and 23 in a
    // group of its own.
    HWND hLeft = Make(L"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 16, 21, L"Left Iris");
    HWND hRight = Make(L"BUTTON", BS_AUTORADIOBUTTON, 10, 30, 80, 16, 22, L"Right Iris");
    HWND hDark = Make(L"BUTTON", BS_AUTOCHECKBOX | WS_GROUP, 10, 50, 80, 16, 23, L"DarkMode");
    // Checks 21 and clears 22, so the tap on 22 below must clear 21.
    CheckRadioButton(m_hParent, 21, 22, 21);
    UiTapWindow(hRight);
    UiTapWindow(hDark);
    Idle();
    EXPECT_EQ(SendMessageW(hLeft, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(hRight, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_hParent, 23), BST_CHECKED);
    EXPECT_TRUE(Notified(22, BN_CLICKED));
    EnableWindow(hDark, FALSE);
    UiTapWindow(hDark);  // a disabled button lets the tap through and stays as it was
    Idle();
    EXPECT_EQ(IsDlgButtonChecked(m_hParent, 23), BST_CHECKED);
}

namespace {
HWND DropList(HWND hParent)
{
    for (HWND h : UiTopLevelWindows())
        if (h != hParent && IsWindowVisible(h)) return h;
    return nullptr;
}

// True when any of the bits in dw is set.
bool HasStyle(HWND h, DWORD dw) { return (DWORD(GetWindowLongW(h, GWL_STYLE)) & dw) != 0; }

// Pixels of text (dark) in the part of a captured window between x0 and x1, y0 and y1.
int DarkPixels(const UiImage& image, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const COLORREF c = image.At(x, y);
            // A pixel counts as dark when its three channels sum below 3 * 0x60, that is, when
            // their average is below 0x60.
            n += (GetRValue(c) + GetGValue(c) + GetBValue(c)) < 3 * 0x60 ? 1 : 0;
        }
    return n;
}
}

TEST_F(ControlsTest, ComboBoxScrollStylesBelongToItsDropDownListAlone)
{
    HWND hCombo = Make(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 80, 120, 31);
    SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"1"));
    SendMessageW(hCombo, CB_SETCURSEL, 0, 0);
    Idle();
    // WS_VSCROLL asked of the combo box itself does not stay on it.
    EXPECT_FALSE(HasStyle(hCombo, WS_VSCROLL));
    RECT rcClient, rcWindow;
    GetClientRect(hCombo, &rcClient);
    GetWindowRect(hCombo, &rcWindow);
    EXPECT_EQ(rcClient.right, rcWindow.right - rcWindow.left);  // the whole width is the text's and the arrow's
    const UiImage closed = UiCaptureWindow(hCombo);
    const int cyMid = closed.cy / 2;
    int nOther = 0;  // left of the arrow, where a bar would be, only the background
    // Samples the 13 pixels just left of the 16-pixel arrow on the middle row; each one must match
    // COLOR_WINDOW.
    for (int x = closed.cx - 16 - 13; x < closed.cx - 16; ++x) nOther += closed.At(x, cyMid) != GetSysColor(COLOR_WINDOW) ? 1 : 0;
    EXPECT_EQ(nOther, 0);

    struct Case {
        DWORD style;
        int nItems;
        bool bBar, bThumb;
    };
    const Case cases[] = {
        {CBS_DROPDOWNLIST | WS_VSCROLL, 3, false, false},  // every item fits
        {CBS_DROPDOWNLIST | WS_VSCROLL, 20, true, true},
        {CBS_DROPDOWNLIST | WS_VSCROLL | CBS_DISABLENOSCROLL, 3, true, false},  // kept, disabled
        {CBS_DROPDOWNLIST, 20, false, false},  // no WS_VSCROLL, no bar
        {CBS_DROPDOWN | WS_VSCROLL, 20, true, true},
    };
    for (const Case& c : cases) {
        // Each case makes one combo box and destroys it at the end of the loop. Only one drop list
        // is then open at a time for DropList to find.
        HWND h = Make(L"COMBOBOX", c.style, 100, 10, 100, 120, 32);
        for (int i = 0; i < c.nItems; ++i)
            SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(i).c_str()));
        SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
        Idle();
        HWND hDrop = DropList(m_hParent);
        ASSERT_NE(hDrop, nullptr);
        EXPECT_EQ(HasStyle(hDrop, WS_VSCROLL), c.bBar) << std::hex << c.style << " " << c.nItems;
        if (c.bBar) {
            // The track between the arrows shows a thumb only on a bar that can scroll.
            const UiImage drop = UiCaptureWindow(hDrop);
            int nThumb = 0;
            // Skips the 1-pixel border, a 13-pixel arrow and one more pixel at each end. It then
            // counts shadow-coloured pixels in the column 8 pixels in from the right edge.
            for (int y = 1 + 13 + 1; y < drop.cy - 1 - 13 - 1; ++y)
                nThumb += drop.At(drop.cx - 1 - 7, y) == GetSysColor(COLOR_BTNSHADOW) ? 1 : 0;
            EXPECT_EQ(nThumb > 0, c.bThumb) << std::hex << c.style;
        }
        SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
        DestroyWindow(h);
        Idle();
    }
}

TEST_F(ControlsTest, ListBoxShowsItsBarsOnlyWhileThereIsMoreThanFits)
{
    HWND hList = Make(L"LISTBOX", WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100, 33);
    const int cyItem = int(SendMessageW(hList, LB_GETITEMHEIGHT, 0, 0));
    // The height is set to exactly 4 rows. LBS_NOINTEGRALHEIGHT keeps that height from being
    // rounded.
    SetWindowPos(hList, nullptr, 0, 0, 120, 4 * cyItem, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 4; ++i) SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
    EXPECT_FALSE(HasStyle(hList, WS_VSCROLL));  // as many items as rows
    RECT rc;
    GetClientRect(hList, &rc);
    // With no vertical bar, the client spans the full width of 120.
    EXPECT_EQ(rc.right, 120);
    SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
    EXPECT_TRUE(HasStyle(hList, WS_VSCROLL));
    SendMessageW(hList, LB_DELETESTRING, 0, 0);
    EXPECT_FALSE(HasStyle(hList, WS_VSCROLL));
    // A horizontal bar takes a row, so four items no longer fit either.
    SendMessageW(hList, LB_SETHORIZONTALEXTENT, 300, 0);
    EXPECT_TRUE(HasStyle(hList, WS_HSCROLL));
    EXPECT_TRUE(HasStyle(hList, WS_VSCROLL));
    // An extent of 100 fits in 120, so both bars go again.
    SendMessageW(hList, LB_SETHORIZONTALEXTENT, 100, 0);
    EXPECT_FALSE(HasStyle(hList, WS_HSCROLL));
    EXPECT_FALSE(HasStyle(hList, WS_VSCROLL));

    // LBS_DISABLENOSCROLL keeps the vertical bar even with one item.
    HWND hKeep = Make(L"LISTBOX", WS_VSCROLL | LBS_DISABLENOSCROLL, 140, 10, 80, 100, 34);
    SendMessageW(hKeep, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
    EXPECT_TRUE(HasStyle(hKeep, WS_VSCROLL));
    // Without WS_VSCROLL there is no bar, even with 10 items in 40 pixels.
    HWND hNone = Make(L"LISTBOX", 0, 140, 120, 80, 40, 35);
    for (int i = 0; i < 10; ++i) SendMessageW(hNone, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
    EXPECT_FALSE(HasStyle(hNone, WS_VSCROLL));
}

TEST_F(ControlsTest, ReportListViewWiderThanItsClientScrollsHeaderAndRowsSideways)
{
    HWND hList = Make(WC_LISTVIEWW, WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 10, 10, 222, 100, 36);
    const struct {
        const wchar_t* psz;
        int cx;
    } columns[] = {{L"Name", 160}, {L"", 70}, {L"Channel", 60}};
    // The columns add up to 160 + 70 + 60 = 290 pixels. The client is 220 wide (222 minus the
    // border), so 70 pixels lie off to the right.
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = columns[i].cx;
        col.pszText = const_cast<LPWSTR>(columns[i].psz);
        SendMessageW(hList, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&col));
    }
    auto addRows = [&](int n) {
        for (int i = 0; i < n; ++i) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = int(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
            item.pszText = const_cast<LPWSTR>(L"Device");
            SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    };
    auto left = [&] {
        RECT rc{};
        SendMessageW(hList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        return int(rc.left);
    };
    auto tapClient = [&](int x, int y) {
        POINT pt{x, y};
        ClientToScreen(hList, &pt);
        UiTap(pt.x, pt.y);
        Idle();
    };
    addRows(3);
    Idle();
    EXPECT_TRUE(HasStyle(hList, WS_HSCROLL));
    EXPECT_FALSE(HasStyle(hList, WS_VSCROLL));
    RECT rc;
    GetClientRect(hList, &rc);
    ASSERT_EQ(rc.right, 220);
    const int cyBar = 13, nHeader = 2;  // the header's rows in the captured window, below the border
    // The sampled span, client x 162..218, falls in the empty second header (160..230). "Channel"
    // starts at 230, so nothing dark shows yet.
    EXPECT_EQ(DarkPixels(UiCaptureWindow(hList), 1 + 162, 1 + 218, nHeader, nHeader + 10), 0);  // "Channel" is out of sight

    // The horizontal bar lies below the client area. Its right arrow is tapped at x = right - 6, y
    // = bottom + 6.
    tapClient(rc.right - 6, rc.bottom + cyBar / 2);  // the right arrow: a step
    EXPECT_LT(left(), 0);
    EXPECT_GT(left(), -70);
    // A page from there reaches the end: the offset is 290 - 220 = 70, so "Channel" now starts at
    // 160 and shows in the sampled span.
    tapClient(rc.right - cyBar - 3, rc.bottom + cyBar / 2);  // the track right of the thumb: a page, to the end
    EXPECT_EQ(left(), -70);
    EXPECT_GT(DarkPixels(UiCaptureWindow(hList), 1 + 162, 1 + 218, nHeader, nHeader + 10), 0);
    LVHITTESTINFO hit{};
    // Client x 190 plus the 70 scrolled gives 260, inside the third column (230..290).
    hit.pt = POINT{190, (rc.bottom + 20) / 2};
    SendMessageW(hList, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.iSubItem, 2);

    // The thumb dragged back to the left end.
    POINT pt{rc.right - 30, rc.bottom + cyBar / 2};
    ClientToScreen(hList, &pt);
    UiStylusDown(pt.x, pt.y);
    UiStylusMove(pt.x - 200, pt.y);
    UiStylusUp(pt.x - 200, pt.y);
    Idle();
    EXPECT_EQ(left(), 0);

    // LVM_SCROLL moves by 30 pixels, and SB_LEFT returns to the start.
    SendMessageW(hList, LVM_SCROLL, 30, 0);
    EXPECT_EQ(left(), -30);
    SendMessageW(hList, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(left(), 0);

    // With more rows than fit, both bars; the vertical one narrows the room.
    addRows(10);
    EXPECT_TRUE(HasStyle(hList, WS_VSCROLL));
    SendMessageW(hList, WM_HSCROLL, SB_RIGHT, 0);
    // The 13-pixel vertical bar leaves 207 pixels, so the furthest offset is 290 - 207 = 83.
    EXPECT_EQ(left(), -(290 - (220 - 13)));
    SendMessageW(hList, LVM_ENSUREVISIBLE, 12, FALSE);
    EXPECT_GT(SendMessageW(hList, LVM_GETTOPINDEX, 0, 0), 0);
    // Scrolling a row into view vertically keeps the horizontal offset.
    EXPECT_EQ(left(), -(290 - (220 - 13)));

    // Widths of 60 + 70 + 60 = 190 fit in 220, so the bar goes and the offset resets to 0.
    SendMessageW(hList, LVM_SETCOLUMNWIDTH, 0, 60);  // now every column fits
    EXPECT_FALSE(HasStyle(hList, WS_HSCROLL));
    EXPECT_EQ(left(), 0);
}
