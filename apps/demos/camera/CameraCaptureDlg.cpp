// The finger and face capture demonstrations.
#include "CameraCaptureDlg.h"

#include <algorithm>
#include <new>

#include "CameraResources.h"
#include "DemosSkin.h"
#include "core/Clock.h"
#include "core/Files.h"

namespace {
// Pixels trimmed from each side of the picture area before the picture is fitted into it.
constexpr int AREA_INSET = 8;
// Pixels the fitted picture is moved down from the centre.
constexpr int PICTURE_DROP = 3;
constexpr int FINGER_PREVIEW_INSET = 2;
constexpr unsigned int FACE_FOCUS_AND_GUIDE = CAM_OPEN_FOCUS_STILL | CAM_OPEN_GUIDE_FRAME;
const wchar_t* const CAPTION = L"Demos";
// Folder of saved frames. SaveRawFrame never creates it.
const wchar_t* const SAVE_FOLDER = L"/Storage Card/SentravoData/Check";

// Both kinds pass image code 0 to CaptureImage. The file pattern takes the folder, a %d year, then
// month, day, hour, minute and second as two zero-padded digits each.
constexpr CaptureKind FINGER_KIND = {IDD_FINGER_CAMERA, CAM_KIND_FINGER, 0, L"No Finger",
                                     L"%s/finger%d%02d%02d%02d%02d%02d.raw"};
// The face is taken as the plain current frame too (a focused still where
// the camera was opened for one): what is saved and decoded is a raw frame,
// which a capture in any other image code would not leave in the buffer.
constexpr CaptureKind FACIAL_KIND = {IDD_FACIAL_CAMERA, CAM_KIND_FACE, 0, L"No Facial",
                                     L"%s/facial%d%02d%02d%02d%02d%02d.raw"};

// Models whose face camera takes focused stills and draws the guide frame.
bool HasFocusingFaceCamera(int nModel) { return nModel == 5 || nModel == 6 || nModel == 7 || nModel == 20; }
}

// Scales the preview down to fit the area, keeping its aspect and never enlarging it, then centres
// it lowered by PICTURE_DROP. For an area of 200x150 and a preview of 400x300, the scale is
// min(0.5, 0.5)=0.5, giving 200x150 at left, top+3. A preview of 100x50 gets scale min(2, 3)=2,
// above 1, so it stays 100x50 at left+50, top+53.
CRect FitPicture(const CRect& rcArea, int nPreviewWidth, int nPreviewHeight)
{
    const int nAreaWidth = rcArea.Width(), nAreaHeight = rcArea.Height();
    int nWidth = 0, nHeight = 0;
    // A camera that reports no preview leaves a picture of no size.
    if (nPreviewWidth > 0 && nPreviewHeight > 0) {
        const double dScale = std::min(double(nAreaWidth) / nPreviewWidth, double(nAreaHeight) / nPreviewHeight);
        if (dScale <= 1.0) {
            // Truncation can leave the picture a pixel short of the area.
            nWidth = int(nPreviewWidth * dScale);
            nHeight = int(nPreviewHeight * dScale);
        } else {
            nWidth = nPreviewWidth;
            nHeight = nPreviewHeight;
        }
    }
    // With zero sizes, the result is a 0x0 rectangle at the area's centre.
    const int x = rcArea.left + (nAreaWidth - nWidth) / 2;
    const int y = rcArea.top + (nAreaHeight - nHeight) / 2 + PICTURE_DROP;
    return CRect(x, y, x + nWidth, y + nHeight);
}

BEGIN_MESSAGE_MAP(CCameraCaptureDlg, CColorBkDialog)
    ON_BN_CLICKED(IDC_CAM_CAPTURE, &CCameraCaptureDlg::OnCapture)
    ON_BN_CLICKED(IDC_CAM_SAVE, &CCameraCaptureDlg::OnSave)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCameraCaptureDlg::CCameraCaptureDlg(const CaptureKind& kind, CDemosCalls& calls, CWnd* pParent)
    : CColorBkDialog(kind.nTemplate, pParent), m_kind(kind), m_calls(calls), m_camera(calls.Camera())
{
}

