/*
 * Shows the mains state and the main and backup batteries' voltage and charge, switches between
 * the two batteries, and shows a low-battery message whose OK can wait for the charge. CBatteryDlg
 * fills its labels in Refresh on open and then every three seconds; m_nSwitchState decides what
 * the switch button offers, and Refresh also changes it when the measured state no longer matches.
 * Choosing the backup battery starts a one-second countdown from 300 and disables Quit until the
 * switch back. CPowerMsgDlg shows one charge picture, chosen once by ChargePictureFor, and can
 * poll every five seconds to enable OK.
 */
#include "BatteryDlg.h"

#include "DevCtl.h"
#include "DialogResources.h"
#include "UtilBase.h"
#include "core/IniFile.h"

namespace {
// Timer ids only need to differ within one window, so CHARGE_TIMER can share 100 with
// REFRESH_TIMER because it belongs to the other dialog.
constexpr UINT_PTR REFRESH_TIMER = 100;
constexpr UINT REFRESH_MS = 3000;
constexpr UINT_PTR COUNTDOWN_TIMER = 101;
constexpr UINT COUNTDOWN_MS = 1000;
// One tick a second from 300 gives the five minutes the warning text promises.
constexpr int COUNTDOWN_SECONDS = 300;
constexpr UINT_PTR CHARGE_TIMER = 100;
constexpr UINT CHARGE_MS = 5000;
// The terminal reports the backup battery in use through this full life time.
constexpr DWORD BACKUP_IN_USE_FULL_LIFE = 100;
constexpr DWORD BACKUP_PRESENT_ABOVE_MV = 2000;

// Enter, Escape and Break never close DevCtl's dialogs: their buttons do.
bool IsSwallowedKey(const MSG* pMsg) { return pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3; }

// For example 3850 becomes "3850 mv".
CString Millivolts(DWORD dwMillivolts)
{
    CString text;
    text.Format(L"%d mv", int(dwMillivolts));
    return text;
}

// The sign goes through %c so that no "%%" escape is needed in the format: 75 becomes "75%".
CString Percent(BYTE nPercent)
{
    CString text;
    text.Format(L"%d%c", int(nPercent), L'%');
    return text;
}
}

BEGIN_MESSAGE_MAP(CBatteryDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_BATTERY_SWITCH, &CBatteryDlg::OnSwitchBattery)
END_MESSAGE_MAP()

CBatteryDlg::CBatteryDlg(BOOL bTopmost, CWnd* pParent) : CColorBkDialog(IDD_BATTERY_INFO, pParent), m_bTopmost(bTopmost)
{
    // The templates must be registered before the dialog's template is loaded, which is why this
    // happens in the constructor and not in OnInitDialog.
    RegisterDevCtlDialogResources();
}

BOOL CBatteryDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    m_pLangIni = g_pLangIni;
    TranslateControls();
    SetDlgFont(g_nFontSize);

    m_btnSwitch.SubclassDlgItem(IDC_BATTERY_SWITCH, this);
    m_btnQuit.SubclassDlgItem(IDC_BATTERY_QUIT, this);
    m_btnPowerSave.SubclassDlgItem(IDC_POWER_SAVE, this);
    CIniFile settings(L"/Windows/MainMenu.ini");
    // The template creates the switch disabled; it stays disabled when the file does not load or
    // DoubleBattery is absent or false.
    if (settings.IsLoaded() && settings.GetBool(L"BASE", L"DoubleBattery", false)) {
        m_bDoubleBattery = TRUE;
        m_btnSwitch.EnableWindow(TRUE);
    }
    if (m_bTopmost) SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    SetBkColor(0x3C3C3C);
    SetFrameColor(0xC0C0C0);
    SetTextColor(0x00E600);
    CreateBigFont(2, TRUE);
    CreateSmallFont(1, FALSE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;
    SetMessageBoxFont(&m_fontBig);
    m_btnSwitch.SetFont(&m_fontBig);
    m_btnQuit.SetFont(&m_fontBig);
    m_btnPowerSave.SetFont(&m_fontBig);

    // The first Refresh runs at once, so the labels show measured values instead of the template's
    // placeholder texts for the first three seconds.
    Refresh();
    SetTimer(REFRESH_TIMER, REFRESH_MS, nullptr);
    return TRUE;
}

