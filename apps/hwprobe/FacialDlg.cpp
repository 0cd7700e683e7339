// The face camera test.
#include "FacialDlg.h"

#include <new>

#include "CameraLayout.h"
#include "ImgKit.h"
#include "Resources.h"
#include "UtilBase.h"
#include "core/Checked.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "core/Registry.h"

HWND g_hFacialWnd = nullptr;

namespace {
constexpr UINT_PTR TIMER_AWAKE = 1;
constexpr UINT AWAKE_PERIOD_MS = 28000;
constexpr int FRAME_INSET_X = 2;
constexpr int FRAME_INSET_Y = 8;
constexpr DWORD LIGHT_SETTLE_MS = 500;
constexpr WPARAM KEY_F4 = 115;
// Models whose face camera focuses on a still and draws the guide frame.
constexpr int MODEL_SNT3 = 5;
constexpr int MODEL_NO_MODEM = 20;
constexpr unsigned int OPEN_FOCUS_AND_FRAME = 3;

const wchar_t* const SAVE_FOLDER = L"/Storage Card/SentravoData/Check";
const wchar_t* const LIGHT_KEY = L"\\Drivers\\BuiltIn\\QciBus\\OV7660";
}

void SetFaceLight(DWORD dwOn)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, LIGHT_KEY, 0, nullptr, 0, 0, nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
        return;
    RegSetValueEx(hKey, L"OpenLED", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwOn), sizeof dwOn);
    RegCloseKey(hKey);
}

BEGIN_MESSAGE_MAP(CFacialDlg, CDialog)
    ON_BN_CLICKED(IDC_CAPTURE, &CFacialDlg::OnCapture)
    ON_BN_CLICKED(IDC_SAVE, &CFacialDlg::OnSave)
    ON_BN_CLICKED(IDC_TEST_OK, &CFacialDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CFacialDlg::OnExit)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFacialDlg::CFacialDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_FACIAL, pParent), m_calls(calls) {}

CFacialDlg::~CFacialDlg() { g_hFacialWnd = nullptr; }

BOOL CFacialDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    if (pMsg->wParam == KEY_F4) {
        if (g_hFacialWnd) ::PostMessageW(g_hFacialWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

CRect CFacialDlg::ClientRectOf(UINT nId)
{
    CRect rc(0, 0, 0, 0);
    if (CWnd* pControl = GetDlgItem(int(nId))) {
        pControl->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

BOOL CFacialDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_hFacialWnd = m_hWnd;
    RetailMsg(L"CFacialDlg::OnInitDialog.....................1");
    m_calls.CameraInit();
    m_calls.GetSizeInfo(CAM_KIND_FACE, &m_info);
    RetailMsg(L"%d,%d,%d,%d,%d,%d\n", m_info.rawSize, m_info.rawWidth, m_info.rawHeight, m_info.decodedSize,
              m_info.previewWidth, m_info.previewHeight);

    CRect rcFrame = ClientRectOf(IDC_PICTURE_FRAME);
    rcFrame.DeflateRect(FRAME_INSET_X, FRAME_INSET_Y);
    const CRect rcPicture = FitPictureInFrame(rcFrame, m_info.previewWidth, m_info.previewHeight);
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) {
        pPicture->MoveWindow(&rcPicture, TRUE);
        pPicture->Invalidate();
    }

    const CRect rcPreview = ClientRectOf(IDC_PICTURE);
    const int nModel = m_calls.GetModel();
    const unsigned int uFlags = nModel == MODEL_SNT3 || nModel == MODEL_NO_MODEM ? OPEN_FOCUS_AND_FRAME : 0;
    if (!m_calls.OpenCamera(CAM_KIND_FACE, m_hWnd, &rcPreview, uFlags)) {
        ::MessageBoxW(m_hWnd, L"Camera error", L"HwProbe", MB_OK);
        return FALSE;
    }
    SetTimer(TIMER_AWAKE, AWAKE_PERIOD_MS, nullptr);
    RetailMsg(L"CFacialDlg::OnInitDialog.....................2");
    return TRUE;
}

bool CFacialDlg::AllocateBuffers()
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
    RetailMsg(L"m_nSampleSize=%d, m_nImageSize=%d", m_info.rawSize, m_info.decodedSize);
    return true;
}

void CFacialDlg::ShowStill()
{
    // Shown only when the decoded buffer holds the whole picture the
    // library is told to read.
    CWnd* pPicture = GetDlgItem(IDC_PICTURE);
    size_t cbPicture = 0;
    if (pPicture && m_info.rawWidth > 0 && m_info.rawHeight > 0 &&
        CheckedMul(size_t(m_info.rawWidth) * 3, size_t(m_info.rawHeight), cbPicture) && cbPicture <= m_decoded.size())
        IMG_DisplayRGB24BmpData(pPicture->m_hWnd, m_decoded.data(), m_info.rawWidth, m_info.rawHeight);
}

void CFacialDlg::OnCapture()
{
    if (!m_bPreview) {
        if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) pPicture->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_CAPTURE, L"Capture");
        m_bPreview = TRUE;
        return;
    }
    // The light needs a moment before the still is taken.
    SetFaceLight(1);
    m_calls.Wait(LIGHT_SETTLE_MS);
    if (!AllocateBuffers()) return;
    m_calls.Capture(m_raw.data(), m_info.rawSize);
    m_calls.DecodeToBmp(m_raw.data(), m_decoded.data());
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE))
        pPicture->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ShowStill();
    SetFaceLight(0);
    SetDlgItemText(IDC_CAPTURE, L"Preview");
    m_bPreview = FALSE;
}

void CFacialDlg::OnSave()
{
    if (!m_bAllocated) {
        ::MessageBoxW(m_hWnd, L"No data to save", L"HwProbe", MB_OK);
        Invalidate();
        return;
    }
    if (::MessageBoxW(m_hWnd, L"Save bmp and raw to /Storage Card/SentravoData/Check/.May need long time", L"HwProbe",
                      MB_OKCANCEL) != IDOK) {
        Invalidate();
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString path;
    path.Format(L"%s/face%d%02d%02d%02d%02d%02d.raw", SAVE_FOLDER, int(now.wYear), int(now.wMonth), int(now.wDay),
                int(now.wHour), int(now.wMinute), int(now.wSecond));
    bool bSaved = false;
    HANDLE hFile = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        DWORD cbWritten = 0;
        bSaved = WriteFile(hFile, m_raw.data(), DWORD(m_raw.size()), &cbWritten, nullptr) && cbWritten == m_raw.size();
        CloseHandle(hFile);
    }
    ::MessageBoxW(m_hWnd, bSaved ? L"bmp raw save ok" : L"Can not create the raw file.", L"HwProbe", MB_OK);
    Invalidate();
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
    if (!m_bPreview) ShowStill();
}

void CFacialDlg::OnExit() { EndDialog(IDOK); }

void CFacialDlg::OnDestroy()
{
    CDialog::OnDestroy();
    RetailMsg(L"CFacialDlg::OnDestroy......StopCapture_face");
    m_calls.CloseCamera();
    RetailMsg(L"CFacialDlg::OnDestroy.......ExitDirectShow");
    m_calls.CameraExit();
    RetailMsg(L"CFacialDlg::OnDestroy.......Freebuffers");
    m_raw = {};
    m_decoded = {};
    m_bAllocated = false;
    KillTimer(TIMER_AWAKE);
    RetailMsg(L"CFacialDlg::OnDestroy.......End");
}