// A missing control yields the empty rectangle at the origin. Otherwise its screen rectangle is
// converted to this dialog's client coordinates.
CRect CCameraCaptureDlg::ClientRectOf(UINT nId)
{
    CRect rc(0, 0, 0, 0);
    if (CWnd* pControl = GetDlgItem(int(nId))) {
        pControl->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

void CCameraCaptureDlg::EnableControl(UINT nId, BOOL bEnable)
{
    // A missing control is ignored.
    if (CWnd* pControl = GetDlgItem(int(nId))) pControl->EnableWindow(bEnable);
}

BOOL CCameraCaptureDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    // Save stays disabled until a capture succeeds.
    EnableControl(IDC_CAM_SAVE, FALSE);
    m_camera.CameraInit();
    ApplyDemosSkin(*this);
    CreateSmallFont(1, FALSE);
    UseBigFont(*this, {IDC_CAM_TITLE, IDC_CAM_CAPTURE, IDC_CAM_SAVE, IDCANCEL});
    if (CWnd* pStatus = GetDlgItem(IDC_CAM_STATUS)) pStatus->SetFont(&m_fontSmall);
    m_pictureCtrl.SubclassDlgItem(IDC_CAM_PICTURE, this);

    // Must come before PlacePicture, which fits by m_info's preview sizes, and before OpenPreview,
    // which opens over the picture control's placed rectangle.
    m_camera.GetSizeInfo(m_kind.nKind, &m_info);
    PlacePicture();
    // OpenPreview's result becomes OnInitDialog's return value.
    return OpenPreview(ClientRectOf(IDC_CAM_PICTURE));
}

void CCameraCaptureDlg::PlacePicture()
{
    CRect rcArea = ClientRectOf(IDC_CAM_AREA);
    rcArea.DeflateRect(AREA_INSET, AREA_INSET);
    const CRect rcPicture = FitPicture(rcArea, m_info.previewWidth, m_info.previewHeight);
    // A picture control that was never attached is left alone.
    if (m_pictureCtrl.m_hWnd) m_pictureCtrl.MoveWindow(&rcPicture, TRUE);
}

bool CCameraCaptureDlg::AllocateBuffers()
{
    // The buffers are made once and kept until OnDestroy empties them.
    if (!m_raw.empty()) return true;
    // A camera without sizes has nothing to take.
    if (m_info.rawSize <= 0 || m_info.decodedSize <= 0) return false;
    try {
        m_raw.assign(size_t(m_info.rawSize), 0);
        m_picture.assign(size_t(m_info.decodedSize), 0);
    } catch (const std::bad_alloc&) {
        // Both are emptied on failure, so a later capture tries again rather than using one half.
        m_raw = {};
        m_picture = {};
        return false;
    }
    return true;
}

void CCameraCaptureDlg::OnCapture()
{
    // m_bLive is FALSE while a frame is frozen on screen; this press only returns to the live
    // picture.
    if (!m_bLive) {
        // Back to the live picture, which the frozen frame covered.
        m_pictureCtrl.ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_CAM_CAPTURE, TranslateText(L"Capture"));
        EnableControl(IDC_CAM_SAVE, FALSE);
        m_bLive = TRUE;
        return;
    }
    if (!AllocateBuffers()) return;
    // Zero means nothing was taken: a box with the kind's text, the picture stays live and Save
    // stays disabled.
    if (m_camera.CaptureImage(m_raw.data(), m_info.rawSize, m_kind.uImageCode) == 0) {
        ::MessageBoxW(m_hWnd, TranslateText(m_kind.pszNothing), CAPTION, MB_OK);
        return;
    }
    // Stays true from here on, so Save always has the latest frame.
    m_bCaptured = true;
    m_camera.DecodeToBmp(m_raw.data(), m_picture.data());
    // Shown at the raw sizes, raised to the top and painted at once, so it covers the live
    // preview.
    m_pictureCtrl.SetFrame(m_picture, m_info.rawWidth, m_info.rawHeight);
    m_pictureCtrl.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    m_pictureCtrl.UpdateWindow();
    SetDlgItemText(IDC_CAM_CAPTURE, TranslateText(L"New"));
    EnableControl(IDC_CAM_SAVE, TRUE);
    m_bLive = FALSE;
}

