// Windows and messages: creation and destruction order, messages to a
// destroyed window, sends across threads, timers on the virtual clock,
// painting, enabling and the input routing of taps and keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/Sync.h"
#include "ui/WinGdi.h"
#include "ui/testing/UiFixture.h"

namespace {
// Records the messages a test window receives and checks the order, thread, timing, focus and
// painting they come in. LoggingProc appends a line per message to the vector s_pLog points at,
// and appends each painted window's name to s_pPaints. WindowTest::SetUp points both pointers at
// its own vectors and TearDown clears them, so the procedure logs only while a test runs. Make
// creates a LoggingWindow and stores a colour in GWLP_USERDATA, which WM_PAINT fills the client
// area with. Tests then compare the logs with expected sequences, or screen pixels with those
// colours.
std::vector<std::string>* s_pLog = nullptr;
std::vector<std::string>* s_pPaints = nullptr;  // the windows painted, in order

// Returns TRUE only for WM_INITDIALOG and FALSE for everything else, so the dialog manager does
// all other handling.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT uMsg, WPARAM, LPARAM) { return uMsg == WM_INITDIALOG; }

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Reads at most 31 characters of the window text and narrows each wchar_t to a char, so only
    // ASCII names survive intact.
    auto name = [&] {
        wchar_t sz[32] = {};
        GetWindowTextW(hwnd, sz, 32);
        std::string s;
        for (wchar_t* p = sz; *p; ++p) s += char(*p);
        return s;
    };
    // WM_USER + 1 is answered here as well, so with no log installed it falls through to
    // DefWindowProcW.
    if (s_pLog) {
        switch (msg) {
        case WM_CREATE: s_pLog->push_back(name() + " create"); break;
        case WM_DESTROY: s_pLog->push_back(name() + " destroy"); break;
        case WM_NCDESTROY: s_pLog->push_back(name() + " ncdestroy"); break;
        case WM_TIMER: s_pLog->push_back(name() + " timer " + std::to_string(wParam)); break;
        case WM_LBUTTONDOWN:
            s_pLog->push_back(name() + " down " + std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam)));
            break;
        case WM_LBUTTONUP: s_pLog->push_back(name() + " up"); break;
        case WM_CHAR: s_pLog->push_back(name() + " char " + std::string(1, char(wParam))); break;
        case WM_SETFOCUS: s_pLog->push_back(name() + " setfocus"); break;
        // wParam is the window gaining the focus; zero adds " to none".
        case WM_KILLFOCUS: s_pLog->push_back(name() + " killfocus" + (wParam ? "" : " to none")); break;
        case WM_ENABLE: s_pLog->push_back(name() + " enable " + std::to_string(wParam)); break;
        // Returns the id of the thread running the procedure, which shows which thread handled a
        // send.
        case WM_USER + 1: return LRESULT(GetCurrentThreadId());
        default: break;
        }
    }
    // Painting happens whether or not a log is installed; the name is recorded before BeginPaint.
    if (msg == WM_PAINT) {
        if (s_pPaints) s_pPaints->push_back(name());
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // The colour comes from GWLP_USERDATA, which Make sets; a window given no colour paints 0.
        // Screen checks compare pixels with these same values.
        HBRUSH hbr = CreateSolidBrush(COLORREF(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        FillRect(hdc, &rc, hbr);
        DeleteObject(hbr);
        EndPaint(hwnd, &ps);
        // Returns without DefWindowProcW, because BeginPaint and EndPaint have already validated
        // the update region.
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The pointers refer to this fixture's vectors, so they must be cleared before the fixture
        // goes away.
        s_pLog = &m_log;
        s_pPaints = &m_paints;
        WNDCLASSW wc{};
        wc.lpfnWndProc = LoggingProc;
        wc.lpszClassName = L"LoggingWindow";
        // The result is not checked, so each test registers the class again in the same way.
        RegisterClassW(&wc);
    }
    void TearDown() override
    {
        // The base is torn down while the pointers still refer to live vectors, so anything logged
        // during that teardown goes to this fixture.
        UiTest::TearDown();
        s_pLog = nullptr;
        s_pPaints = nullptr;
    }
    HWND Make(const wchar_t* pszName, DWORD style, int x, int y, int cx, int cy, HWND hParent = nullptr, COLORREF cr = 0)
    {
        // Every window gets id 7 through the HMENU argument.
        HWND h = CreateWindowExW(0, L"LoggingWindow", pszName, style, x, y, cx, cy, hParent,
                                 reinterpret_cast<HMENU>(intptr_t(7)), nullptr, nullptr);
        SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(cr));
        return h;
    }
    std::vector<std::string> m_log;
    std::vector<std::string> m_paints;
};
}

