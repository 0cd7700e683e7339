// The finger camera test.
#include "FingerDlg.h"

#include <new>

#include "CameraLayout.h"
#include "ImgKit.h"
#include "Resources.h"
#include "core/Checked.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"

HWND g_hFingerWnd = nullptr;

namespace {
constexpr UINT_PTR TIMER_AWAKE = 4;
constexpr UINT AWAKE_PERIOD_MS = 28000;
constexpr int FRAME_INSET = 8;
constexpr int PREVIEW_INSET = 2;
constexpr WPARAM KEY_F4 = 115;

const wchar_t* const SAVE_FOLDER = L"/Storage Card/SentravoData/Check";
}

BEGIN_MESSAGE_MAP(CFingerDlg, CDialog)
    ON_BN_CLICKED(IDC_CAPTURE, &CFingerDlg::OnCapture)
    ON_BN_CLICKED(IDC_SAVE, &CFingerDlg::OnSave)
    ON_BN_CLICKED(IDC_TEST_OK, &CFingerDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CFingerDlg::OnExit)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFingerDlg::CFingerDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_FINGER, pParent), m_calls(calls) {}

CFingerDlg::~CFingerDlg() { g_hFingerWnd = nullptr; }

BOOL CFingerDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    if (pMsg->wParam == KEY_F4) {
        if (g_hFingerWnd) ::PostMessageW(g_hFingerWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

CRect CFingerDlg::ClientRectOf(UINT nId)
{
    CRect rc(0, 0, 0, 0);
    if (CWnd* pControl = GetDlgItem(int(nId))) {
        pControl->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

void CFingerDlg::PlacePicture()
{
    CRect rcFrame = ClientRectOf(IDC_PICTURE_FRAME);
    rcFrame.DeflateRect(FRAME_INSET, FRAME_INSET);
    const CRect rcPicture = FitPictureInFrame(rcFrame, m_info.previewWidth, m_info.previewHeight);
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) {
        pPicture->MoveWindow(&rcPicture, TRUE);
        pPicture->Invalidate();
    }
}

BOOL CFingerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_hFingerWnd = m_hWnd;
    m_calls.CameraInit();
    m_calls.GetSizeInfo(CAM_KIND_FINGER, &m_info);
    PlacePicture();

    CRect rcPreview = ClientRectOf(IDC_PICTURE);
    rcPreview.DeflateRect(PREVIEW_INSET, PREVIEW_INSET);
    // Without a camera the test stays open, silently, without a preview.
    if (!m_calls.OpenCamera(CAM_KIND_FINGER, m_hWnd, &rcPreview, 0)) return FALSE;
    SetTimer(TIMER_AWAKE, AWAKE_PERIOD_MS, nullptr);
    return TRUE;
}

bool CFingerDlg::AllocateBuffers()
{
    if (m_bAllocated) return true;
    try {
        m_raw.assign(size_t(std::max(m_info.rawSize, 0)), 0);
        m_decoded.assign(size_t(std::max(m_info.decodedSize, 0)), 0);
    } catch (const std::bad_alloc&) {
        m_raw = {};
        m_decoded = {};
        return false;
    }
    m_bAllocated = true;
    return true;
}

void CFingerDlg::OnCapture()
{
    if (!m_bPreview) {
        if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) pPicture->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_CAPTURE, L"Capture");
        m_bPreview = TRUE;
        return;
    }
    if (!AllocateBuffers()) return;

    const DWORD t0 = GetTickCount();
    if (m_calls.CaptureImage(m_raw.data(), m_info.rawSize, 0) == 0) {
        ::MessageBoxW(m_hWnd, L"No Finger", L"HwProbe", MB_OK);
        return;
    }
    const DWORD t1 = GetTickCount();
    m_calls.DecodeToBmp(m_raw.data(), m_decoded.data());
    CWnd* pPicture = GetDlgItem(IDC_PICTURE);
    if (pPicture)
        pPicture->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    const DWORD t2 = GetTickCount();
    // Shown only when the decoded buffer holds the whole picture the
    // library is told to read.
    size_t cbPicture = 0;
    if (pPicture && m_info.rawWidth > 0 && m_info.rawHeight > 0 &&
        CheckedMul(size_t(m_info.rawWidth) * 3, size_t(m_info.rawHeight), cbPicture) && cbPicture <= m_decoded.size())
        IMG_DisplayRGB24BmpData(pPicture->m_hWnd, m_decoded.data(), m_info.rawWidth, m_info.rawHeight);
    const DWORD t3 = GetTickCount();

    CString times;
    times.Format(L"%d-%d-%d-%d", int(t0), int(t1), int(t2), int(t3));
    SetDlgItemText(IDC_CAPTURE_TIMES, times);
    SetDlgItemText(IDC_CAPTURE, L"Preview");
    m_bPreview = FALSE;
}

void CFingerDlg::OnSave()
{
    if (!m_bAllocated) {
        ::MessageBoxW(m_hWnd, L"No data to save", L"HwProbe", MB_OK);
        Invalidate();
        return;
    }
    if (::MessageBoxW(m_hWnd, L"Save bmp and raw to /Storage Card/SentravoData/Check.May need long time", L"HwProbe",
                      MB_OKCANCEL) != IDOK) {
        Invalidate();
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString path;
    path.Format(L"%s/finger%d%02d%02d%02d%02d%02d.raw", SAVE_FOLDER, int(now.wYear), int(now.wMonth), int(now.wDay),
                int(now.wHour), int(now.wMinute), int(now.wSecond));
    // The folder is the storage card's: never created here, so a missing
    // card shows as a failure.
    bool bSaved = false;
    HANDLE hFile = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        DWORD cbWritten = 0;
        bSaved = WriteFile(hFile, m_raw.data(), DWORD(m_raw.size()), &cbWritten, nullptr) && cbWritten == m_raw.size();
        CloseHandle(hFile);
    }
    ::MessageBoxW(m_hWnd, bSaved ? L"Bmp and raw save ok" : L"Can not create the bmp file.", L"HwProbe", MB_OK);
    Invalidate();
}

void CFingerDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent == TIMER_AWAKE) m_calls.ResetIdleTimer();
}

void CFingerDlg::OnExit() { EndDialog(IDOK); }

void CFingerDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(TIMER_AWAKE);
    m_calls.CloseCamera();
    m_calls.CameraExit();
}
