// The module power and battery test.
#include "PowerDlg.h"

#include "PowerWorkers.h"
#include "Resources.h"
#include "UtilBase.h"
#include "core/Sync.h"

namespace {
// Two timer ids: the periodic status reading, and the end of a module switch, which OnTimer kills
// on its first tick.
constexpr UINT_PTR TIMER_STATUS = 100;
constexpr UINT_PTR TIMER_SWITCHED = 101;
constexpr UINT STATUS_PERIOD_MS = 2000;
constexpr UINT GPS_SETTLE_MS = 500;
constexpr UINT GPRS_ON_WAIT_MS = 200;

constexpr int MODULE_GPS = 1;
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_WIFI = 3;
constexpr int MODULE_BLUETOOTH = 4;

// Each slow switch gives the progress window a length that, times this step, equals its timer
// wait: 8 x 500 = 4000 ms, 16 x 500 = 8000 and 30 x 500 = 15000.
constexpr int PROGRESS_STEP_MS = 500;
constexpr COLORREF PROGRESS_BACK = 0x3C3C3C;
constexpr COLORREF PROGRESS_BAR = 0xBEBEDC;
// The backup battery reports itself in use through this full-life value.
constexpr DWORD BACKUP_IN_USE_FULL_LIFE = 100;

const wchar_t* const GPRS_ENTRY = L"My connection";

// The percent sign goes in through %c so the format string holds no literal percent; for example
// 3700, 85 and 3600 give "3700mv,85%,3600seconds".
CString BatteryText(DWORD dwMillivolts, BYTE nPercent, DWORD dwLifeSeconds)
{
    CString text;
    text.Format(L"%dmv,%d%c,%dseconds", int(dwMillivolts), int(nPercent), L'%', int(dwLifeSeconds));
    return text;
}
}

BEGIN_MESSAGE_MAP(CPowerDlg, CDialog)
    ON_BN_CLICKED(IDC_CHECK_GPS, &CPowerDlg::OnGps)
    ON_BN_CLICKED(IDC_CHECK_BLUETOOTH, &CPowerDlg::OnBluetooth)
    ON_BN_CLICKED(IDC_CHECK_WIFI, &CPowerDlg::OnWifi)
    ON_BN_CLICKED(IDC_CHECK_GPRS, &CPowerDlg::OnGprs)
    ON_BN_CLICKED(IDC_USE_MAIN_BATTERY, &CPowerDlg::OnUseMainBattery)
    ON_BN_CLICKED(IDC_USE_BACKUP_BATTERY, &CPowerDlg::OnUseBackupBattery)
    ON_BN_CLICKED(IDC_TEST_OK, &CPowerDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CPowerDlg::OnExit)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPowerDlg::CPowerDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_POWER, pParent), m_calls(calls) {}

BOOL CPowerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RefreshChecks();
    SetTimer(TIMER_STATUS, STATUS_PERIOD_MS, nullptr);
    return TRUE;
}

// When the state cannot be read, the boxes keep whatever the user's click left in them.
void CPowerDlg::RefreshChecks()
{
    if (!m_calls.GetModulePowerState(&m_state)) return;
    CheckDlgButton(IDC_CHECK_GPS, m_state.gps ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHECK_BLUETOOTH, m_state.bluetooth ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHECK_WIFI, m_state.wifi ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHECK_GPRS, m_state.gprs ? BST_CHECKED : BST_UNCHECKED);
}

// Unchecks the box the user has just ticked, because the module was not switched on.
void CPowerDlg::RefuseLowVoltage(UINT nCheckId)
{
    CheckDlgButton(int(nCheckId), BST_UNCHECKED);
    ::MessageBoxW(m_hWnd, L"Low voltage,cannot open", L"HwProbe", MB_OK);
}

