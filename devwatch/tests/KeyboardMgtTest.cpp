// The keyboard-lock monitor on the headless screen: the indicator over a
// stand-in of the key state, its start and stop, and the lock signs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "KeyLockResources.h"
#include "KeyboardMgt.h"
#include "Monitor.h"
#include "core/Clock.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"
#include "core/testing/RetailLog.h"
#include "core/testing/WaitUntil.h"
#include "devices/Terminal.h"
#include "ui/testing/UiFixture.h"

namespace {
// Virtual-key codes the fake key state answers for. Any other key reads as 0.
constexpr int VK_CAPS_LOCK = 20;
constexpr int VK_NUM_LOCK = 144;
// In GetKeyState's result, the low bit marks a lock key as toggled on. The high bit, set in
// HELD_AND_TOGGLED, marks the key as held down.
constexpr SHORT TOGGLED = 0x0001;
constexpr SHORT HELD_AND_TOGGLED = SHORT(0x8001);

// Written by the test thread and read on the dialog's UI thread, hence atomic. SetUp resets them
// because they outlive each test.
std::atomic<SHORT> s_nCaps{0};
std::atomic<SHORT> s_nNum{0};
std::atomic<bool> s_bQuitting{false};
SHORT FakeKeyState(int nVirtKey) { return nVirtKey == VK_CAPS_LOCK ? s_nCaps.load() : nVirtKey == VK_NUM_LOCK ? s_nNum.load() : 0; }
bool FakeQuitting() { return s_bQuitting; }
// Handed to CKeyStateDlg so the dialog reads these values instead of the real key state and quit
// flag.
const KeyStateCalls FAKE_KEY_STATE_CALLS = {FakeKeyState, FakeQuitting};

class KeyStateDlgTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_nCaps = 0;
        s_nNum = 0;
        s_bQuitting = false;
    }
    // Runs the indicator modeless on a UI thread until it is destroyed.
    void Run()
    {
        RunOnUiThread([this] {
            // If creation fails, m_hDlg stays null and Run's wait fails the test.
            if (!m_dialog.Create(IDD_KEY_STATE)) return;
            m_hDlg = m_dialog.m_hWnd;
            MSG msg;
            // Pumps until the dialog window is gone, so destroying the dialog ends the UI thread.
            while (::IsWindow(m_hDlg) && GetMessage(&msg, nullptr, 0, 0) > 0) {
                // The dialog sees each message first, and a message it handles is not dispatched.
                if (m_dialog.PreTranslateMessage(&msg)) continue;
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        });
        // The handle is written on the UI thread, so the test thread polls it through the atomic.
        ASSERT_TRUE(WaitUntil([this] { return m_hDlg.load() != nullptr; }));
        Idle();
    }
    void TearDown() override
    {
        // Closes a dialog the test left open, so Finish can join the UI thread.
        if (::IsWindow(m_hDlg)) PostMessageW(m_hDlg, WM_CLOSE, 0, 0);
        Finish();
        UiTest::TearDown();
    }
    bool Shown(UINT nId) const { return IsWindowVisible(GetDlgItem(m_hDlg, int(nId))) != FALSE; }
    bool Visible() const { return IsWindowVisible(m_hDlg) != FALSE; }

    CKeyStateDlg m_dialog{FAKE_KEY_STATE_CALLS};
    std::atomic<HWND> m_hDlg{nullptr};
};
}

TEST_F(KeyStateDlgTest, ShowsOnlyWhileALockKeyIsOn)
{
    Run();
    EXPECT_FALSE(Visible());
    s_nCaps = TOGGLED;
    // The dialog looks at the keys every 3000 ms, so at 2999 ms the change is not yet seen.
    Advance(2999);
    EXPECT_FALSE(Visible());
    Advance(1);
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(Shown(IDC_CAPS_LOCK_PICTURE));
    EXPECT_FALSE(Shown(IDC_NUM_LOCK_PICTURE));
    EXPECT_NE(GetForegroundWindow(), m_hDlg.load()) << "it takes no focus";

    s_nCaps = 0;
    Advance(3000);
    EXPECT_FALSE(Visible());
    // The dialog's own record of the caps picture follows what the window shows.
    EXPECT_FALSE(m_dialog.IsCapsShown());
}