BOOL CBatteryDlg::PreTranslateMessage(MSG* pMsg)
{
    if (IsSwallowedKey(pMsg)) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CBatteryDlg::StopCountdown()
{
    KillTimer(COUNTDOWN_TIMER);
    // Zeroing the counter lets a later switch start from a fresh 300.
    m_nCountdown = 0;
}

void CBatteryDlg::OfferBackupBattery()
{
    // This puts the button back to offering the backup battery, blanks the countdown line and
    // gives Quit back, which stays disabled while the backup battery is in use.
    m_nSwitchState = 1;
    SetDlgItemText(IDC_SWITCH_COUNTDOWN, L"");
    m_btnSwitch.SetWindowText(L"SwitchToBackupBattery");
    m_btnQuit.EnableWindow(TRUE);
}

void CBatteryDlg::Refresh()
{
    SYSTEM_POWER_STATUS_EX2 status{};
    // When the query fails, the last good status and all labels stay as they were.
    if (GetSystemPowerStatusEx2(&status, sizeof status, TRUE) == 0) return;
    m_status = status;

    switch (m_status.ACLineStatus) {
    case AC_LINE_ONLINE: SetDlgItemText(IDC_AC_STATE, L"AC Online"); break;
    case AC_LINE_OFFLINE: SetDlgItemText(IDC_AC_STATE, L"AC Offline"); break;
    case AC_LINE_BACKUP_POWER: SetDlgItemText(IDC_AC_STATE, L"BackupBattery"); break;
    default: SetDlgItemText(IDC_AC_STATE, L"Unknown"); break;
    }

    // This dialog judges the backup battery in use by the backup battery's
    // own voltage; PW_IsBackupBatteryOn looks at the main one.
    const bool bOnBackup = m_status.BackupBatteryVoltage > BACKUP_PRESENT_ABOVE_MV &&
                           m_status.BackupBatteryFullLifeTime == BACKUP_IN_USE_FULL_LIFE;
    // The switch can happen outside this dialog. On backup while the button still offers backup,
    // the button turns to offering the main battery, but no countdown starts. Off backup while it
    // offers the main battery, any countdown ends and backup is offered again.
    if (bOnBackup) {
        if (m_nSwitchState == 1) {
            m_nSwitchState = 0;
            m_btnSwitch.SetWindowText(L"SwitchToMainBattery");
        }
    } else if (m_nSwitchState == 0) {
        StopCountdown();
        OfferBackupBattery();
    }

    // Charging takes priority; otherwise the main battery counts as idle when mains or the backup
    // battery supplies the power.
    if (m_status.BatteryFlag & BATTERY_FLAG_CHARGING) SetDlgItemText(IDC_MAIN_STATE, L"Charging");
    else if (m_status.ACLineStatus == AC_LINE_ONLINE || bOnBackup) SetDlgItemText(IDC_MAIN_STATE, L"Idle");
    else SetDlgItemText(IDC_MAIN_STATE, L"Using");
    SetDlgItemText(IDC_MAIN_VOLTAGE, Millivolts(m_status.BatteryVoltage));
    SetDlgItemText(IDC_MAIN_PERCENT, Percent(m_status.BatteryLifePercent));

    // The backup battery is shown from 2000 mV upward; below that only "Invalid" is written and
    // its voltage and percent labels keep their old text.
    if (m_status.BackupBatteryVoltage > BACKUP_PRESENT_ABOVE_MV - 1) {
        SetDlgItemText(IDC_BACKUP_STATE,
                       m_status.BackupBatteryFullLifeTime == BACKUP_IN_USE_FULL_LIFE ? L"Using" : L"Idle");
        SetDlgItemText(IDC_BACKUP_VOLTAGE, Millivolts(m_status.BackupBatteryVoltage));
        SetDlgItemText(IDC_BACKUP_PERCENT, Percent(m_status.BackupBatteryLifePercent));
    } else {
        SetDlgItemText(IDC_BACKUP_STATE, L"Invalid");
    }
}

void CBatteryDlg::OnSwitchBattery()
{
    // When the warning is cancelled nothing changes. After OK, Quit is disabled so the dialog
    // cannot close while the backup battery runs.
    if (m_nSwitchState == 1) {
        const CString text = TranslateText(L"Backup life is short. Please switch back within 5 minutes!");
        const CString caption = TranslateText(L"Battery");
        if (AfxMessageBoxEx(text, caption, MB_OKCANCEL, 0) != IDOK) return;
        PW_SwitchBattery(1);
        m_btnSwitch.SetWindowText(L"SwitchToMainBattery");
        m_btnQuit.EnableWindow(FALSE);
        m_nSwitchState = 0;
        SetTimer(COUNTDOWN_TIMER, COUNTDOWN_MS, nullptr);
        m_nCountdown = COUNTDOWN_SECONDS;
        return;
    }
    // State 0 means the button offers the main battery, so this branch switches back.
    PW_SwitchBattery(0);
    // Whatever the countdown reads, it ends here: a countdown left running in
    // its last second would warn again after the switch back.
    StopCountdown();
    OfferBackupBattery();
}

void CBatteryDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == REFRESH_TIMER) {
        Refresh();
    } else if (nIdEvent == COUNTDOWN_TIMER) {
        // Each tick shows the count before decrementing it. From 300, tick 1 shows 300 and tick
        // 301 shows 0, and that same tick ends the countdown and replaces the line with the final
        // warning.
        CString text;
        text.Format(L"Switch to main within %d seconds!", m_nCountdown);
        SetDlgItemText(IDC_SWITCH_COUNTDOWN, text);
        if (m_nCountdown > 0) {
            --m_nCountdown;
        } else {
            // The library never switches back by itself: it only insists.
            StopCountdown();
            SetDlgItemText(IDC_SWITCH_COUNTDOWN, L"Switch to main battery immediately!");
        }
    }
    CColorBkDialog::OnTimer(nIdEvent);
}