// Disables the dialog until TIMER_SWITCHED fires; when no progress window could be made, only its
// display is skipped.
void CPowerDlg::StartSlowSwitch(int nLength, LPTHREAD_START_ROUTINE pfnWorker, UINT nWaitMs)
{
    m_hProgress = CreateProgressDlg(0, nLength, 0, m_hWnd, 1, 1, PROGRESS_STEP_MS, PROGRESS_BACK, PROGRESS_BAR);
    if (m_hProgress) ShowProgressDlg(m_hProgress, 1);
    EnableWindow(FALSE);
    // The worker's end is not waited for: the timer ends the wait and reads
    // back what the module really did.
    // The workers take the power calls' own address, whatever else the
    // program's calls derive from.
    HANDLE hThread = CreateThread(nullptr, 0, pfnWorker, static_cast<CPowerSwitchCalls*>(&m_calls), 0, nullptr);
    if (hThread) CloseHandle(hThread);
    SetTimer(TIMER_SWITCHED, nWaitMs, nullptr);
}

// GPS switches on the UI thread: the call and the half-second settle both block the dialog before
// the boxes are read back.
void CPowerDlg::OnGps()
{
    const BOOL bOn = IsDlgButtonChecked(IDC_CHECK_GPS) == BST_CHECKED;
    if (bOn && m_calls.CanOpenModulePower(MODULE_GPS) == 0) {
        RefuseLowVoltage(IDC_CHECK_GPS);
        return;
    }
    m_calls.OpenWirelessPower(MODULE_GPS, bOn);
    m_calls.Wait(GPS_SETTLE_MS);
    RefreshChecks();
}

// Switching Bluetooth off happens at once; only switching it on goes through the worker and the
// four-second wait.
void CPowerDlg::OnBluetooth()
{
    if (IsDlgButtonChecked(IDC_CHECK_BLUETOOTH) != BST_CHECKED) {
        m_calls.OpenWirelessPower(MODULE_BLUETOOTH, 0);
        RefreshChecks();
        return;
    }
    if (m_calls.CanOpenModulePower(MODULE_BLUETOOTH) == 0) {
        RefuseLowVoltage(IDC_CHECK_BLUETOOTH);
        return;
    }
    StartSlowSwitch(8, PowerOnBluetoothProc, 4000);
}

void CPowerDlg::OnWifi()
{
    // The module's real state decides, not the box: a box out of step with
    // the radio still switches it the right way.
    if (m_calls.GetWirelessPowerState(MODULE_WIFI) != 0) {
        StartSlowSwitch(8, PowerOffWifiProc, 4000);
        return;
    }
    if (m_calls.CanOpenModulePower(MODULE_WIFI) == 0) {
        RefuseLowVoltage(IDC_CHECK_WIFI);
        return;
    }
    StartSlowSwitch(16, PowerOnWifiProc, 8000);
}

void CPowerDlg::OnGprs()
{
    if (m_calls.GetWirelessPowerState(MODULE_GPRS) != 0) {
        // Link keeping would dial straight back: stop it, but leave the
        // hang-up and the power to the worker.
        m_calls.StopConnMgtSvc(0, 0);
        // A live connection gets the longer 15-second wait, because that worker hangs up first and
        // then powers off.
        if (m_calls.GetEntryConnection(GPRS_ENTRY) != nullptr) StartSlowSwitch(30, HangupGprsProc, 15000);
        else StartSlowSwitch(8, PowerOffGprsProc, 4000);
        return;
    }
    if (m_calls.CanOpenModulePower(MODULE_GPRS) == 0) {
        RefuseLowVoltage(IDC_CHECK_GPRS);
        return;
    }
    // Switching on needs no worker: the timer alone reads the state back after 200 ms. The dialog
    // was not disabled here, and OnTimer's re-enable leaves it as it is.
    m_calls.OpenWirelessPower(MODULE_GPRS, 1);
    SetTimer(TIMER_SWITCHED, GPRS_ON_WAIT_MS, nullptr);
}

