// The finger camera calibration test.
#include "CameraAdjust.h"

#include "DeviceResources.h"

namespace {
// Put in the status field after every run, success or not, in place of the "wait" text.
const WCHAR* const CLEAN_HINT = L"Clean the sensor and don't touch it during calibration";

// Models 5 and 2 take the calibration call that also fills a parameter record, and only for them
// does OnStart show measured values; other models get the outcome box alone.
bool ReportsValues(int nModel) { return nModel == 5 || nModel == 2; }

// The record and the four words after it, cleared before every run.
struct CalibrationRecord {
    CAM_CALIB_PARAM param;
    float reserved[4];
};
}

// Five known codes map to short words for the values panel; any other code gives an empty string,
// so the "Ret" line then shows the bare number with empty brackets.
const WCHAR* CalibrationResultText(int nResult)
{
    switch (nResult) {
    case CAM_CALIB_NO_ERROR: return L"success";
    case CAM_CALIB_SATURATED: return L"TooBright";
    case CAM_CALIB_TOO_DARK: return L"TooDark";
    case CAM_CALIB_LOW_BRIGHTNESS: return L"LowBrightness";
    case CAM_CALIB_DIRTY_WINDOW: return L"DirtySensor";
    default: return L"";
    }
}

BEGIN_MESSAGE_MAP(CCameraAdjust, CDialog)
    ON_BN_CLICKED(IDC_ADJUST_START, &CCameraAdjust::OnStart)
    ON_BN_CLICKED(IDC_ADJUST_EXIT, &CCameraAdjust::OnExit)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCameraAdjust::CCameraAdjust(CDeviceProbeCalls& calls, CWnd* pParent)
    : CDialog(IDD_CAMERA_ADJUST, pParent), m_calls(calls)
{
}

BOOL CCameraAdjust::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Paired with CameraExit in OnDestroy, so the camera stays open for the dialog's whole life.
    m_calls.CameraInit();
    SetForegroundWindow();
    return TRUE;
}

BOOL CCameraAdjust::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CCameraAdjust::OnStart()
{
    // Left all zero if the picture control is missing, so calibration then gets a zero-sized area
    // at the origin.
    RECT rc{};
    if (CWnd* pPicture = GetDlgItem(IDC_ADJUST_PICTURE)) {
        pPicture->GetWindowRect(&rc);
        // Screen to dialog client coordinates: a control at screen (110, 60)-(210, 160) in a
        // dialog whose client origin is at screen (10, 20) gives left 100, top 40, width 100,
        // height 100.
        ScreenToClient(&rc);
    }
    // Both buttons stay disabled through the blocking calibration call, so it can't be restarted
    // or the dialog left midway.
    const HWND hStart = ::GetDlgItem(m_hWnd, IDC_ADJUST_START), hExit = ::GetDlgItem(m_hWnd, IDC_ADJUST_EXIT);
    ::EnableWindow(hStart, FALSE);
    ::EnableWindow(hExit, FALSE);
    SetDlgItemText(IDC_ADJUST_STATUS, L"Calibrating, wait...");
    // Zeroed per run so the values shown never come from an earlier run.
    CalibrationRecord record{};
    const int nModel = m_calls.GetModel();
    const int nResult =
        ReportsValues(nModel)
            ? m_calls.CalibrateFingerCamera2(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                                             &record.param)
            : m_calls.CalibrateFingerCamera(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    ::MessageBoxW(m_hWnd,
                  nResult == CAM_CALIB_NO_ERROR ? L"Calibration Complete"
                                                : L"Calibration failed! Clean the sensor and try again",
                  L"HwProbe", MB_OK);
    SetDlgItemText(IDC_ADJUST_STATUS, CLEAN_HINT);
    ::EnableWindow(hStart, TRUE);
    ::EnableWindow(hExit, TRUE);
    if (!ReportsValues(nModel)) return;
    const CAM_CALIB_PARAM& p = record.param;
    CString values;
    values.Format(L"Ret=%.3f(%s)\r\nVar=%.3f\r\nMean=%.3f\r\nSaturetion=%.3f\r\nGain=%.3f\r\nExposure=%.3f",
                  double(p.result), CalibrationResultText(nResult), double(p.var), double(p.mean),
                  double(p.saturation), double(p.gain), double(p.exposure));
    SetDlgItemText(IDC_ADJUST_VALUES, values);
}

void CCameraAdjust::OnExit() { EndDialog(IDCANCEL); }

void CCameraAdjust::OnDestroy()
{
    CDialog::OnDestroy();
    m_calls.CameraExit();
}