TEST_F(WindowTest, DestructionReachesTheParentBeforeItsChildrenAndFreesTheHandles)
{
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND hChild = Make(L"child", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, hTop);
    m_log.clear();
    ASSERT_TRUE(DestroyWindow(hTop));
    // WM_DESTROY reaches the parent before the child, and WM_NCDESTROY reaches the child before
    // the parent.
    const std::vector<std::string> expected = {"top destroy", "child destroy", "child ncdestroy", "top ncdestroy"};
    EXPECT_EQ(m_log, expected);
    EXPECT_FALSE(IsWindow(hChild));
    SetLastError(0);
    // A send to a destroyed handle returns 0 and sets the last error instead of reaching
    // LoggingProc.
    EXPECT_EQ(SendMessageW(hTop, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageW(hChild, WM_USER, 0, 0));
    // SetTimer on the dead handle returns 0, not a timer id.
    EXPECT_EQ(SetTimer(hTop, 1, 100, nullptr), 0u);
}

TEST_F(WindowTest, UnknownClassFailsCleanly)
{
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 1407u);
}

TEST_F(WindowTest, SendFromAnotherThreadRunsOnTheOwnerThread)
{
    HWND hTop = Make(L"top", WS_POPUP, 0, 0, 10, 10);
    const DWORD owner = GetCurrentThreadId();
    DWORD seen = 0;
    CUiThread other([&] { seen = DWORD(SendMessageW(hTop, WM_USER + 1, 0, 0)); });
    // The owner answers while it waits for messages.
    while (!other.IsDone()) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        else UiWaitIdle(10);
    }
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(seen, owner);
}

TEST_F(WindowTest, TimersFireOnTheVirtualClockOncePerPeriod)
{
    HWND hTop = Make(L"top", WS_POPUP, 0, 0, 10, 10);
    ASSERT_EQ(SetTimer(hTop, 100, 300, nullptr), 100u);
    m_log.clear();
    // The period is 300 ms: nothing fires at 299 ms, and the first WM_TIMER fires at 300.
    UiAdvance(299);
    EXPECT_TRUE(m_log.empty());
    UiAdvance(1);
    EXPECT_EQ(m_log, std::vector<std::string>{"top timer 100"});
    // 3000 ms more takes the clock to 3300, so timers fire at 600 through 3300, ten more, 11 in
    // all.
    UiAdvance(3000);
    EXPECT_EQ(m_log.size(), 11u);
    EXPECT_TRUE(KillTimer(hTop, 100));
    UiAdvance(1000);
    EXPECT_EQ(m_log.size(), 11u);
    // A second KillTimer fails, because the timer is already gone.
    EXPECT_FALSE(KillTimer(hTop, 100));
}

TEST_F(WindowTest, TapsReachTheDeepestEnabledWindowInClientCoordinates)
{
    // The top window's client area starts at screen (20,30), and the child covers screen (30,40)
    // to (70,80).
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 20, 30, 100, 100, nullptr, 0x0000FF);
    HWND hChild = Make(L"child", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, hTop, 0x00FF00);
    UiWaitIdle();
    m_log.clear();
    UiTap(35, 45);  // inside the child
    UiWaitIdle();
    ASSERT_GE(m_log.size(), 2u);
    // Screen (35,45) minus the child's origin (30,40) gives client (5,5).
    EXPECT_EQ(m_log[0], "child down 5,5");
    EnableWindow(hChild, FALSE);
    m_log.clear();
    UiTap(35, 45);  // a disabled child lets the tap through to its parent
    UiWaitIdle();
    ASSERT_GE(m_log.size(), 1u);
    // The parent receives the tap at its own client coordinates: (35,45) minus (20,30) gives
    // (15,15).
    EXPECT_EQ(m_log[0], "top down 15,15");
    // The screen shows both windows where they are.
    const UiImage screen = UiCaptureScreen();
    // (25,35) lies in the top window but outside the child.
    EXPECT_EQ(screen.At(25, 35), 0x0000FFu);
    EXPECT_EQ(screen.At(35, 45), 0x00FF00u);
}

