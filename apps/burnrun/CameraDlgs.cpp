// The camera tests of the endurance loop.
#include "CameraDlgs.h"

#include <cstring>
#include <new>

#include "ImgKit.h"
#include "UtilBase.h"
#include "core/Checked.h"

namespace {
// Every camera tick is 3 s. A single-camera run therefore shows 3 s of live picture and then 3 s
// of the still. An iris run advances one step per tick.
constexpr UINT TICK_MS = 3000;
// Only when GetModel returns this value does the iris run show IDC_EYE and go on to the right eye.
constexpr int MODEL_WITH_IRIS = 15;
}

// ---- CCameraCheckDlg ----

BEGIN_MESSAGE_MAP(CCameraCheckDlg, CAutoCheckDlg)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCameraCheckDlg::CCameraCheckDlg(UINT nIdTemplate, CBurnCalls& calls, BOOL bSwallowEnterEscape, const WCHAR* pszClass)
    : CAutoCheckDlg(nIdTemplate, calls, bSwallowEnterEscape), m_pszClass(pszClass)
{
}

// All four figures are copied even when GetSizeInfo fails. Because info starts zeroed, an unknown
// kind leaves zero sizes, and MakeBuffers then refuses to allocate.
bool CCameraCheckDlg::TakeSizes(int nKind)
{
    CAM_SIZE_INFO info{};
    m_calls.GetSizeInfo(nKind, &info);
    m_nRawSize = info.rawSize;
    m_nRawWidth = info.rawWidth;
    m_nRawHeight = info.rawHeight;
    m_nDecodedSize = info.decodedSize;
    return info.rawSize > 0 && info.decodedSize > 0;
}

// The preview's screen rectangle is mapped into this dialog's client coordinates, then shrunk on
// every side. For example, (40,22)-(200,144) with inset 1 gives (41,23)-(199,143).
CRect CCameraCheckDlg::PreviewRect(int nInset)
{
    CRect rc(0, 0, 0, 0);
    if (CWnd* pPreview = GetDlgItem(IDC_PREVIEW)) {
        pPreview->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    rc.DeflateRect(nInset, nInset);
    return rc;
}

// The buffers are allocated lazily and reused across cycles. For example, raw needs of 100, then
// 150, then 80 bytes cause one allocation of 100 and one regrow to 150, and 150 is kept for the
// 80.
bool CCameraCheckDlg::MakeBuffers()
{
    if (m_nRawSize <= 0 || m_nDecodedSize <= 0) return false;
    // A later kind may need more than the first one did: the buffers only
    // ever grow, so a capture never writes past them.
    if (m_cbRaw < size_t(m_nRawSize)) {
        // With nothrow, a failed allocation yields null instead of throwing. The size is recorded
        // only when memory was actually obtained.
        m_pRaw.reset(new (std::nothrow) BYTE[size_t(m_nRawSize)]);
        m_cbRaw = m_pRaw ? size_t(m_nRawSize) : 0;
        if (!m_pRaw) return false;
    }
    if (m_cbDecoded < size_t(m_nDecodedSize)) {
        m_pDecoded.reset(new (std::nothrow) BYTE[size_t(m_nDecodedSize)]);
        m_cbDecoded = m_pDecoded ? size_t(m_nDecodedSize) : 0;
        if (!m_pDecoded) {
            // Memory is short: give the first back too and try at the next tick.
            m_pRaw.reset();
            m_cbRaw = 0;
            return false;
        }
    }
    return true;
}

// The results of Capture and DecodeToBmp are not checked. The return value reports only whether
// buffers existed, so true does not mean a still was shown.
bool CCameraCheckDlg::CaptureStill(bool bClearRaw)
{
    if (!MakeBuffers()) return false;
    // The whole allocated raw buffer is cleared, which can be larger than the current kind's raw
    // size.
    if (bClearRaw) std::memset(m_pRaw.get(), 0, m_cbRaw);
    m_calls.Capture(m_pRaw.get(), m_nRawSize);
    m_calls.DecodeToBmp(m_pRaw.get(), m_pDecoded.get());
    // The picture is read as width x height 24-bit pixels: never show more
    // than the decoded buffer holds.
    size_t cbShown = 0;
    // The shown bytes are width × height × 3, and each multiply is overflow-checked. For example,
    // 640×480 needs 921,600 decoded bytes; with fewer, the still is simply not drawn.
    const bool bFits = m_nRawWidth > 0 && m_nRawHeight > 0 &&
                       CheckedMul(size_t(m_nRawWidth), size_t(m_nRawHeight), cbShown) &&
                       CheckedMul(cbShown, size_t(3), cbShown) && cbShown <= m_cbDecoded;
    if (bFits) {
        if (CWnd* pStill = GetDlgItem(IDC_STILL))
            IMG_DisplayRGB24BmpData(pStill->m_hWnd, m_pDecoded.get(), m_nRawWidth, m_nRawHeight);
    }
    return true;
}

// The timer is killed first so no tick can capture from a closed camera. CloseCamera and
// CameraExit then undo the OpenCamera and CameraInit done in OnInitDialog.
void CCameraCheckDlg::OnDestroy()
{
    RetailMsg(L"%s::OnDestroy..1", m_pszClass);
    KillTimer(TIMER_CHECK);
    m_calls.CloseCamera();
    m_calls.CameraExit();
    RetailMsg(L"%s::OnDestroy..2", m_pszClass);
    CAutoCheckDlg::OnDestroy();
}

// ---- CSingleCameraDlg ----

BEGIN_MESSAGE_MAP(CSingleCameraDlg, CCameraCheckDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CSingleCameraDlg::CSingleCameraDlg(UINT nIdTemplate, CBurnCalls& calls, int nKind, const WCHAR* pszClass,
                                   const WCHAR* pszError)
    : CCameraCheckDlg(nIdTemplate, calls, TRUE, pszClass), m_nKind(nKind), m_pszError(pszError)
{
}

// These dialog objects are built once and shown every cycle, so per-run state such as m_bCaptured
// is reset here.
BOOL CSingleCameraDlg::OnInitDialog()
{
    CCameraCheckDlg::OnInitDialog();
    RetailMsg(L"%s::OnInitDialog..1", m_pszClass);
    m_bCaptured = FALSE;
    m_calls.CameraInit();
    TakeSizes(m_nKind);
    const CRect rc = PreviewRect(1);
    // The camera draws its live picture into this window, within the rectangle taken from the
    // preview control.
    m_bOpen = m_calls.OpenCamera(m_nKind, m_hWnd, &rc, 0) != 0;
    if (!m_bOpen) {
        // No timer: the dialog stays until the tester quits it, so the
        // fault is seen rather than lost in the next cycle.
        AfxMessageBox(m_pszError);
    } else {
        PlaceOnTop();
        SetTimer(TIMER_CHECK, TICK_MS);
    }
    RetailMsg(L"%s::OnInitDialog..2", m_pszClass);
    return TRUE;
}

// The first tick captures and the next one closes. If the buffers could not be had, m_bCaptured
// stays FALSE and the following tick tries to capture again.
void CSingleCameraDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CHECK) return;
    if (m_bCaptured) {
        CloseSelf();
        return;
    }
    // The finger frame is cleared first so that a failed capture shows
    // black rather than the previous cycle's finger.
    if (CaptureStill(m_nKind == CAM_KIND_FINGER)) m_bCaptured = TRUE;
}

