// Dialogs of the framework run modally from a test: taps and keys reach the
// right handlers, timers fire on the virtual clock, PreTranslateMessage sees
// queued messages first, and a nested modal loop keeps the parent's timers.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/LastError.h"
#include "UtilBaseTesting.h"
#include "ui/Afx.h"
#include "ui/testing/UiFixture.h"

namespace {
// Template and control ids. The 4242 used later matches no template.
enum : int {
    IDD_MAIN = 500,
    IDD_CHILD = 501,
    IDD_BROKEN = 502,
    IDC_COUNT = 1001,
    IDC_ADD = 1002,
    IDC_NAME = 1003,
    IDC_OPEN = 1004,
    IDC_LIST = 1005,
};

const DLGITEMDATA MAIN_ITEMS[] = {
    {IDC_COUNT, L"STATIC", L"0", 10, 10, 60, 10, WS_VISIBLE | SS_LEFT, 0},
    {IDC_ADD, L"BUTTON", L"Add", 10, 30, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_NAME, L"EDIT", L"", 10, 50, 100, 14, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDC_OPEN, L"BUTTON", L"Open", 70, 30, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_LIST, L"SysListView32", L"", 10, 70, 140, 60, WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 0},
    {IDOK, L"BUTTON", L"OK", 10, 140, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, L"BUTTON", L"Quit", 70, 140, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// 160 x 184 dialog units, which the first test expects to map to a 240-pixel client width.
const DLGTEMPLATEDATA MAIN_DIALOG = {IDD_MAIN, WS_POPUP | WS_VISIBLE | DS_MODALFRAME, 0, 0, 0, 160, 184,
                                     L"Main", L"MS Shell Dlg", 8, MAIN_ITEMS, UINT(std::size(MAIN_ITEMS))};
const DLGITEMDATA CHILD_ITEMS[] = {
    {IDOK, L"BUTTON", L"Close", 10, 10, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTEMPLATEDATA CHILD_DIALOG = {IDD_CHILD, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 20, 20, 100, 60,
                                      L"Child", nullptr, 8, CHILD_ITEMS, UINT(std::size(CHILD_ITEMS))};
const DLGITEMDATA BROKEN_ITEMS[] = {
    {1, L"NoSuchControl", L"", 0, 0, 10, 10, WS_VISIBLE, 0},
};
// Its only item names a control class that is not registered, so DoModal must fail.
const DLGTEMPLATEDATA BROKEN_DIALOG = {IDD_BROKEN, WS_POPUP, 0, 0, 0, 100, 60, L"Broken", nullptr, 8, BROKEN_ITEMS, 1};
const DLGTEMPLATEDATA* const DIALOGS[] = {&MAIN_DIALOG, &CHILD_DIALOG, &BROKEN_DIALOG};
// The resource table holds only dialogs; the other list and count pairs are empty.
const UIRESOURCES RESOURCES = {DIALOGS, UINT(std::size(DIALOGS)), nullptr, 0, nullptr, 0, nullptr, 0};


class CChildDlg : public CDialog
{
public:
    CChildDlg() : CDialog(IDD_CHILD) {}
};

class CMainDlg : public CDialog
{
public:
    CMainDlg() : CDialog(IDD_MAIN) {}
    int m_nCount = 0;
    int m_nTicks = 0;
    // Counts the ticks that arrive while m_bInChild is set, that is, while the nested child's loop
    // runs.
    int m_nTicksDuringChild = 0;
    bool m_bInChild = false;
    std::vector<UINT> m_swallowed;
    CString m_name;
    CListCtrl m_list;
    CString m_selected;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_LIST, m_list);
        // DDX_Text copies the edit into m_name when the dialog saves its data; the first test
        // reads it after OK.
        DDX_Text(pDX, IDC_NAME, m_name);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_list.InsertColumn(0, L"Network", LVCFMT_LEFT, 80);
        m_list.InsertColumn(1, L"Signal", LVCFMT_LEFT, 60);
        m_list.InsertItem(0, L"alpha");
        m_list.SetItemText(0, 1, L"Good");
        m_list.InsertItem(1, L"beta");
        m_list.SetItemText(1, 1, L"Weak");
        m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        // Timer 100 fires every 300 ms, so 3000 ms of virtual time gives 10 ticks.
        SetTimer(100, 300, nullptr);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Enter, Escape and Break never close this dialog.
        if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) {
            // Both key down and key up are recorded, so one Enter and one Escape make four
            // entries.
            m_swallowed.push_back(pMsg->message);
            return TRUE;
        }
        return CDialog::PreTranslateMessage(pMsg);
    }
    afx_msg void OnAdd()
    {
        ++m_nCount;
        CString text;
        text.Format(L"%d", m_nCount);
        SetDlgItemText(IDC_COUNT, text);
    }
    afx_msg void OnOpen()
    {
        // The flag is set around the nested DoModal, so OnTimer can count the parent's ticks taken
        // while the child is open.
        m_bInChild = true;
        CChildDlg dlg;
        dlg.DoModal();
        m_bInChild = false;
    }
    afx_msg void OnTimer(UINT_PTR nIdEvent)
    {
        if (nIdEvent == 100) {
            ++m_nTicks;
            if (m_bInChild) ++m_nTicksDuringChild;
        }
        CDialog::OnTimer(nIdEvent);
    }
    afx_msg void OnListClick(NMHDR* pNMHDR, LRESULT* pResult)
    {
        auto* pItem = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
        // A negative iItem means the tap missed every row, and m_selected is left unchanged.
        if (pItem->iItem >= 0) m_selected = m_list.GetItemText(pItem->iItem, 0);
        *pResult = 0;
    }
    afx_msg void OnDestroy()
    {
        KillTimer(100);
        CDialog::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainDlg, CDialog)
    ON_BN_CLICKED(IDC_ADD, &CMainDlg::OnAdd)
    ON_BN_CLICKED(IDC_OPEN, &CMainDlg::OnOpen)
    ON_NOTIFY(NM_CLICK, IDC_LIST, &CMainDlg::OnListClick)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class DialogTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Resources are registered before each test so that CDialog ids can find their templates.
        UiRegisterResources(UiModuleOf(&RESOURCES), &RESOURCES);
    }
    HWND Item(HWND hDlg, int nId) { return ::GetDlgItem(hDlg, nId); }
};
}