TEST_F(KeyStateDlgTest, BothLocksShowBothPicturesAndAHeldKeyCounts)
{
    Run();
    s_nCaps = HELD_AND_TOGGLED;
    s_nNum = TOGGLED;
    // A key held down while toggled still counts as on.
    Advance(3000);
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(Shown(IDC_CAPS_LOCK_PICTURE));
    EXPECT_TRUE(Shown(IDC_NUM_LOCK_PICTURE));

    s_nCaps = SHORT(0x8000);  // held down but toggled off
    Advance(3000);
    EXPECT_FALSE(Shown(IDC_CAPS_LOCK_PICTURE));
    // Num lock keeps the dialog shown even though the caps picture hides.
    EXPECT_TRUE(Visible());
}

TEST_F(KeyStateDlgTest, CheckTimerLooksSoonerAndTheQuitFlagCloses)
{
    Run();
    s_nNum = TOGGLED;
    // After SetCheckTimer, the next look comes within 500 ms instead of 3000.
    m_dialog.SetCheckTimer();
    Advance(500);
    EXPECT_TRUE(Shown(IDC_NUM_LOCK_PICTURE));
    EXPECT_TRUE(Visible());

    s_bQuitting = true;
    Advance(500);
    // Finish returns true only once the UI thread has ended, which the pump loop allows only after
    // the window is gone.
    EXPECT_TRUE(Finish());
    EXPECT_FALSE(IsWindow(m_hDlg));
    const std::string log = RetailLog();
    // Both log lines show the close went through the dialog's own message filter and destroy
    // handler.
    EXPECT_NE(log.find("CKeyStateDlg::PreTranslateMessage........."), std::string::npos);
    EXPECT_NE(log.find("CKeyStateDlg::OnDestroy.........."), std::string::npos);
}

namespace {
using KeyboardMgtTest = UiTest;
}

TEST_F(KeyboardMgtTest, StartAndStopWithAndWithoutTheIndicator)
{
    // Never shown: stopping does not wait for a thread that never was.
    keyboardInit();
    EXPECT_NE(RetailLog().find("KeyboardMgt...keyboardInit..............OK"), std::string::npos);
    keyboardStop();
    // keyboardWaitExit must return even though no indicator thread was started.
    keyboardWaitExit();

    keyboardInit();
    ASSERT_TRUE(keyboardShow());
    EXPECT_FALSE(keyboardShow()) << "one indicator at a time";
    HWND hDlg = nullptr;
    // The indicator is found by its window title "KeyState" among all top-level windows. The
    // 16-character buffer is enough for that title.
    ASSERT_TRUE(WaitUntil([&hDlg] {
        for (HWND h : UiTopLevelWindows()) {
            WCHAR sz[16] = {};
            GetWindowTextW(h, sz, 16);
            if (std::wstring(sz) == L"KeyState") hDlg = h;
        }
        return hDlg != nullptr;
    }));
    Idle();
    EXPECT_FALSE(IsWindowVisible(hDlg)) << "no lock key is on";
    keyboardStop();
    keyboardWaitExit();
    // Stopping has destroyed the indicator window by the time keyboardWaitExit returns.
    EXPECT_FALSE(IsWindow(hDlg));
}

TEST_F(KeyboardMgtTest, TheIndicatorFollowsLockKeysPressedOnTheTerminal)
{
    keyboardInit();
    ASSERT_TRUE(keyboardShow());
    HWND hDlg = nullptr;
    ASSERT_TRUE(WaitUntil([&hDlg] {
        for (HWND h : UiTopLevelWindows()) {
            WCHAR sz[16] = {};
            GetWindowTextW(h, sz, 16);
            if (std::wstring(sz) == L"KeyState") hDlg = h;
        }
        return hDlg != nullptr;
    }));
    Idle();
    auto shown = [hDlg](UINT nId) { return IsWindowVisible(GetDlgItem(hDlg, int(nId))) != FALSE; };
    // Pressed in another process (the terminal's own), the toggle reaches
    // the indicator's thread, which took no key input.
    ASSERT_EQ(TerminalCommand("key capslock down"), "key capslock down on\n");
    TerminalCommand("key capslock up");
    // The terminal's key-down toggled caps lock on, and this thread's GetKeyState sees it.
    EXPECT_EQ(GetKeyState(VK_CAPS_LOCK), TOGGLED);
    Advance(3000);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(hDlg) != FALSE; }));
    EXPECT_TRUE(shown(IDC_CAPS_LOCK_PICTURE));
    EXPECT_FALSE(shown(IDC_NUM_LOCK_PICTURE));

    // A key pressed in this process counts the same.
    keybd_event(VK_NUM_LOCK, 0, 0, 0);
    keybd_event(VK_NUM_LOCK, 0, KEYEVENTF_KEYUP, 0);
    // A second caps lock press toggles it back off, leaving only num lock on.
    TerminalCommand("key capslock down");
    TerminalCommand("key capslock up");
    Advance(3000);
    EXPECT_TRUE(WaitUntil([&] { return !shown(IDC_CAPS_LOCK_PICTURE) && shown(IDC_NUM_LOCK_PICTURE); }));
    EXPECT_TRUE(IsWindowVisible(hDlg));

    // A single key-down toggles num lock off, so no lock is on.
    TerminalCommand("key numlock down");
    Advance(3000);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(hDlg) == FALSE; })) << "no lock on: it hides";
    keyboardStop();
    keyboardWaitExit();
}

