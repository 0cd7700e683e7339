// The finger camera test.
#include "FingerDlg.h"

#include "Resources.h"
#include "core/Clock.h"

HWND g_hFingerWnd = nullptr;

namespace {
// Timer id 4 differs from the face test's 1. The same 28 000 ms period resets the idle timer while
// the test is open.
constexpr UINT_PTR TIMER_AWAKE = 4;
constexpr UINT AWAKE_PERIOD_MS = 28000;
constexpr int FRAME_INSET = 8;
constexpr int PREVIEW_INSET = 2;
}

BEGIN_MESSAGE_MAP(CFingerDlg, CCameraTestDlg)
    ON_BN_CLICKED(IDC_CAPTURE, &CFingerDlg::OnCapture)
    ON_BN_CLICKED(IDC_SAVE, &CFingerDlg::OnSave)
    ON_BN_CLICKED(IDC_TEST_OK, &CFingerDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CFingerDlg::OnExit)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFingerDlg::CFingerDlg(CProbeCalls& calls, CWnd* pParent)
    : CCameraTestDlg(IDD_FINGER, calls, g_hFingerWnd, pParent)
{
}

BOOL CFingerDlg::OnInitDialog()
{
    CCameraTestDlg::OnInitDialog();
    m_calls.CameraInit();
    m_calls.GetSizeInfo(CAM_KIND_FINGER, &m_info);
    PlacePicture(FRAME_INSET, FRAME_INSET);

    CRect rcPreview = ClientRectOf(IDC_PICTURE);
    // Shrinks the preview by 2 px on each side inside the picture. For example, a picture at
    // (8,8)-(208,158) gives a preview at (10,10)-(206,156).
    rcPreview.DeflateRect(PREVIEW_INSET, PREVIEW_INSET);
    // Without a camera the test stays open, silently, without a preview.
    if (!m_calls.OpenCamera(CAM_KIND_FINGER, m_hWnd, &rcPreview, 0)) return FALSE;
    SetTimer(TIMER_AWAKE, AWAKE_PERIOD_MS, nullptr);
    return TRUE;
}

void CFingerDlg::OnCapture()
{
    if (LeaveStill()) return;
    if (!AllocateBuffers()) return;

    const DWORD t0 = GetTickCount();
    // A return of 0 means no image was taken. The message shows and the preview stays as it was,
    // with the button text and m_bPreview unchanged.
    if (m_calls.CaptureImage(m_raw.data(), m_info.rawSize, 0) == 0) {
        ::MessageBoxW(m_hWnd, L"No Finger", L"HwProbe", MB_OK);
        return;
    }
    const DWORD t1 = GetTickCount();
    m_calls.DecodeToBmp(m_raw.data(), m_decoded.data());
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE))
        pPicture->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    const DWORD t2 = GetTickCount();
    ShowStill();
    const DWORD t3 = GetTickCount();

    CString times;
    // The four tick counts are shown raw, e.g. "1000-1350-1360-1400". Here t1-t0 is the capture
    // (350 ms), t2-t1 is decoding and raising the picture, and t3-t2 is drawing the still.
    times.Format(L"%d-%d-%d-%d", int(t0), int(t1), int(t2), int(t3));
    SetDlgItemText(IDC_CAPTURE_TIMES, times);
    SetDlgItemText(IDC_CAPTURE, L"Preview");
    m_bPreview = FALSE;
}

void CFingerDlg::OnSave()
{
    SaveRawStill(L"Save bmp and raw to /Storage Card/SentravoData/Check.May need long time", L"finger",
                 L"Bmp and raw save ok", L"Can not create the bmp file.");
}

void CFingerDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == TIMER_AWAKE) m_calls.ResetIdleTimer();
}

void CFingerDlg::OnExit() { EndDialog(IDOK); }

void CFingerDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // The timer stops first; then the camera is closed before the camera layer is exited.
    KillTimer(TIMER_AWAKE);
    m_calls.CloseCamera();
    m_calls.CameraExit();
}