TEST_F(DialogTest, TapsKeysAndTimersReachTheHandlersOfAModalDialog)
{
    CMainDlg dlg;
    INT_PTR nResult = 0;
    // DoModal blocks on the UI thread, while this thread taps and reads the windows.
    RunOnUiThread([&] { nResult = dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Main");
    ASSERT_NE(hDlg, nullptr);
    // 160 x 184 dialog units fill the screen's width.
    RECT rc;
    GetClientRect(hDlg, &rc);
    EXPECT_EQ(rc.right, 240);

    UiTapWindow(Item(hDlg, IDC_ADD));
    UiTapWindow(Item(hDlg, IDC_ADD));
    Idle();
    wchar_t sz[16];
    GetDlgItemTextW(hDlg, IDC_COUNT, sz, 16);
    EXPECT_STREQ(sz, L"2");

    UiTapWindow(Item(hDlg, IDC_NAME));
    UiTypeText(L"Gprs 1");
    UiKey(VK_RETURN);  // swallowed before the dialog manager sees it
    UiKey(VK_ESCAPE);
    Idle();
    EXPECT_TRUE(IsWindow(hDlg));
    EXPECT_EQ(dlg.m_swallowed.size(), 4u);  // key down and key up of both

    // 3000 / 300 gives 10 ticks.
    Advance(3000);
    EXPECT_EQ(dlg.m_nTicks, 10);

    UiTapWindow(Item(hDlg, IDOK));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dlg.m_name, CString(L"Gprs 1"));  // OnOK read the edit back
    EXPECT_FALSE(IsWindow(hDlg));
}

TEST_F(DialogTest, NestedModalLoopKeepsTheParentsTimersAndDisablesIt)
{
    CMainDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Main");
    ASSERT_NE(hDlg, nullptr);
    UiTapWindow(Item(hDlg, IDC_OPEN));
    HWND hChild = WaitForWindow(L"Child");
    ASSERT_NE(hChild, nullptr);
    // The parent is disabled while the child's modal loop runs.
    EXPECT_FALSE(IsWindowEnabled(hDlg));
    EXPECT_EQ(GetForegroundWindow(), hChild);

    // A tap on the disabled parent does nothing.
    UiTapWindow(Item(hDlg, IDC_ADD));
    // 900 / 300 gives 3 ticks, all of them taken while the child is open.
    Advance(900);
    EXPECT_EQ(dlg.m_nCount, 0);
    EXPECT_EQ(dlg.m_nTicksDuringChild, 3);

    UiTapWindow(Item(hChild, IDOK));
    Idle();
    EXPECT_FALSE(IsWindow(hChild));
    EXPECT_TRUE(IsWindowEnabled(hDlg));
    EXPECT_EQ(GetForegroundWindow(), hDlg);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}

TEST_F(DialogTest, ListViewTapReportsTheRowAndSelectsIt)
{
    CMainDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Main");
    ASSERT_NE(hDlg, nullptr);
    HWND hList = Item(hDlg, IDC_LIST);
    RECT rcRow{};
    ASSERT_TRUE(SendMessageW(hList, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rcRow)));
    POINT pt{(rcRow.left + rcRow.right) / 2, (rcRow.top + rcRow.bottom) / 2};
    ClientToScreen(hList, &pt);
    UiTap(pt.x, pt.y);
    Idle();
    EXPECT_EQ(dlg.m_selected, CString(L"beta"));
    EXPECT_EQ(SendMessageW(hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 1);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
}

TEST_F(DialogTest, TemplateWithAnUnknownControlClassFailsWithoutAWindow)
{
    CDialog dlg(IDD_BROKEN);
    const size_t nBefore = UiTopLevelWindows().size();
    // DoModal returns -1 and leaves no top-level window behind; a missing template id gives -1 as
    // well.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(UiTopLevelWindows().size(), nBefore);
    CDialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogTest, MessageBoxesAreShownAndAnsweredByTapOrByTheTestHook)
{
    int nAnswer = 0;
    RunOnUiThread([&] { nAnswer = MessageBoxW(nullptr, L"Save the image?", L"Capture", MB_OKCANCEL); });
    HWND hBox = WaitForWindow(L"Capture");
    ASSERT_NE(hBox, nullptr);
    HWND hCancel = UiFindChildByText(hBox, L"Cancel");
    ASSERT_NE(hCancel, nullptr);
    UiTapWindow(hCancel);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(nAnswer, IDCANCEL);

    // With an answer set, MessageBoxW on the test thread returns IDOK directly. Both boxes are
    // recorded in the order they were shown.
    UiSetMessageBoxAnswer(IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"Done", L"Capture", MB_OK), IDOK);
    const auto boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"Save the image?");
    EXPECT_EQ(boxes[0].nAnswer, IDCANCEL);
    EXPECT_EQ(boxes[1].caption, L"Capture");
}