TEST_F(KeyboardMgtTest, EventsThatCannotBeMadeLeaveItStopped)
{
    // Another kind of object holds the name.
    HANDLE hMutex = CreateMutex(nullptr, FALSE, L"KeyboardMgtEvent");
    ASSERT_NE(hMutex, nullptr);
    keyboardInit();
    // With the name held by a mutex, the event cannot be created. The failure is logged and the
    // indicator then refuses to show.
    EXPECT_NE(RetailLog().find("KeyboardMgt...keyboardInit...CreateEvent...Failed"), std::string::npos);
    EXPECT_FALSE(keyboardShow());
    keyboardStop();
    keyboardWaitExit();
    // Closed only after stopping, so the name stays taken for the whole test.
    CloseHandle(hMutex);
}

TEST_F(KeyboardMgtTest, LockSignsTakeTheirBitmapsShapeAndGoTogether)
{
    RegisterKeyLockResources();
    std::atomic<int> nCreated{-1};
    std::atomic<DWORD> dwUiThread{0};
    HWND hSigns[2] = {};
    RunOnUiThread([&] {
        dwUiThread = GetCurrentThreadId();
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        CKeyLockSign unused;
        const RECT rc{10, 20, 60, 70};
        // A sign created with no bitmap is refused, so n gets 1 only if that creation wrongly
        // succeeded.
        int n = unused.Create(nullptr, &rc, 1, nullptr, KEY_LOCK_TRANSPARENT) ? 1 : 0;  // no bitmap: refused
        const UINT ids[2] = {IDB_CAPS_LOCK, IDB_NUM_LOCK};
        for (int i = 0; i < 2; ++i) {
            g_bmpKeyLockSign[i].LoadBitmap(ids[i]);
            // Each created sign adds 2, so a total of 4 means both signs were created and the
            // bitmap-less one was refused.
            n += g_keyLockSign[i].Create(nullptr, &rc, 2 + i, &g_bmpKeyLockSign[i], KEY_LOCK_TRANSPARENT) ? 2 : 0;
            hSigns[i] = g_keyLockSign[i].m_hWnd;
        }
        nCreated = n;
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    });
    ASSERT_TRUE(WaitUntil([&nCreated] { return nCreated >= 0; }));
    Idle();
    EXPECT_EQ(nCreated, 4);

    RECT rcSign{};
    GetWindowRect(hSigns[0], &rcSign);
    // The sign is 19 by 18 rather than the 50 by 50 rectangle passed to Create.
    EXPECT_EQ(rcSign.right - rcSign.left, 19);
    EXPECT_EQ(rcSign.bottom - rcSign.top, 18);
    // The signs are created hidden.
    EXPECT_FALSE(IsWindowVisible(hSigns[0]));
    HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(hSigns[0], hRegion);
    EXPECT_FALSE(PtInRegion(hRegion, 0, 0)) << "a see-through corner is cut out";
    // The middle of the sign stays inside its region.
    EXPECT_TRUE(PtInRegion(hRegion, 9, 9));
    DeleteObject(hRegion);
    // The log still records the rectangle that was asked for.
    EXPECT_NE(RetailLog().find("CKeyLockSign::OnCreate 10,20,60,70"), std::string::npos);

    std::atomic<bool> bFreed{false};
    // FreeLockSignWindow runs on its own thread while this one advances the terminal's clock 50 ms
    // for every 2 ms, so any wait it makes on that clock can finish.
    std::thread freeing([&] {
        FreeLockSignWindow();
        bFreed = true;
    });
    while (!bFreed) {
        TerminalClock::Advance(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    freeing.join();
    EXPECT_FALSE(IsWindow(hSigns[0]));
    EXPECT_FALSE(IsWindow(hSigns[1]));
    // Freeing the signs also releases their bitmap.
    EXPECT_EQ(g_bmpKeyLockSign[0].m_hObject, nullptr);
    // The UI thread's pump loop ends only on WM_QUIT, so it is posted to that thread before Finish
    // joins it.
    PostThreadMessageW(dwUiThread, WM_QUIT, 0, 0);
    EXPECT_TRUE(Finish());
}
