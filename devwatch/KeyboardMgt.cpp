// The keyboard-lock monitor's start and stop, and the lock signs' release.
#include "KeyboardMgt.h"

#include <atomic>
#include <memory>

#include "KeyLockResources.h"
#include "Monitor.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
constexpr DWORD SIGN_CLOSE_PAUSE_MS = 200;

// The indicator's thread takes no key input of its own: it reads the lock
// keys' toggles, which the terminal keeps once for every process, so a lock
// pressed in any program or on the terminal shows here.
const KeyStateCalls s_calls = {GetKeyState, IsServiceQuitting};

CMonitor s_monitor;
std::unique_ptr<CKeyStateDlg> s_pKeyStateDlg;
bool s_bShown = false;
std::atomic<HWND> s_hKeyStateDlg{nullptr};
std::atomic<bool> s_bStopRequested{false};

// The indicator is modeless: it hides itself while no lock key is on, which
// a modal loop would not let it do.
DWORD KeyboardMgt_Thread(void*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (s_pKeyStateDlg->Create(IDD_KEY_STATE)) {
        s_hKeyStateDlg = s_pKeyStateDlg->m_hWnd;
        // A stop that came before the window existed found nothing to close.
        if (s_bStopRequested) s_pKeyStateDlg->DestroyWindow();
        MSG msg;
        while (::IsWindow(s_hKeyStateDlg) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
            if (s_pKeyStateDlg->PreTranslateMessage(&msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    s_monitor.SignalQuit();
    return 0;
}
}

CKeyLockSign g_keyLockSign[2];
CBitmap g_bmpKeyLockSign[2];

void keyboardInit()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    RetailMsg(L"KeyboardMgt...keyboardInit..............");
    s_pKeyStateDlg = std::make_unique<CKeyStateDlg>(s_calls);
    if (!s_monitor.CreateEvents(L"KeyboardMgtEvent", L"KeyboardMgtQuitEvent")) {
        RetailMsg(L"KeyboardMgt...keyboardInit...CreateEvent...Failed");
        s_pKeyStateDlg.reset();
        return;
    }
    RetailMsg(L"KeyboardMgt...keyboardInit..............OK");
}

bool keyboardShow()
{
    if (!s_pKeyStateDlg || !s_monitor.IsStarted() || s_bShown) return false;
    s_bStopRequested = false;
    s_bShown = s_monitor.StartThread(KeyboardMgt_Thread, nullptr);
    return s_bShown;
}

void keyboardStop()
{
    s_monitor.Stop();
    s_bStopRequested = true;
    if (HWND hDlg = s_hKeyStateDlg; hDlg && ::IsWindow(hDlg)) ::PostMessage(hDlg, WM_CLOSE, 0, 0);
}

void keyboardWaitExit()
{
    // Nothing signals the quit event of an indicator that never ran: waiting
    // for it would keep the service from ever stopping.
    if (s_bShown) s_monitor.WaitExit();
    else s_monitor.Discard();
    s_bShown = false;
    s_hKeyStateDlg = nullptr;
    s_pKeyStateDlg.reset();
}

void FreeLockSignWindow()
{
    for (CKeyLockSign& sign : g_keyLockSign) {
        if (!::IsWindow(sign.m_hWnd)) continue;
        sign.SendMessage(WM_CLOSE);
        Sleep(SIGN_CLOSE_PAUSE_MS);
    }
    for (CBitmap& bitmap : g_bmpKeyLockSign) bitmap.DeleteObject();
}