void CPowerDlg::OnUseMainBattery()
{
    if (m_bMainBattery) return;   // the next reading puts the box right
    // The question box's message loop still delivers timer ticks; m_bBusy makes OnTimer skip them,
    // so no reading overwrites the boxes while the question is open.
    m_bBusy = TRUE;
    // SwitchBattery(0) selects the main battery and 1 the backup; the boxes follow on the next
    // status reading, not here.
    if (::MessageBoxW(m_hWnd, L"Switch to MainBattery?", L"HwProbe", MB_OKCANCEL) == IDOK) m_calls.SwitchBattery(0);
    m_bBusy = FALSE;
}

void CPowerDlg::OnUseBackupBattery()
{
    if (m_bBackupBattery) return;
    m_bBusy = TRUE;
    if (::MessageBoxW(m_hWnd, L"Switch to BackupBattery?", L"HwProbe", MB_OKCANCEL) == IDOK) m_calls.SwitchBattery(1);
    m_bBusy = FALSE;
}

void CPowerDlg::ShowStatus()
{
    SYSTEM_POWER_STATUS_EX2 status{};
    // A failed reading leaves every label and box as last shown.
    if (m_calls.GetPowerStatus(&status, sizeof status) == 0) return;
    m_status = status;

    const wchar_t* pszMains = L"Unknown";
    // Any AC line value other than these three shows as Unknown.
    switch (status.ACLineStatus) {
    case AC_LINE_ONLINE: pszMains = L"AC Online"; break;
    case AC_LINE_OFFLINE: pszMains = L"AC Offline"; break;
    case AC_LINE_BACKUP_POWER: pszMains = L"BackupBattery"; break;
    default: break;
    }
    SetDlgItemText(IDC_AC_STATE, pszMains);

    CString main = BatteryText(status.BatteryVoltage, status.BatteryLifePercent, status.BatteryLifeTime);
    if (status.BatteryFlag & BATTERY_FLAG_CHARGING) main += L",Charging";
    SetDlgItemText(IDC_MAIN_BATTERY, main);
    SetDlgItemText(IDC_BACKUP_BATTERY, BatteryText(status.BackupBatteryVoltage, status.BackupBatteryLifePercent,
                                                   status.BackupBatteryLifeTime));

    // These two fields carry the battery in use on this terminal.
    m_bMainBattery = status.BatteryFullLifeTime != 0;
    CheckDlgButton(IDC_USE_MAIN_BATTERY, m_bMainBattery ? BST_CHECKED : BST_UNCHECKED);
    m_bBackupBattery = status.BackupBatteryFullLifeTime == BACKUP_IN_USE_FULL_LIFE;
    CheckDlgButton(IDC_USE_BACKUP_BATTERY, m_bBackupBattery ? BST_CHECKED : BST_UNCHECKED);
}

void CPowerDlg::OnTimer(UINT_PTR nIdEvent)
{
    // While a battery question is open, even TIMER_SWITCHED is skipped; being periodic, it fires
    // again after another full wait.
    if (m_bBusy) return;
    if (nIdEvent == TIMER_STATUS) {
        ShowStatus();
        return;
    }
    if (nIdEvent != TIMER_SWITCHED) return;
    KillTimer(TIMER_SWITCHED);
    if (m_hProgress) {
        CloseProgressDlg(m_hProgress);
        m_hProgress = nullptr;
    }
    // The switch disabled the dialog even when no progress window could be
    // made: without this the dialog would stay frozen for good.
    EnableWindow(TRUE);
    RefreshChecks();
}

void CPowerDlg::OnExit() { EndDialog(IDOK); }

// Kills both timers and closes any progress window still open, so nothing fires or stays on screen
// after the dialog is gone.
void CPowerDlg::OnDestroy()
{
    KillTimer(TIMER_SWITCHED);
    KillTimer(TIMER_STATUS);
    if (m_hProgress) {
        CloseProgressDlg(m_hProgress);
        m_hProgress = nullptr;
    }
    CDialog::OnDestroy();
}
