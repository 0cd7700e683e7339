/*
 * Drives the battery monitor's alarm dialogs. A shared base keeps an alarm level and a message,
 * and shows only the picture that matches that level next to the message text. The two subclasses
 * pick the dialog template, the picture list, the colours and the fonts. SetAlarmInfo may be
 * called before the window exists; in that case it only stores the values, and each subclass's
 * OnInitDialog applies them once the controls exist.
 */
#include "AlarmDlg.h"

#include "Resources.h"

namespace {
const UINT POWER_ALARM_PICTURES[] = {IDC_ALARM_LEVEL1, IDC_ALARM_LEVEL2};
const UINT DISABLE_USE_PICTURES[] = {IDC_DISABLE_LEVEL1, IDC_DISABLE_LEVEL2, IDC_DISABLE_LEVEL3, IDC_DISABLE_LEVEL4};
}

BEGIN_MESSAGE_MAP(CBatteryAlarmDlg, CColorBkDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CBatteryAlarmDlg::CBatteryAlarmDlg(UINT nIdTemplate, std::span<const UINT> pictureIds)
    : CColorBkDialog(nIdTemplate), m_pictureIds(pictureIds)
{
    RegisterDevWatchResources();
}

void CBatteryAlarmDlg::SetAlarmInfo(int nLevel, const std::wstring& text)
{
    const bool bWindow = ::IsWindow(m_hWnd) != FALSE;
    // The level and the text are each compared with the stored value first, so a repeated call
    // with the same values touches no control.
    if (nLevel != m_level) {
        m_level = BYTE(nLevel);
        if (bWindow) ShowLevelPicture();
    }
    if (text != static_cast<LPCTSTR>(m_strMessage)) {
        m_strMessage = text.c_str();
        if (bWindow) SetDlgItemText(IDC_MSG_TEXT, m_strMessage);
    }
}

void CBatteryAlarmDlg::ShowLevelPicture()
{
    // Picture i belongs to level i + 1, so level 0 hides every picture. For example, level 2 with
    // four pictures shows the second picture and hides the other three. A control that GetDlgItem
    // cannot find is skipped.
    for (size_t i = 0; i < m_pictureIds.size(); ++i)
        if (CWnd* pPicture = GetDlgItem(m_pictureIds[i])) pPicture->ShowWindow(i + 1 == m_level ? SW_SHOW : SW_HIDE);
}

BOOL CBatteryAlarmDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and Break never close an alarm.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CColorBkDialog::PreTranslateMessage(pMsg);
}

// The monitor closes an alarm with WM_CLOSE; the large one has no button
// a dialog's default handling could end it with.
void CBatteryAlarmDlg::OnClose() { EndDialog(IDCANCEL); }

CPowerAlarmDlg::CPowerAlarmDlg() : CBatteryAlarmDlg(IDD_POWER_ALARM, POWER_ALARM_PICTURES) {}

BOOL CPowerAlarmDlg::OnInitDialog()
{
    // The base initialisation runs first so that the controls exist before the OK button is
    // subclassed and the fonts and text are applied.
    CBatteryAlarmDlg::OnInitDialog();
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetBkColor(0x1E1E1E);
    SetTextColor(0x0000FA);
    CreateBigFont(2, TRUE);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    m_bDrawFrame = TRUE;
    m_bDrawTopStrip = TRUE;
    // The OK button is the only control subclassed here; CDisableUseDlg's template gets no such
    // button.
    m_btnOk.SubclassDlgItem(IDOK, this);
    m_btnOk.SetFont(&m_fontBig);
    if (CWnd* pText = GetDlgItem(IDC_MSG_TEXT)) pText->SetFont(&m_fontBig);
    // Applies the level and text that SetAlarmInfo stored while the window did not exist yet.
    ShowLevelPicture();
    SetDlgItemText(IDC_MSG_TEXT, m_strMessage);
    return TRUE;
}

CDisableUseDlg::CDisableUseDlg() : CBatteryAlarmDlg(IDD_DISABLE_USE, DISABLE_USE_PICTURES) {}

BOOL CDisableUseDlg::OnInitDialog()
{
    CBatteryAlarmDlg::OnInitDialog();
    SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetBkColor(0x000000);
    SetTextColor(0x0000FA);
    CreateBigFont(3, FALSE);
    m_bTransparentStatic = TRUE;
    if (CWnd* pText = GetDlgItem(IDC_MSG_TEXT)) pText->SetFont(&m_fontBig);
    ShowLevelPicture();
    SetDlgItemText(IDC_MSG_TEXT, m_strMessage);
    return TRUE;
}