void CBatteryDlg::OnDestroy()
{
    // Both timers are killed, because the countdown may still be running when the dialog closes.
    CColorBkDialog::OnDestroy();
    KillTimer(REFRESH_TIMER);
    KillTimer(COUNTDOWN_TIMER);
    // The font goes with the dialog: later boxes of the process must not use it.
    SetMessageBoxFont(nullptr);
}

// Thresholds from the top: 98 gives FULL, 80 HIGH, 45 HALF, 25 LOW. For example 50 keeps the
// default colour, 30 gives LOW with 0x0000E6 (red in COLORREF's 0x00BBGGRR order), and 10 gives
// CRITICAL in full red.
ChargePicture ChargePictureFor(int nPercent, COLORREF crDefault)
{
    if (nPercent >= 98) return {IDC_CHARGE_FULL, crDefault};
    if (nPercent >= 80) return {IDC_CHARGE_HIGH, crDefault};
    if (nPercent >= 45) return {IDC_CHARGE_HALF, crDefault};
    if (nPercent >= 25) return {IDC_CHARGE_LOW, 0x0000E6};
    return {IDC_CHARGE_CRITICAL, 0x0000FF};
}

BEGIN_MESSAGE_MAP(CPowerMsgDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPowerMsgDlg::CPowerMsgDlg(const WCHAR* pszMessage, BOOL bTopmost, BOOL bOkAtOnce, int nEnablePercent, CWnd* pParent)
    : CColorBkDialog(IDD_POWER_MSG, pParent), m_bTopmost(bTopmost), m_bOkAtOnce(bOkAtOnce),
      m_nEnablePercent(nEnablePercent), m_strMessage(pszMessage ? pszMessage : L"")
{
    RegisterDevCtlDialogResources();
}

BOOL CPowerMsgDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    if (m_bTopmost) SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    SetBkColor(0x000000);
    SetTextColor(0x00FA00);
    CreateBigFont(2, TRUE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;
    m_btnOk.SubclassDlgItem(IDOK, this);
    m_btnOk.SetFont(&m_fontBig);
    // The text control may be absent from the template, so it is looked up before use.
    if (CWnd* pText = GetDlgItem(IDC_POWER_MSG_TEXT)) pText->SetFont(&m_fontBig);

    // The picture reflects the charge when the dialog opens and is not updated afterwards. The
    // template creates all five pictures hidden, so this shows exactly the chosen one.
    const ChargePicture picture = ChargePictureFor(PW_GetPowerPercent(), m_crText);
    SetTextColor(picture.crText);
    if (CWnd* pPicture = GetDlgItem(int(picture.nIdControl))) pPicture->ShowWindow(SW_SHOW);

    SetDlgItemText(IDC_POWER_MSG_TEXT, m_strMessage);
    // With m_bOkAtOnce false, OK stays disabled until OnTimer sees enough charge or a charger.
    // m_bTimerStarted records that OnDestroy has a timer to kill.
    if (!m_bOkAtOnce) {
        m_btnOk.EnableWindow(FALSE);
        SetTimer(CHARGE_TIMER, CHARGE_MS, nullptr);
        m_bTimerStarted = TRUE;
    }
    return TRUE;
}

BOOL CPowerMsgDlg::PreTranslateMessage(MSG* pMsg)
{
    if (IsSwallowedKey(pMsg)) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

void CPowerMsgDlg::OnTimer(UINT_PTR nIdEvent)
{
    // OK comes back with the charge or the charger; the timer keeps running.
    if (nIdEvent == CHARGE_TIMER && (PW_GetPowerPercent() >= m_nEnablePercent || PW_IsBatteryCharging() == 1))
        m_btnOk.EnableWindow(TRUE);
    CColorBkDialog::OnTimer(nIdEvent);
}

void CPowerMsgDlg::OnDestroy()
{
    CColorBkDialog::OnDestroy();
    // The timer is killed only if OnInitDialog started it.
    if (m_bTimerStarted) KillTimer(CHARGE_TIMER);
}
