// The USB cable monitor's worker: follows the platform's cable events,
// keeps the plugged flag the shutdown dialog reads, and acts on the first
// quiet 800 ms after an event so that a quick plug-and-pull shows nothing.
#include <atomic>
#include <memory>

#include "DevCtl.h"
#include "Monitor.h"
#include "Monitors.h"
#include "UDiskMsgDlg.h"
#include "UtilBase.h"
#include "core/IniFile.h"
#include "sound/Sound.h"

namespace {
constexpr DWORD USB_QUIET_MS = 800;

CMonitor s_monitor;
HANDLE s_hOpenEvent = nullptr;
HANDLE s_hCloseEvent = nullptr;
std::atomic<int> s_bPlugged{0};
bool s_bEnabled = true;
bool s_bPending = false;
const UsbModeCalls s_modeCalls = {USB_IsInActiveSyncMode, USB_IsInLANMode};
std::unique_ptr<CUDiskMsgDlg> s_pDialog;
HANDLE s_hDialogThread = nullptr;

bool HasDialogWindow() { return s_pDialog && ::IsWindow(s_pDialog->m_hWnd); }

void PlaySystemQuestion() { PlaySound(L"SystemQuestion", nullptr, SND_ALIAS | SND_ASYNC); }

DWORD UDiskUIShow_Thread(void*)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    s_pDialog->DoModal();
    return 0;
}

void WaitDialogThread()
{
    if (!s_hDialogThread) return;
    WaitForSingleObject(s_hDialogThread, INFINITE);
    CloseHandle(s_hDialogThread);
    s_hDialogThread = nullptr;
}

void ClosePlatformEvents()
{
    if (s_hOpenEvent) CloseHandle(s_hOpenEvent);
    if (s_hCloseEvent) CloseHandle(s_hCloseEvent);
    s_hOpenEvent = nullptr;
    s_hCloseEvent = nullptr;
}

void ActOnQuiet()
{
    s_bPending = false;
    RetailMsg(L"usbDiskMgt...............WAIT_TIMEOUT");
    if (s_bPlugged && !HasDialogWindow()) {
        PlaySystemQuestion();
        WaitDialogThread();  // a run that closed itself has left its loop
        s_hDialogThread = CreateThread(nullptr, 0, UDiskUIShow_Thread, nullptr, 0, nullptr);
    } else if (!s_bPlugged && HasDialogWindow()) {
        PlaySystemQuestion();
        ::SendMessage(s_pDialog->m_hWnd, WM_CLOSE, 0, 0);
    }
}

DWORD UsbDisk_Thread(void*)
{
    const HANDLE handles[3] = {s_monitor.ThreadEvent(), s_hOpenEvent, s_hCloseEvent};
    for (;;) {
        const DWORD dwWait = WaitForMultipleObjects(3, handles, FALSE, USB_QUIET_MS);
        if (IsServiceQuitting()) break;
        if (dwWait == WAIT_OBJECT_0) {
            RetailMsg(L"usbDiskMgt...............UDiskEvent");
        } else if (dwWait == WAIT_OBJECT_0 + 1) {
            RetailMsg(L"usbDiskMgt...............OpenPCOTGEvent");
            s_bPlugged = 1;
            if (s_bEnabled) s_bPending = true;
        } else if (dwWait == WAIT_OBJECT_0 + 2) {
            RetailMsg(L"usbDiskMgt...............ClosePCOTGEvent");
            s_bPlugged = 0;
            if (s_bEnabled) s_bPending = true;
        } else if (dwWait == WAIT_TIMEOUT && s_bPending) {
            ActOnQuiet();
        }
    }
    s_monitor.SignalQuit();
    RetailMsg(L"UsbDisk_Thread...............Quit");
    return 0;
}
}

bool IsUsbCablePlugged() { return s_bPlugged != 0; }

void usbDiskInit()
{
    s_bPlugged = 0;
    s_bEnabled = true;
    CIniFile ini(L"/Windows/MainMenu.ini");
    if (!ini.IsLoaded() || !ini.GetBool(L"BASE", L"USBLock", true)) {
        RetailMsg(L"usbDiskMgt...............Disabled");
        s_bEnabled = false;
    }
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        s_pDialog = std::make_unique<CUDiskMsgDlg>(s_modeCalls);
    }
    if (!s_monitor.CreateEvents(L"usbDiskMgtThreadEvent", L"usbDiskMgtThreadQuitEvent")) {
        s_pDialog.reset();
        return;
    }
    s_hOpenEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"OPENPCOTGEVENT");
    s_hCloseEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, L"CLOSEPCOTGEVENT");
    if (s_hOpenEvent == nullptr || s_hCloseEvent == nullptr) {
        ClosePlatformEvents();
        s_monitor.Discard();
        s_pDialog.reset();
        return;
    }
    if (!s_monitor.StartThread(UsbDisk_Thread, nullptr)) {
        ClosePlatformEvents();
        s_pDialog.reset();
    }
}

void udiskStop() { s_monitor.Stop(); }

// The worker ends first, so nothing opens the dialog any more; then the
// dialog is closed and freed once its thread has left the modal loop.
void udiskWaitExit()
{
    s_monitor.WaitExit();
    // The worker waits on the platform events until it has ended.
    ClosePlatformEvents();
    if (HasDialogWindow()) ::SendMessage(s_pDialog->m_hWnd, WM_CLOSE, 0, 0);
    WaitDialogThread();
    s_pDialog.reset();
}