TEST_F(WindowTest, KeysGoToTheFocusWindowAsCharactersWithTheShiftOfTheirTime)
{
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND hChild = Make(L"child", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, hTop);
    SetFocus(hChild);
    m_log.clear();
    // Shift is released before the window reads the key: the character
    // still comes out shifted.
    keybd_event(VK_SHIFT, 0, 0, 0);
    // Shift is down for the first Q and up for the second, all before UiWaitIdle dispatches
    // anything.
    keybd_event('Q', 0, 0, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    keybd_event('Q', 0, 0, 0);
    UiWaitIdle();
    const std::vector<std::string> expected = {"child char Q", "child char q"};
    EXPECT_EQ(m_log, expected);
}

TEST_F(WindowTest, PopupAndChildStylesTogetherMakeAnOwnedPopupInScreenCoordinates)
{
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 0, 100, 240, 100, nullptr, 0x00FF00);
    // The keyboards' magnifier: 0xC0000000 with the keyboard as parent.
    HWND hMagnifier = Make(L"magnifier", WS_POPUP | WS_CHILD, 0, 0, 48, 48, hTop, 0x0000FF);
    // Given both styles, the window named as parent becomes the owner.
    EXPECT_EQ(GetWindow(hMagnifier, GW_OWNER), hTop);
    MoveWindow(hMagnifier, 50, 120, 48, 48, TRUE);
    ShowWindow(hMagnifier, SW_SHOWNOACTIVATE);
    UiWaitIdle();
    RECT rc;
    GetWindowRect(hMagnifier, &rc);
    EXPECT_EQ(rc.left, 50);
    // The magnifier was moved to (50,120) in screen coordinates; relative to the owner, which sits
    // at y 100, it would be at y 220.
    EXPECT_EQ(rc.top, 120);  // screen coordinates, not the owner's
    EXPECT_EQ(UiCaptureScreen().At(52, 122), 0x0000FFu);
    EXPECT_NE(GetForegroundWindow(), hMagnifier);  // shown without activation
    // A region cut from the window lets what is under it show through.
    HRGN hRgn = CreateRectRgn(0, 0, 48, 48);
    HRGN hCorner = CreateRectRgn(0, 0, 10, 10);
    // The 48x48 region minus its 10x10 top-left corner.
    CombineRgn(hRgn, hRgn, hCorner, RGN_DIFF);
    DeleteObject(hCorner);
    SetWindowRgn(hMagnifier, hRgn, TRUE);
    UiWaitIdle();
    const UiImage screen = UiCaptureScreen();
    // Screen (52,122) is window point (2,2), inside the cut corner; (70,140) is window point
    // (20,20), inside the region.
    EXPECT_EQ(screen.At(52, 122), 0x00FF00u);  // the owner shows through the cut corner
    EXPECT_EQ(screen.At(70, 140), 0x0000FFu);
}

TEST_F(WindowTest, ScreenTurnsWideAwayFromTheDevicesPortraitAngle)
{
    const struct {
        const char* pszIni;
        DWORD dwOrientation;
        int cx;
    } cases[] = {
        {nullptr, 4, 240},                          // the default portrait angle is 270
        {nullptr, 0, 320},
        {nullptr, 2, 320},
        {"[BASE]\nScreenAngle=0\n", 0, 240},
        {"[BASE]\nScreenAngle=0\n", 2, 240},
        {"[BASE]\nScreenAngle=0\n", 1, 320},
    };
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    for (const auto& c : cases) {
        std::filesystem::create_directories(Host("Windows"));
        // The file is removed on every pass, so a case without ini text runs with no MainMenu.ini
        // at all.
        std::filesystem::remove(Host("Windows/MainMenu.ini"));
        if (c.pszIni) std::ofstream(Host("Windows/MainMenu.ini")) << c.pszIni;
        UiSetScreenOrientation(c.dwOrientation);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.cx) << (c.pszIni ? c.pszIni : "") << c.dwOrientation;
        // Width and height always add up to 560, so the screen is either 240x320 or 320x240.
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 560 - c.cx);
        EXPECT_EQ(UiCaptureScreen().cx, c.cx);
    }
    // Returning to portrait gives a width of 240 again, whatever orientation the last case set.
    UiSetScreenPortrait();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    (void)hTop;
}

