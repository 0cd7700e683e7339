// The face camera test.
#include "FacialDlg.h"

#include "Resources.h"
#include "UtilBase.h"
#include "core/Registry.h"

HWND g_hFacialWnd = nullptr;

namespace {
// These are the timer id and period that keep the terminal awake. Every 28 000 ms, OnTimer resets
// the idle timer through m_calls while the test is open.
constexpr UINT_PTR TIMER_AWAKE = 1;
constexpr UINT AWAKE_PERIOD_MS = 28000;
// These insets are handed to PlacePicture for the face frame: 2 horizontally and 8 vertically. The
// finger test uses 8 both ways.
constexpr int FRAME_INSET_X = 2;
constexpr int FRAME_INSET_Y = 8;
constexpr DWORD LIGHT_SETTLE_MS = 500;
// Models whose face camera focuses on a still and draws the guide frame.
constexpr int MODEL_SNT3 = 5;
constexpr int MODEL_NO_MODEM = 20;
// The open flags passed to OpenCamera for the two models above; every other model gets 0.
constexpr unsigned int OPEN_FOCUS_AND_FRAME = 3;

const wchar_t* const LIGHT_KEY = L"\\Drivers\\BuiltIn\\QciBus\\OV7660";
}

// Creates the key when it is missing and writes dwOn as the OpenLED DWORD. If the key cannot be
// created or opened, nothing is written and the caller is not told.
void SetFaceLight(DWORD dwOn)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, LIGHT_KEY, 0, nullptr, 0, 0, nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
        return;
    RegSetValueEx(hKey, L"OpenLED", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwOn), sizeof dwOn);
    RegCloseKey(hKey);
}

BEGIN_MESSAGE_MAP(CFacialDlg, CCameraTestDlg)
    ON_BN_CLICKED(IDC_CAPTURE, &CFacialDlg::OnCapture)
    ON_BN_CLICKED(IDC_SAVE, &CFacialDlg::OnSave)
    ON_BN_CLICKED(IDC_TEST_OK, &CFacialDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CFacialDlg::OnExit)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFacialDlg::CFacialDlg(CProbeCalls& calls, CWnd* pParent)
    : CCameraTestDlg(IDD_FACIAL, calls, g_hFacialWnd, pParent)
{
}

BOOL CFacialDlg::OnInitDialog()
{
    // The camera layer is started before the sizes are read, so m_info is filled before any buffer
    // is allocated or capture is run. PlacePicture runs before ClientRectOf, so the preview rect
    // is taken from the placed picture.
    CCameraTestDlg::OnInitDialog();
    RetailMsg(L"CFacialDlg::OnInitDialog.....................1");
    m_calls.CameraInit();
    m_calls.GetSizeInfo(CAM_KIND_FACE, &m_info);
    RetailMsg(L"%d,%d,%d,%d,%d,%d\n", m_info.rawSize, m_info.rawWidth, m_info.rawHeight, m_info.decodedSize,
              m_info.previewWidth, m_info.previewHeight);

    PlacePicture(FRAME_INSET_X, FRAME_INSET_Y);

    const CRect rcPreview = ClientRectOf(IDC_PICTURE);
    const int nModel = m_calls.GetModel();
    const unsigned int uFlags = nModel == MODEL_SNT3 || nModel == MODEL_NO_MODEM ? OPEN_FOCUS_AND_FRAME : 0;
    // On failure the message box shows, and returning FALSE leaves the dialog open with no preview
    // and no keep-awake timer. OnDestroy still closes the camera and exits the camera layer.
    if (!m_calls.OpenCamera(CAM_KIND_FACE, m_hWnd, &rcPreview, uFlags)) {
        ::MessageBoxW(m_hWnd, L"Camera error", L"HwProbe", MB_OK);
        return FALSE;
    }
    SetTimer(TIMER_AWAKE, AWAKE_PERIOD_MS, nullptr);
    RetailMsg(L"CFacialDlg::OnInitDialog.....................2");
    return TRUE;
}

void CFacialDlg::OnCapture()
{
    // When LeaveStill returns true, the press is consumed and no still is taken.
    if (LeaveStill()) return;
    // The light needs a moment before the still is taken.
    SetFaceLight(1);
    m_calls.Wait(LIGHT_SETTLE_MS);
    // Read before AllocateBuffers, so the sizes are logged only on this dialog's first allocation.
    const bool bFirst = !m_bAllocated;
    if (!AllocateBuffers()) return;
    if (bFirst) RetailMsg(L"m_nSampleSize=%d, m_nImageSize=%d", m_info.rawSize, m_info.decodedSize);
    m_calls.Capture(m_raw.data(), m_info.rawSize);
    m_calls.DecodeToBmp(m_raw.data(), m_decoded.data());
    // The picture control is raised above the preview and shown, without moving or resizing, so
    // the still drawn by ShowStill is visible.
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE))
        pPicture->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ShowStill();
    SetFaceLight(0);
    // The button now reads "Preview", and m_bPreview FALSE marks a still as on screen, which
    // OnPaint relies on.
    SetDlgItemText(IDC_CAPTURE, L"Preview");
    m_bPreview = FALSE;
}

void CFacialDlg::OnSave()
{
    SaveRawStill(L"Save bmp and raw to /Storage Card/SentravoData/Check/.May need long time", L"face",
                 L"bmp raw save ok", L"Can not create the raw file.");
}

void CFacialDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_AWAKE) return;
    m_calls.ResetIdleTimer();
    RetailMsg(L"CFacialDlg::SystemIdleTimerReset_TIMER_Index");
}

void CFacialDlg::OnPaint()
{
    CPaintDC dc(this);
    // While a still is up it is redrawn on every paint, since the preview does not draw it; the
    // CPaintDC validates the area either way.
    if (!m_bPreview) ShowStill();
}

void CFacialDlg::OnExit() { EndDialog(IDOK); }

void CFacialDlg::OnDestroy()
{
    // Teardown mirrors OnInitDialog: the camera is closed before the camera layer is exited, then
    // the buffers are freed and the keep-awake timer stops.
    CDialog::OnDestroy();
    RetailMsg(L"CFacialDlg::OnDestroy......StopCapture_face");
    m_calls.CloseCamera();
    RetailMsg(L"CFacialDlg::OnDestroy.......ExitDirectShow");
    m_calls.CameraExit();
    RetailMsg(L"CFacialDlg::OnDestroy.......Freebuffers");
    FreeBuffers();
    KillTimer(TIMER_AWAKE);
    RetailMsg(L"CFacialDlg::OnDestroy.......End");
}