// Each subclass supplies only its template, camera kind, log name and error text.
CFacialDlg::CFacialDlg(CBurnCalls& calls)
    : CSingleCameraDlg(IDD_FACIAL_DIALOG, calls, CAM_KIND_FACE, L"CFacialDlg", L"Facial Camera error")
{
}

CFingerDlg::CFingerDlg(CBurnCalls& calls)
    : CSingleCameraDlg(IDD_FINGER_DIALOG, calls, CAM_KIND_FINGER, L"CFingerDlg", L"Finger Camera error")
{
}

// ---- CIrisDlg ----

BEGIN_MESSAGE_MAP(CIrisDlg, CCameraCheckDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CIrisDlg::CIrisDlg(CBurnCalls& calls) : CCameraCheckDlg(IDD_IRIS_DIALOG, calls, FALSE, L"CIrisDlg") {}

// The state is reset because the same object is reused each cycle. The iris run always starts on
// the left eye with the label reading "Left".
BOOL CIrisDlg::OnInitDialog()
{
    CCameraCheckDlg::OnInitDialog();
    RetailMsg(L"CIrisDlg::OnInitDialog..1");
    m_nStep = 1;
    m_bRightEye = FALSE;
    m_bCaptured = FALSE;
    m_calls.CameraInit();
    TakeSizes(CAM_KIND_IRIS_LEFT);
    // The rectangle is kept so SwitchToRightEye can reopen the right camera in the same place.
    m_rcPreview = PreviewRect(0);
    if (!m_calls.OpenCamera(CAM_KIND_IRIS_LEFT, m_hWnd, &m_rcPreview, 0)) {
        AfxMessageBox(L"Iris Camera error");
    } else {
        // IDC_EYE starts hidden in its template, so only this model shows which eye is being
        // captured.
        if (m_calls.GetModel() == MODEL_WITH_IRIS) GetDlgItem(IDC_EYE)->ShowWindow(SW_SHOW);
        SetTimer(TIMER_CHECK, TICK_MS);
    }
    RetailMsg(L"CIrisDlg::OnInitDialog..2");
    return TRUE;
}

// The left camera is closed before the right one is opened. A second call does nothing once the
// right eye is active.
void CIrisDlg::SwitchToRightEye()
{
    if (m_bRightEye) return;
    m_calls.CloseCamera();
    const int nLeftRaw = m_nRawSize, nLeftWidth = m_nRawWidth, nLeftHeight = m_nRawHeight,
              nLeftDecoded = m_nDecodedSize;
    TakeSizes(CAM_KIND_IRIS_RIGHT);
    if (!m_calls.OpenCamera(CAM_KIND_IRIS_RIGHT, m_hWnd, &m_rcPreview, 0)) {
        // The left eye's figures stay, so the next still is a left one.
        m_nRawSize = nLeftRaw;
        m_nRawWidth = nLeftWidth;
        m_nRawHeight = nLeftHeight;
        m_nDecodedSize = nLeftDecoded;
        AfxMessageBox(L"Iris Camera error");
        return;
    }
    // m_bRightEye is set only after a successful open.
    m_bRightEye = TRUE;
}

// The timer is killed for the duration of each step and rearmed at the end, so a modal error box
// in a step cannot let further ticks re-enter. On the model with two iris cameras, the steps are:
// capture left, switch, capture right, then close at the fourth tick.
void CIrisDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CHECK) return;
    KillTimer(TIMER_CHECK);
    switch (m_nStep) {
    case 1:
        if (CaptureStill(false)) m_bCaptured = TRUE;
        // Other models skip straight to step 4, so the next tick closes the dialog.
        m_nStep = m_calls.GetModel() == MODEL_WITH_IRIS ? 2 : 4;
        break;
    case 2:
        SwitchToRightEye();
        SetDlgItemText(IDC_EYE, L"Right");
        m_nStep = 3;
        break;
    case 3:
        if (CaptureStill(false)) m_bCaptured = TRUE;
        m_nStep = 4;
        break;
    default:
        CloseSelf();
        return;
    }
    SetTimer(TIMER_CHECK, TICK_MS);
}
