// The power-key monitor's worker: waits for the platform's power-key event
// and asks whether to switch off. Presses less than 1.5 s apart, and a press
// within 1.5 s of the start, are bounces of the key and are ignored.
#include "Monitor.h"
#include "ShutdownSequence.h"
#include "Monitors.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
CMonitor s_monitor;
HANDLE s_hShutdownEvent = nullptr;
// FIXME: CShutdownDlg (the question, the USB-cable check every 500 ms, and
// RunCloseSequence on its OK) is not built yet; an accepted press is logged
// and no dialog opens.
bool s_bDialogShown = false;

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
                if (!s_bDialogShown) RetailMsg(L"Shutdwon_Thread...............ShowDialog");
            }
        }
        if (IsServiceQuitting()) break;
    }
    RetailMsg(L"Shutdwon_Thread...............Quit");
    s_monitor.SignalQuit();
    return 0;
}
}

void shutdownInit()
{
    if (!s_monitor.CreateEvents(L"ShutdownMgtThreadEvent", L"ShutdownMgtThreadQuitEvent")) return;
    s_hShutdownEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"ShutdownNotifyEvent");
    if (s_hShutdownEvent == nullptr) {
        s_monitor.Discard();
        return;
    }
    ResetEvent(s_hShutdownEvent);
    if (!s_monitor.StartThread(Shutdwon_Thread, nullptr)) {
        CloseHandle(s_hShutdownEvent);
        s_hShutdownEvent = nullptr;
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