TEST_F(WindowTest, DisablingTheFocusWindowTakesItsFocusAndRepaintsNothing)
{
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND hA = Make(L"a", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, hTop);
    HWND hB = Make(L"b", WS_CHILD | WS_VISIBLE, 40, 10, 20, 20, hTop);
    SetFocus(hA);
    Idle();
    m_log.clear();
    m_paints.clear();
    // Disabling a window that does not hold the focus logs only its WM_ENABLE.
    EnableWindow(hB, FALSE);  // not the focus: the focus stays
    EXPECT_EQ(GetFocus(), hA);
    EnableWindow(hA, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    // SetFocus on a disabled window fails and returns nullptr.
    EXPECT_EQ(SetFocus(hA), nullptr);  // nor can it take the focus back while disabled
    EnableWindow(hA, TRUE);
    EnableWindow(hB, TRUE);
    EnableWindow(hTop, FALSE);
    EnableWindow(hTop, TRUE);
    // Only the disable of the focused window adds a killfocus, and it goes to no window; the last
    // four calls each log one enable.
    const std::vector<std::string> expected = {"b enable 0",   "a killfocus to none", "a enable 0", "a enable 1",
                                               "b enable 1",   "top enable 0",        "top enable 1"};
    EXPECT_EQ(m_log, expected);
    // Only WM_ENABLE: a window drawn by its program is not repainted.
    Idle();
    EXPECT_EQ(m_paints, std::vector<std::string>{});
}

TEST_F(WindowTest, ButtonsDisabledAndEnabledAgainLeaveOneFocusAndRedrawThemselves)
{
    // A printer dialog greys its buttons while it prints, then gives them back.
    static const DLGITEMDATA ITEMS[] = {
        {IDOK, L"BUTTON", L"Print", 4, 4, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
        {IDCANCEL, L"BUTTON", L"Exit", 60, 4, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    };
    const DLGTEMPLATEDATA tmpl = {1, WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 30, L"Print", L"MS Shell Dlg", 8, ITEMS, 2};
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &tmpl, nullptr, PlainDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    HWND hPrint = GetDlgItem(hDlg, IDOK), hExit = GetDlgItem(hDlg, IDCANCEL);
    SetFocus(hPrint);
    Idle();
    // Counts pixels in the system's grey-text colour, which a disabled button's label is drawn in.
    auto grey = [](HWND hButton) {
        const UiImage shot = UiCaptureWindow(hButton);
        int n = 0;
        for (COLORREF cr : shot.px) n += cr == GetSysColor(COLOR_GRAYTEXT);
        return n;
    };
    const int nGreyBefore = grey(hPrint);
    EnableWindow(hPrint, FALSE);
    EnableWindow(hExit, FALSE);
    Idle();
    EXPECT_GT(grey(hPrint), nGreyBefore + 5);  // drawn disabled, by the button itself
    EnableWindow(hPrint, TRUE);
    EnableWindow(hExit, TRUE);
    SetFocus(hExit);
    Idle();
    // After both buttons are enabled again and Exit takes the focus, only Exit reports BST_FOCUS.
    EXPECT_EQ(SendMessageW(hPrint, BM_GETSTATE, 0, 0) & BST_FOCUS, 0);
    EXPECT_NE(SendMessageW(hExit, BM_GETSTATE, 0, 0) & BST_FOCUS, 0);
    // Re-enabled, Print is drawn as it was before it was disabled.
    EXPECT_EQ(grey(hPrint), nGreyBefore);
    DestroyWindow(hDlg);
}

TEST_F(WindowTest, UpdateWindowPaintsTheWindowAndItsWaitingChildrenBeforeReturning)
{
    HWND hTop = Make(L"top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0x0000FF);
    HWND hChild = Make(L"child", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, hTop, 0x00FF00);
    HWND hGrandChild = Make(L"grandchild", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, hChild, 0xFF0000);
    Make(L"hidden", WS_CHILD, 60, 10, 20, 20, hTop, 0xFFFFFF);
    Make(L"painted", WS_CHILD | WS_VISIBLE, 60, 60, 20, 20, hTop, 0x00FFFF);
    // Only some wait for a paint: the top window and, through it, its children;
    // then only the grandchild.
    for (const auto& c : {std::make_pair(hTop, std::vector<std::string>{"top", "child", "grandchild", "painted"}),
                          std::make_pair(hGrandChild, std::vector<std::string>{"grandchild"})}) {
        // Idle first, so only the invalidation below leaves anything waiting for a paint.
        Idle();
        InvalidateRect(c.first, nullptr, TRUE);
        m_paints.clear();
        // The paint happens within the call, without the message loop: a
        // program busy on its own thread afterwards still shows the window.
        ASSERT_TRUE(UpdateWindow(hTop));
        // The hidden child is never painted, and the tree is painted parent first.
        EXPECT_EQ(m_paints, c.second);
        m_paints.clear();
        // Nothing is invalid any more, so a second call paints nothing and still returns TRUE.
        ASSERT_TRUE(UpdateWindow(hTop));
        EXPECT_EQ(m_paints, std::vector<std::string>{});
    }
    const UiImage screen = UiCaptureScreen();
    EXPECT_EQ(screen.At(2, 2), 0x0000FFu);
    // The child starts at screen (10,10) and the grandchild at (15,15) to (25,25), so (12,12)
    // shows the child and (17,17) the grandchild.
    EXPECT_EQ(screen.At(12, 12), 0x00FF00u);
    EXPECT_EQ(screen.At(17, 17), 0xFF0000u);
    // A null handle makes UpdateWindow return FALSE.
    EXPECT_FALSE(UpdateWindow(nullptr));
}
