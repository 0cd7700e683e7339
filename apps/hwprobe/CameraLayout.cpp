// The camera tests' shared frame.
#include "CameraLayout.h"

#include <algorithm>
#include <new>

#include "ImgKit.h"
#include "Resources.h"
#include "core/Checked.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"

namespace {
// Only the picture's top edge uses this drop; the left edge is centred exactly.
constexpr int PICTURE_DROP = 3;
constexpr WPARAM KEY_F4 = 115;

const wchar_t* const SAVE_FOLDER = L"/Storage Card/SentravoData/Check";
}

CRect FitPictureInFrame(const CRect& rcFrame, int nPreviewWidth, int nPreviewHeight)
{
    const int fw = rcFrame.Width(), fh = rcFrame.Height();
    int w = nPreviewWidth, h = nPreviewHeight;
    // A camera that reports no preview leaves a picture of no size.
    if (nPreviewWidth > 0 && nPreviewHeight > 0) {
        // Single precision and truncation, as the picture has always been sized.
        const float fScale = std::min(float(fw) / float(nPreviewWidth), float(fh) / float(nPreviewHeight));
        // The picture is shrunk to fit but never enlarged. In a 240x180 frame, a 320x240 preview
        // gets a scale of 0.75 and becomes 240x180. A 160x120 preview gets a scale of 1.5, so it
        // keeps its own size and is centred at left+40, top+30+3.
        if (!(fScale > 1.0f)) {
            w = int(float(nPreviewWidth) * fScale);
            h = int(float(nPreviewHeight) * fScale);
        }
    } else {
        w = h = 0;
    }
    // Integer division halves the slack, so an odd leftover pixel goes to the right and bottom.
    const int x = rcFrame.left + (fw - w) / 2;
    const int y = rcFrame.top + (fh - h) / 2 + PICTURE_DROP;
    return CRect(x, y, x + w, y + h);
}

CCameraTestDlg::CCameraTestDlg(UINT nIdTemplate, CProbeCalls& calls, HWND& hOpenWnd, CWnd* pParent)
    : CDialog(nIdTemplate, pParent), m_calls(calls), m_hOpenWnd(hOpenWnd)
{
}

// m_hOpenWnd refers to the caller's variable, so clearing it here stops any later F4 from posting
// to a window that is gone.
CCameraTestDlg::~CCameraTestDlg() { m_hOpenWnd = nullptr; }

BOOL CCameraTestDlg::PreTranslateMessage(MSG* pMsg)
{
    // Enter, Escape and the terminal's code 3 would end the test by accident.
    if (pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 3) return TRUE;
    // F4 posts WM_CLOSE to the handle published in OnInitDialog rather than ending the dialog
    // here, so closing goes through the normal message path.
    if (pMsg->wParam == KEY_F4) {
        if (m_hOpenWnd) ::PostMessageW(m_hOpenWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CCameraTestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Publishes this window's handle into the caller's variable for as long as the dialog lives.
    m_hOpenWnd = m_hWnd;
    return TRUE;
}

CRect CCameraTestDlg::ClientRectOf(UINT nId)
{
    // A missing control yields an empty rectangle. PlacePicture then deflates and centres within
    // that.
    CRect rc(0, 0, 0, 0);
    if (CWnd* pControl = GetDlgItem(int(nId))) {
        pControl->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

void CCameraTestDlg::PlacePicture(int nInsetX, int nInsetY)
{
    CRect rcFrame = ClientRectOf(IDC_PICTURE_FRAME);
    rcFrame.DeflateRect(nInsetX, nInsetY);
    // m_info must already hold the camera's sizes. A preview of zero size collapses the picture to
    // a point near the frame's centre.
    const CRect rcPicture = FitPictureInFrame(rcFrame, m_info.previewWidth, m_info.previewHeight);
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) {
        pPicture->MoveWindow(&rcPicture, TRUE);
        pPicture->Invalidate();
    }
}

bool CCameraTestDlg::AllocateBuffers()
{
    // Once allocated, the buffers are kept even if m_info changes later.
    if (m_bAllocated) return true;
    try {
        // Negative reported sizes clamp to empty buffers.
        m_raw.assign(size_t(std::max(m_info.rawSize, 0)), 0);
        m_decoded.assign(size_t(std::max(m_info.decodedSize, 0)), 0);
    } catch (const std::bad_alloc&) {
        // A partial allocation is released, so m_bAllocated stays false and SaveRawStill reports
        // no data.
        FreeBuffers();
        return false;
    }
    m_bAllocated = true;
    return true;
}

void CCameraTestDlg::FreeBuffers()
{
    // Assigning empty vectors releases their memory, not just their contents.
    m_raw = {};
    m_decoded = {};
    m_bAllocated = false;
}

void CCameraTestDlg::ShowStill()
{
    CWnd* pPicture = GetDlgItem(IDC_PICTURE);
    size_t cbPicture = 0;
    // The RGB24 still needs width*3*height bytes; for 640x480 that is 921600. The multiplication
    // is checked so an overflowing product draws nothing.
    if (pPicture && m_info.rawWidth > 0 && m_info.rawHeight > 0 &&
        CheckedMul(size_t(m_info.rawWidth) * 3, size_t(m_info.rawHeight), cbPicture) && cbPicture <= m_decoded.size())
        IMG_DisplayRGB24BmpData(pPicture->m_hWnd, m_decoded.data(), m_info.rawWidth, m_info.rawHeight);
}

bool CCameraTestDlg::LeaveStill()
{
    if (m_bPreview) return false;
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) pPicture->ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_CAPTURE, L"Capture");
    m_bPreview = TRUE;
    return true;
}

void CCameraTestDlg::SaveRawStill(const wchar_t* pszPrompt, const wchar_t* pszPrefix, const wchar_t* pszSaved,
                                  const wchar_t* pszFailed)
{
    if (!m_bAllocated) {
        ::MessageBoxW(m_hWnd, L"No data to save", L"HwProbe", MB_OK);
        Invalidate();
        return;
    }
    if (::MessageBoxW(m_hWnd, pszPrompt, L"HwProbe", MB_OKCANCEL) != IDOK) {
        Invalidate();
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString path;
    // The year is unpadded and the other fields are two digits. A still at 09:05:07 ends in
    // ...090507.raw, and CREATE_ALWAYS overwrites a save made in the same second.
    path.Format(L"%s/%s%d%02d%02d%02d%02d%02d.raw", SAVE_FOLDER, pszPrefix, int(now.wYear), int(now.wMonth),
                int(now.wDay), int(now.wHour), int(now.wMinute), int(now.wSecond));
    bool bSaved = false;
    HANDLE hFile = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        DWORD cbWritten = 0;
        // The whole raw buffer is written in one call; a short write counts as a failure.
        bSaved = WriteFile(hFile, m_raw.data(), DWORD(m_raw.size()), &cbWritten, nullptr) && cbWritten == m_raw.size();
        CloseHandle(hFile);
    }
    ::MessageBoxW(m_hWnd, bSaved ? pszSaved : pszFailed, L"HwProbe", MB_OK);
    Invalidate();
}
