// The battery monitor's worker: one BatteryCheck every three seconds with
// the DevCtl power calls.
#include <memory>

#include "AlarmDlg.h"
#include "BatteryCheck.h"
#include "Monitor.h"
#include "Monitors.h"
#include "UtilBase.h"
#include "core/Clock.h"

namespace {
constexpr DWORD BATTERY_PERIOD_MS = 3000;

const BatteryCalls s_calls = {PW_GetPowerVoltage,      PW_IsBatteryCharging, PW_GetModulePowerState,
                              PW_NeedCloseModulePower, PW_OpenWirelessPower, GPRS_HangupEntryConnection};

// The two dialog objects live from the monitor's start to its stop; each
// opening runs one of them modally on a thread of its own.
class CAlarmDialogs final : public IAlarmDialogs
{
public:
    bool Create()
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        m_pSmall = std::make_unique<CPowerAlarmDlg>();
        m_pLarge = std::make_unique<CDisableUseDlg>();
        return true;
    }
    bool HasWindow(bool bLarge) override
    {
        CBatteryAlarmDlg* pDialog = Dialog(bLarge);
        return pDialog && ::IsWindow(pDialog->m_hWnd);
    }
    void Close(bool bLarge) override
    {
        if (HasWindow(bLarge)) ::SendMessage(Dialog(bLarge)->m_hWnd, WM_CLOSE, 0, 0);
    }
    void SetAlarmInfo(bool bLarge, int nLevel, const std::wstring& text) override
    {
        if (CBatteryAlarmDlg* pDialog = Dialog(bLarge)) pDialog->SetAlarmInfo(nLevel, text);
    }
    void Show(bool bLarge) override
    {
        if (!Dialog(bLarge)) return;
        WaitThread(bLarge);  // the last run has no window: its thread is ending
        m_hThread[bLarge] = CreateThread(nullptr, 0, AlarmUIShow_Thread, Dialog(bLarge), 0, nullptr);
    }
    // Closes both and frees them once their threads have left the modal loop.
    void Destroy()
    {
        for (bool bLarge : {false, true}) {
            Close(bLarge);
            WaitThread(bLarge);
        }
        m_pSmall.reset();
        m_pLarge.reset();
    }

private:
    CBatteryAlarmDlg* Dialog(bool bLarge) const
    {
        return bLarge ? static_cast<CBatteryAlarmDlg*>(m_pLarge.get()) : m_pSmall.get();
    }
    void WaitThread(bool bLarge)
    {
        if (!m_hThread[bLarge]) return;
        WaitForSingleObject(m_hThread[bLarge], INFINITE);
        CloseHandle(m_hThread[bLarge]);
        m_hThread[bLarge] = nullptr;
    }
    static DWORD AlarmUIShow_Thread(void* pDialog)
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        static_cast<CBatteryAlarmDlg*>(pDialog)->DoModal();
        return 0;
    }

    std::unique_ptr<CPowerAlarmDlg> m_pSmall;
    std::unique_ptr<CDisableUseDlg> m_pLarge;
    HANDLE m_hThread[2] = {};
};

CMonitor s_monitor;
CAlarmDialogs s_dialogs;
// The three times start at the tick count of the library's load.
BatteryMonitorState s_state = MakeBatteryMonitorState(GetTickCount());

DWORD BatteryMgt_Thread(void*)
{
    for (;;) {
        WaitForSingleObject(s_monitor.ThreadEvent(), BATTERY_PERIOD_MS);
        if (IsServiceQuitting()) break;
        BatteryCheck(s_state, s_calls, s_dialogs, GetTickCount());
    }
    s_monitor.SignalQuit();
    return 0;
}
}

void batteryInit()
{
    s_dialogs.Create();
    if (!s_monitor.CreateEvents(L"BatteryMgtThreadEvent", L"BatteryMgtThreadQuitEvent") ||
        !s_monitor.StartThread(BatteryMgt_Thread, nullptr))
        s_dialogs.Destroy();
}

void batteryStop() { s_monitor.Stop(); }

// The worker ends first, so no alarm opens any more; then the dialogs are
// closed and freed once their threads have left their modal loops.
void batteryWaitExit()
{
    s_monitor.WaitExit();
    s_dialogs.Destroy();
}
