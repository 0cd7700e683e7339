// The power-key monitor's worker: waits for the platform's power-key event
// and runs CShutdownDlg on a thread of its own. Presses less than 1.5 s
// apart, and a press within 1.5 s of the start, are bounces of the key.
#include <memory>

#include "DevCtl.h"
#include "Monitor.h"
#include "Monitors.h"
#include "ShutdownDlg.h"
#include "ShutdownSequence.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
void SleepOnClock(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }

const ShutdownCalls s_calls = {GPRS_GetConnMgtState,  GPRS_StopConnMgtSvc,        PW_GetWirelessPowerState,
                               GPRS_IsEntryConnected, GPRS_HangupEntryConnection, PW_OpenWirelessPower,
                               SleepOnClock,          SwitchTerminalOff};

CMonitor s_monitor;
HANDLE s_hShutdownEvent = nullptr;
std::unique_ptr<CShutdownDlg> g_pShutdwonDlg;
HANDLE s_hDialogThread = nullptr;

bool HasDialogWindow() { return g_pShutdwonDlg && ::IsWindow(g_pShutdwonDlg->m_hWnd); }

DWORD ShutdownUIShow_Thread(void*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    g_pShutdwonDlg->DoModal();
    return 0;
}

void ShowDialog()
{
    // The previous run of the dialog has ended (it has no window): its thread
    // is done and its handle can go.
    if (s_hDialogThread) {
        WaitForSingleObject(s_hDialogThread, INFINITE);
        CloseHandle(s_hDialogThread);
    }
    s_hDialogThread = CreateThread(nullptr, 0, ShutdownUIShow_Thread, nullptr, 0, nullptr);
}

void CloseDialog()
{
    if (HasDialogWindow()) {
        RetailMsg(L"Shutdwon_Thread.........g_pShutdwonDlg WM_CLOSE");
        ::SendMessage(g_pShutdwonDlg->m_hWnd, WM_CLOSE, 0, 0);
    }
    // The object goes only once its modal loop has been left.
    if (s_hDialogThread) {
        WaitForSingleObject(s_hDialogThread, INFINITE);
        CloseHandle(s_hDialogThread);
        s_hDialogThread = nullptr;
    }
    g_pShutdwonDlg.reset();
}

DWORD Shutdwon_Thread(void*)
{
    RetailMsg(L"Shutdwon_Thread...............Started");
    DWORD dwLastPress = GetTickCount();
    const HANDLE handles[2] = {s_monitor.ThreadEvent(), s_hShutdownEvent};
    for (;;) {
        const DWORD dwWait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0) {
            RetailMsg(L"Shutdwon_Thread...............ShutEvent");
        } else if (dwWait == WAIT_OBJECT_0 + 1) {
            RetailMsg(L"Shutdwon_Thread...............ShutKeyEvent");
            const DWORD dwNow = GetTickCount();
            if (IsNewKeyPress(dwLastPress, dwNow)) {
                dwLastPress = dwNow;
                if (!HasDialogWindow()) ShowDialog();
            }
        }
        if (IsServiceQuitting()) break;
    }
    CloseDialog();
    RetailMsg(L"Shutdwon_Thread...............Quit");
    s_monitor.SignalQuit();
    return 0;
}

bool IsCablePlugged() { return IsUsbCablePlugged(); }
}

void shutdownInit()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    g_pShutdwonDlg = std::make_unique<CShutdownDlg>(s_calls, IsCablePlugged);
    if (!s_monitor.CreateEvents(L"ShutdownMgtThreadEvent", L"ShutdownMgtThreadQuitEvent")) {
        g_pShutdwonDlg.reset();
        return;
    }
    s_hShutdownEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"ShutdownNotifyEvent");
    if (s_hShutdownEvent == nullptr) {
        s_monitor.Discard();
        g_pShutdwonDlg.reset();
        return;
    }
    ResetEvent(s_hShutdownEvent);
    if (!s_monitor.StartThread(Shutdwon_Thread, nullptr)) {
        CloseHandle(s_hShutdownEvent);
        s_hShutdownEvent = nullptr;
        g_pShutdwonDlg.reset();
    }
}

// The platform event's handle is closed only once the worker has ended, so
// no pause is needed here for the worker to leave its wait.
void shutdownStop() { s_monitor.Stop(); }

void shutdownWaitExit()
{
    s_monitor.WaitExit();
    if (s_hShutdownEvent) CloseHandle(s_hShutdownEvent);
    s_hShutdownEvent = nullptr;
}
