// The finger sensor calibration demonstration.
#include "FingerCalibrateDlg.h"

#include <iterator>

#include "CameraResources.h"
#include "DemosSkin.h"

namespace {
const wchar_t* const CAPTION = L"Demos";

// The models whose calibration reports its measurements.
bool ReportsMeasurements(int nModel)
{
    // Models 1, 2, 3, 5, 6 and 7 take the CalibrateFingerCamera2 path, which fills a
    // CAM_CALIB_PARAM. Any other model, 15 or 20 for instance, gets only a result code.
    return nModel == 5 || nModel == 6 || nModel == 7 || nModel == 2 || nModel == 1 || nModel == 3;
}
}

const wchar_t* CalibrationResultText(int nResult)
{
    // The array is indexed by result code: 0 success, 1 TooBright, 2 TooDark, 3 LowBrightness, 4
    // DirtySensor. Codes such as -5 or 7 fall outside it and give the empty string.
    static const wchar_t* const TEXTS[] = {L"success", L"TooBright", L"TooDark", L"LowBrightness", L"DirtySensor"};
    return nResult >= 0 && nResult < int(std::size(TEXTS)) ? TEXTS[nResult] : L"";
}

BEGIN_MESSAGE_MAP(CFingerCalibrateDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_CAM_CALIBRATE, &CFingerCalibrateDlg::OnCalibrate)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFingerCalibrateDlg::CFingerCalibrateDlg(CDemosCalls& calls, CWnd* pParent)
    : CColorBkDialog(IDD_FINGER_CALIBRATE, pParent), m_calls(calls), m_camera(calls.Camera())
{
}

BOOL CFingerCalibrateDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    // Only the camera manager: the calibration opens the sensor itself.
    m_camera.CameraInit();
    ApplyDemosSkin(*this);
    CreateSmallFont(1, FALSE);
    UseBigFont(*this, {IDC_CAM_TITLE, IDC_CAM_CALIBRATE, IDCANCEL});
    // The status gets the small font so the six measured lines fit in its 88-pixel height.
    if (CWnd* pStatus = GetDlgItem(IDC_CAM_STATUS)) pStatus->SetFont(&m_fontSmall);
    return TRUE;
}

void CFingerCalibrateDlg::EnableControl(UINT nId, BOOL bEnable)
{
    if (CWnd* pControl = GetDlgItem(int(nId))) pControl->EnableWindow(bEnable);
}

void CFingerCalibrateDlg::OnCalibrate()
{
    // If the picture control is missing, rc stays empty and the calibration is handed a zero-sized
    // area at 0,0.
    CRect rc(0, 0, 0, 0);
    if (CWnd* pArea = GetDlgItem(IDC_CAM_PICTURE)) {
        pArea->GetWindowRect(&rc);
        // GetWindowRect answers in screen coordinates. The calibration is given the dialog's
        // m_hWnd, so the rectangle is converted into the dialog's client coordinates.
        ScreenToClient(&rc);
    }
    // Both buttons are disabled for the whole blocking call and re-enabled afterwards, whatever
    // the result.
    EnableControl(IDC_CAM_CALIBRATE, FALSE);
    EnableControl(IDCANCEL, FALSE);
    SetDlgItemText(IDC_CAM_STATUS, TranslateText(L"Calibrating, wait..."));
    // No messages are pumped during the calibration, so the status is painted now to show the
    // waiting text first.
    if (CWnd* pStatus = GetDlgItem(IDC_CAM_STATUS)) pStatus->UpdateWindow();

    const bool bMeasured = ReportsMeasurements(m_calls.GetModel());
    // A run that reports nothing must not show the values of the one before.
    m_param = CAM_CALIB_PARAM{};
    const int nResult =
        bMeasured ? m_camera.CalibrateFingerCamera2(m_hWnd, rc.left, rc.top, rc.Width(), rc.Height(), &m_param)
                  : m_camera.CalibrateFingerCamera(m_hWnd, rc.left, rc.top, rc.Width(), rc.Height());
    // Only 0 counts as success. Any other code, negative ones included, takes the failure box.
    if (nResult == 0) {
        ::MessageBoxW(m_hWnd, TranslateText(L"Calibration complete"), CAPTION, MB_OK);
    } else {
        ::MessageBoxW(m_hWnd, TranslateText(L"Calibration failed!"), CAPTION, MB_OK);
        SetDlgItemText(IDC_CAM_STATUS, TranslateText(L"Clean the camera and don't put anything on it."));
    }
    EnableControl(IDC_CAM_CALIBRATE, TRUE);
    EnableControl(IDCANCEL, TRUE);

    CString status;
    // With measurements, the record's own result is printed as a float, followed by the word for
    // the returned code. A result of 4 with result 2.0 reads "Ret=2.000(DirtySensor)". Without
    // measurements, only the word and a line break are shown.
    if (bMeasured)
        status.Format(L"Ret=%.3f(%s)\r\nVar=%.3f\r\nMean=%.3f\r\nSaturetion=%.3f\r\nGain=%.3f\r\nExposure=%.3f",
                      double(m_param.result), CalibrationResultText(nResult), double(m_param.var),
                      double(m_param.mean), double(m_param.saturation), double(m_param.gain),
                      double(m_param.exposure));
    else
        status.Format(L"%s\r\n", CalibrationResultText(nResult));
    SetDlgItemText(IDC_CAM_STATUS, status);
}

void CFingerCalibrateDlg::OnDestroy()
{
    // The manager is exited before the base class tears the window down, closing the session
    // opened in OnInitDialog.
    m_camera.CameraExit();
    CColorBkDialog::OnDestroy();
}