bool CCameraCaptureDlg::SaveRawFrame()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString path;
    // Names have one-second resolution; CREATE_ALWAYS replaces a file from the same second.
    path.Format(m_kind.pszFile, SAVE_FOLDER, int(now.wYear), int(now.wMonth), int(now.wDay), int(now.wHour),
                int(now.wMinute), int(now.wSecond));
    // The folder is the storage card's: never made here, so a terminal
    // without its card shows the failure.
    HANDLE hFile = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD cbWritten = 0;
    const bool bWritten =
        WriteFile(hFile, m_raw.data(), DWORD(m_raw.size()), &cbWritten, nullptr) && cbWritten == m_raw.size();
    CloseHandle(hFile);
    // A frame cut short (a full card) is no frame: not left behind.
    if (!bWritten) DeleteFile(path);
    return bWritten;
}

void CCameraCaptureDlg::OnSave()
{
    if (!m_bCaptured) {
        ::MessageBoxW(m_hWnd, TranslateText(L"No data to save"), CAPTION, MB_OK);
    } else {
        // Painted now because the write blocks the UI thread. The buttons are disabled while it
        // runs.
        SetDlgItemText(IDC_CAM_STATUS, TranslateText(L"Saving ... "));
        if (CWnd* pStatus = GetDlgItem(IDC_CAM_STATUS)) pStatus->UpdateWindow();
        EnableControl(IDC_CAM_CAPTURE, FALSE);
        EnableControl(IDC_CAM_SAVE, FALSE);
        EnableControl(IDCANCEL, FALSE);
        if (!SaveRawFrame()) ::MessageBoxW(m_hWnd, TranslateText(L"Can not create the bmp file."), CAPTION, MB_OK);
    }
    // Reached on both branches: the status is cleared and all three buttons are enabled, Save
    // included, even after "No data to save".
    SetDlgItemText(IDC_CAM_STATUS, L"");
    EnableControl(IDC_CAM_CAPTURE, TRUE);
    EnableControl(IDC_CAM_SAVE, TRUE);
    EnableControl(IDCANCEL, TRUE);
    Invalidate();
}

void CCameraCaptureDlg::OnDestroy()
{
    // The camera is closed before exit. The buffers are emptied, so AllocateBuffers would allocate
    // afresh.
    m_camera.CloseCamera();
    m_camera.CameraExit();
    m_pictureCtrl.ClearFrame();
    m_raw = {};
    m_picture = {};
    CColorBkDialog::OnDestroy();
}

CFingerCameraDlg::CFingerCameraDlg(CDemosCalls& calls, CWnd* pParent) : CCameraCaptureDlg(FINGER_KIND, calls, pParent)
{
}

BOOL CFingerCameraDlg::OpenPreview(CRect rcPicture)
{
    // Without a camera the dialog stays open, silently, with no picture.
    rcPicture.DeflateRect(FINGER_PREVIEW_INSET, FINGER_PREVIEW_INSET);
    return m_camera.OpenCamera(CAM_KIND_FINGER, m_hWnd, &rcPicture, 0);
}

CFacialCameraDlg::CFacialCameraDlg(CDemosCalls& calls, CWnd* pParent) : CCameraCaptureDlg(FACIAL_KIND, calls, pParent)
{
}

BOOL CFacialCameraDlg::OpenPreview(CRect rcPicture)
{
    // Focus and guide flags apply only to the models HasFocusingFaceCamera lists; other models
    // open with no flags.
    const unsigned int uFlags = HasFocusingFaceCamera(m_calls.GetModel()) ? FACE_FOCUS_AND_GUIDE : 0;
    if (m_camera.OpenCamera(CAM_KIND_FACE, m_hWnd, &rcPicture, uFlags)) return TRUE;
    ::MessageBoxW(m_hWnd, TranslateText(L"Camera error"), CAPTION, MB_OK);
    return FALSE;
}