TEST_F(DialogTest, ATimerOfAClosedDialogIsGone)
{
    CMainDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Main");
    ASSERT_NE(hDlg, nullptr);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    SetLastError(0);
    // Once the dialog is destroyed, its handle no longer takes timers: SetTimer returns 0 and
    // KillTimer fails.
    EXPECT_EQ(SetTimer(hDlg, 100, 300, nullptr), 0u);
    EXPECT_FALSE(KillTimer(hDlg, 100));
    Advance(1000);  // nothing left to fire
    EXPECT_EQ(dlg.m_nTicks, 0);
}

namespace {
// s_theApp is the application that AfxGetApp returns and AfxWinMain runs.
class CTestApp : public CWinApp
{
public:
    CString m_seenCmdLine;
    int m_nBoxAnswer = 0;
    BOOL InitInstance() override
    {
        m_seenCmdLine = m_lpCmdLine;
        m_nBoxAnswer = AfxMessageBox(L"Device does not support", MB_OKCANCEL);
        return FALSE;  // a dialog program ends when its dialog does
    }
    // AfxWinMain returns this value, which the test checks as 7.
    int ExitInstance() override { return 7; }
};
CTestApp s_theApp;
}

TEST_F(DialogTest, ProgramStartRunsTheApplicationWithItsCommandLineAndName)
{
    EXPECT_EQ(AfxGetApp(), &s_theApp);
    EXPECT_STREQ(AfxGetAppName(), L"PlatformUiTests");
    UiSetMessageBoxAnswer(IDCANCEL);
    // The arguments after the program name are joined with a space into the command line "gprs
    // dial".
    char szProgram[] = "PlatformUiTests", szModule[] = "gprs", szAction[] = "dial";
    char* argv[] = {szProgram, szModule, szAction, nullptr};
    EXPECT_EQ(AfxWinMain(3, argv), 7);
    UtilBaseSetDialogPresenter(nullptr);
    EXPECT_EQ(s_theApp.m_seenCmdLine, CString(L"gprs dial"));
    EXPECT_EQ(s_theApp.m_nBoxAnswer, IDCANCEL);
    const auto boxes = UiRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"PlatformUiTests");  // the program's name
}

namespace {
// A pop-up key pad in the manner of the on-screen keyboards: a tap gives
// the activation back to the window it types into and sends a shifted key.
class CKeyPad : public CWnd
{
public:
    CWnd* m_pReceive = nullptr;
    int m_nClickActivations = 0;
    using CWnd::Create;
    BOOL Create(CWnd* pParent)
    {
        // The pad covers the lower screen strip from y 190 to 320 and is owned by pParent.
        return CreateEx(0, AfxRegisterWndClass(0), L"", 0xC0800000, CRect(0, 190, 240, 320), pParent, 0);
    }

protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, 0x464646);
    }
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
    {
        CWnd::OnActivate(nState, pWndOther, bMinimized);
        // On click activation, the activation goes back to the receiving window, so keys reach its
        // focused edit rather than the pad.
        if (nState == WA_CLICKACTIVE && m_pReceive) {
            ++m_nClickActivations;
            m_pReceive->SetActiveWindow();
        }
    }
    afx_msg void OnLButtonUp(UINT, CPoint)
    {
        if (m_pReceive) m_pReceive->SetActiveWindow();
        // A shifted 'Q' is sent once the receiver is active again.
        keybd_event(VK_SHIFT, 0, 0, 0);
        keybd_event('Q', 0, 0, 0);
        keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeyPad, CWnd)
    ON_WM_PAINT()
    ON_WM_ACTIVATE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CTypingDlg : public CMainDlg
{
public:
    CKeyPad m_pad;

protected:
    BOOL OnInitDialog() override
    {
        CMainDlg::OnInitDialog();
        m_pad.Create(this);
        m_pad.m_pReceive = this;
        return TRUE;
    }
};
}

TEST_F(DialogTest, PopupKeyPadTypesIntoTheFocusedEditOfItsReceiveWindow)
{
    CTypingDlg dlg;
    RunOnUiThread([&] { dlg.DoModal(); });
    HWND hDlg = WaitForWindow(L"Main");
    ASSERT_NE(hDlg, nullptr);
    ASSERT_NE(dlg.m_pad.m_hWnd, nullptr);
    EXPECT_EQ(GetWindow(dlg.m_pad.m_hWnd, GW_OWNER), hDlg);
    UiTapWindow(Item(hDlg, IDC_NAME));
    Idle();
    ShowWindow(dlg.m_pad.m_hWnd, SW_SHOWNOACTIVATE);
    Idle();
    EXPECT_EQ(GetForegroundWindow(), hDlg);
    // Both taps land inside the pad. Each one types a "Q" and counts one click activation.
    UiTap(120, 250);
    UiTap(60, 300);
    Idle();
    wchar_t sz[16] = {};
    GetDlgItemTextW(hDlg, IDC_NAME, sz, 16);
    EXPECT_STREQ(sz, L"QQ");
    EXPECT_EQ(dlg.m_pad.m_nClickActivations, 2);
    EXPECT_EQ(GetForegroundWindow(), hDlg);
    PostMessageW(hDlg, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(dlg.m_pad.m_hWnd, nullptr);  // the owned pad went with its dialog
}

TEST_F(DialogTest, EnterEscapeAndBreakCloseADialogThatDoesNotSwallowThem)
{
    const struct {
        BYTE vk;
        INT_PTR nExpected;
    } cases[] = {{VK_RETURN, IDOK}, {VK_ESCAPE, IDCANCEL}, {VK_CANCEL, IDCANCEL}};
    // Each case starts a new UI thread. Finish has already joined the previous one, so
    // RunOnUiThread starts from an empty slot.
    for (const auto& c : cases) {
        CChildDlg dlg;
        INT_PTR nResult = 0;
        RunOnUiThread([&] { nResult = dlg.DoModal(); });
        ASSERT_NE(WaitForWindow(L"Child"), nullptr);
        UiKey(c.vk);
        ASSERT_TRUE(Finish()) << int(c.vk);
        EXPECT_EQ(nResult, c.nExpected) << int(c.vk);
    }
}
