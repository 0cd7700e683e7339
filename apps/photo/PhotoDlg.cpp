// The main dialog of the photo program.
#include "PhotoDlg.h"

#include <algorithm>
#include <new>
#include <vector>

#include "ImgKit.h"
#include "PhotoFiles.h"
#include "PhotoManageDlg.h"
#include "UtilBase.h"
#include "core/Checked.h"
#include "core/Clock.h"
#include "ui/CommCtrl.h"

namespace {
constexpr UINT_PTR TIMER_SAVE = 101;
// The frozen picture stays this long before it is saved and the live
// picture shows again.
constexpr UINT FREEZE_MS = 100;

// The bar's pictures, in the order of the image list.
enum : int { BAR_NONE = 0, BAR_CAPTURE = 1, BAR_LIST = 2, BAR_EXIT = 3 };
const UINT HIT_ORDER[] = {IDC_EXIT_AREA, IDC_LIST_AREA, IDC_CAPTURE_AREA};

// These models' face cameras take a focused still on capture.
constexpr int MODEL_FOCUS_A = 5, MODEL_FOCUS_B = 20;
// The BMP buffer is made for one picture of the largest face camera, and
// grows for a larger one rather than be overrun.
constexpr size_t BMP_BUFFER_BYTES = size_t(1600) * 1200 * 3 + IMG_BMP_HEADER_SIZE;
std::vector<BYTE> s_bmpBuffer;

bool GrowBmpBuffer(size_t cbNeeded)
{
    try {
        if (s_bmpBuffer.size() < cbNeeded) s_bmpBuffer.resize(std::max(cbNeeded, BMP_BUFFER_BYTES));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int PressedImage(UINT nId)
{
    switch (nId) {
    case IDC_EXIT_AREA: return BAR_EXIT;
    case IDC_LIST_AREA: return BAR_LIST;
    case IDC_CAPTURE_AREA: return BAR_CAPTURE;
    default: return BAR_NONE;
    }
}
bool IsPortrait() { return GetSystemMetrics(SM_CXSCREEN) <= GetSystemMetrics(SM_CYSCREEN); }
}

BEGIN_MESSAGE_MAP(CPhotoDlg, CColorBkDialog)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_DARK_MODE, &CPhotoDlg::OnDarkMode)
END_MESSAGE_MAP()

CPhotoDlg::CPhotoDlg(CCameraCalls& calls, CWnd* pParent) : CColorBkDialog(IDD_PHOTO_DIALOG, pParent), m_calls(calls) {}

BOOL CPhotoDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();

    HICON hIcon = ::LoadIconW(UiMainModule(), MAKEINTRESOURCE(IDR_MAINFRAME));
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
    MoveWindow(0, 0, 240, 320);
    BringWindowToTop();

    // No language settings: the texts stay as the template holds them.
    SetDlgNameKey(L"MainDlg");
    TranslateControls();
    SetDlgFont(-11);
    CreateBigFont(2, TRUE);
    SetBkColor(0x000000);
    m_bTransparentStatic = TRUE;
    SetTextColor(0xFAFAFA);

    m_bPortrait = IsPortrait();
    BuildBarImages();

    m_calls.CameraInit();
    m_calls.GetSizeInfo(CAM_KIND_FACE, &m_sizeInfo);
    OpenCamera();
    return TRUE;
}

void CPhotoDlg::BuildBarImages()
{
    CClientDC dc(this);   // one device context for every caption
    HFONT hBigFont = static_cast<HFONT>(m_fontBig.m_hObject);
    const struct {
        UINT nBitmapId;
        COLORREF crMask;
        int nPressedImage;
    } pictures[] = {
        {IDB_BAR, BAR_MASK, BAR_NONE},
        {IDB_BAR_CAPTURE, BAR_MASK, BAR_CAPTURE},
        {IDB_BAR_LIST, BAR_LIST_MASK, BAR_LIST},
        {IDB_BAR_EXIT, BAR_MASK, BAR_EXIT},
    };
    const struct {
        const WCHAR* pszText;
        int nSize;
        int nLeftMargin, nRightMargin;
        int nPressedImage;  // the picture on which this caption is black
    } captions[] = {
        {L"Exit", 18, 0, 200, BAR_EXIT},
        {L"Photo List", 12, 60, 102, BAR_LIST},
        {L"Capture", 15, 160, 0, BAR_CAPTURE},
    };
    m_ilBar.Create(BAR_CX, BAR_CY, ILC_COLOR24 | ILC_MASK, 4, 0);
    for (const auto& picture : pictures) {
        CBitmap bmp;
        bmp.LoadBitmap(picture.nBitmapId);
        for (const auto& caption : captions) {
            const COLORREF crText = caption.nPressedImage == picture.nPressedImage ? 0x000000 : 0xE6E6E6;
            IMG_AddTextToBmpBottom(dc.m_hDC, static_cast<HBITMAP>(bmp.m_hObject), caption.pszText, caption.nSize,
                                   hBigFont, crText, caption.nLeftMargin, caption.nRightMargin);
        }
        m_ilBar.Add(&bmp, picture.crMask);
    }
}

void CPhotoDlg::OpenCamera()
{
    // The picture is fitted into the frame, never enlarged, centred and set
    // 3 pixels lower; the camera draws its preview into the same rectangle.
    const CRect rcFrame = ControlRect(IDC_PREVIEW_FRAME);
    const int nAreaLeft = rcFrame.left + 2, nAreaTop = rcFrame.top + 8;
    const int nAreaWidth = rcFrame.Width() - 4, nAreaHeight = rcFrame.Height() - 16;
    int nWidth = m_sizeInfo.previewWidth, nHeight = m_sizeInfo.previewHeight;
    if (nWidth > 0 && nHeight > 0) {
        const double dScale = std::min(double(nAreaWidth) / nWidth, double(nAreaHeight) / nHeight);
        if (dScale <= 1.0) {
            nWidth = int(nWidth * dScale);
            nHeight = int(nHeight * dScale);
        }
    }
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE))
        pPicture->MoveWindow(nAreaLeft + (nAreaWidth - nWidth) / 2, nAreaTop + (nAreaHeight - nHeight) / 2 + 3, nWidth,
                             nHeight);
    const CRect rcPicture = ControlRect(IDC_PICTURE);
    const int nModel = m_calls.GetModel();
    const unsigned uFlags = nModel == MODEL_FOCUS_A || nModel == MODEL_FOCUS_B ? CAM_OPEN_FOCUS_STILL : 0;
    if (!m_calls.OpenCamera(CAM_KIND_FACE, m_hWnd, &rcPicture, uFlags))
        AfxMessageBoxEx(L"Camera error", L"Photo", MB_OK, 0);
}

void CPhotoDlg::DrawBar(CDC* pDC, int nImage) { DrawControlImage(pDC, m_ilBar, nImage, IDC_BAR); }

void CPhotoDlg::DrawBar(int nImage)
{
    CClientDC dc(this);
    DrawBar(&dc, nImage);
}

void CPhotoDlg::OnPaint()
{
    CPaintDC dc(this);
    DrawBar(&dc, BAR_NONE);
}

UINT CPhotoDlg::HitTest(CPoint point) { return ControlAt(point, HIT_ORDER); }

void CPhotoDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bPressed = TRUE;
    // A press beside the buttons forgets the last one, so that sliding onto
    // a button afterwards never counts as a press on it.
    m_nPressId = m_nFingerId = HitTest(point);
    if (m_nPressId != 0) DrawBar(PressedImage(m_nPressId));
    CColorBkDialog::OnLButtonDown(nFlags, point);
}

void CPhotoDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bPressed) {
        const UINT nId = HitTest(point);
        if (nId != m_nFingerId) {
            DrawBar(BAR_NONE);
            if (nId != 0) DrawBar(PressedImage(nId));
            m_nFingerId = nId;
        }
    }
    CColorBkDialog::OnMouseMove(nFlags, point);
}

void CPhotoDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_bPressed) {
        CColorBkDialog::OnLButtonUp(nFlags, point);
        return;
    }
    m_bPressed = FALSE;
    DrawBar(BAR_NONE);
    const UINT nId = HitTest(point);
    if (nId == 0 || nId != m_nPressId) return;
    switch (nId) {
    case IDC_EXIT_AREA: EndDialog(IDCANCEL); break;
    case IDC_LIST_AREA: {
        // The list dialog covers the preview: the camera rests meanwhile.
        m_calls.CloseCamera();
        CPhotoManageDlg dlg(this);
        dlg.DoModal();
        OpenCamera();
        break;
    }
    case IDC_CAPTURE_AREA: TakePhoto(); break;
    default: break;
    }
}

void CPhotoDlg::OnOK()
{
    DrawBar(BAR_CAPTURE);
    TakePhoto();
    DrawBar(BAR_NONE);
}

void CPhotoDlg::TakePhoto()
{
    const CAM_SIZE_INFO& info = m_sizeInfo;
    size_t cbFrame = 0;
    // Without a face camera the sizes are zero: nothing to take.
    if (info.rawSize <= 0 || info.rawWidth <= 0 || info.rawHeight <= 0 ||
        !CheckedMul(size_t(info.rawWidth) * size_t(info.rawHeight), size_t(3), cbFrame) ||
        size_t(info.decodedSize) < cbFrame)
        return;
    if (!m_pRawBuffer) m_pRawBuffer.reset(new (std::nothrow) BYTE[size_t(info.rawSize)]);
    if (!m_pPictureBuffer) m_pPictureBuffer.reset(new (std::nothrow) BYTE[size_t(info.decodedSize)]);
    if (!m_pRawBuffer || !m_pPictureBuffer) {
        AfxMessageBoxEx(L"Out of memory!", L"Photo", MB_OK, 0);
        FreeBuffers();
        return;
    }
    // A capture that took nothing leaves the buffer as it was: saving it
    // would store an old or unwritten picture as a new photo.
    if (!m_calls.Capture(m_pRawBuffer.get(), info.rawSize)) return;
    if (!m_calls.DecodeToBmp(m_pRawBuffer.get(), m_pPictureBuffer.get())) return;
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) {
        pPicture->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        IMG_DisplayRGB24BmpData(pPicture->m_hWnd, m_pPictureBuffer.get(), info.rawWidth, info.rawHeight);
    }
    SetTimer(TIMER_SAVE, FREEZE_MS, nullptr);
}

void CPhotoDlg::SavePhoto()
{
    const CAM_SIZE_INFO& info = m_sizeInfo;
    // The picture size and 54 for the cameras' widths (rows of whole 32-bit
    // words); a row that needs padding makes the file longer, not short.
    const size_t cbRow = (size_t(info.rawWidth) * 3 + 3) & ~size_t(3);
    size_t cbPixels = 0, cbBmp = 0;
    if (m_pPictureBuffer && CheckedMul(cbRow, size_t(info.rawHeight), cbPixels) &&
        CheckedAdd(cbPixels, size_t(IMG_BMP_HEADER_SIZE), cbBmp) && cbBmp <= 0x7FFFFFFFu) {
        if (!GrowBmpBuffer(cbBmp)) {
            AfxMessageBoxEx(L"Out of memory!", L"Photo", MB_OK, 0);
        } else if (IMG_AddBmpHeaderToRGB24(s_bmpBuffer.data(), int(cbBmp), m_pPictureBuffer.get(), info.decodedSize,
                                    info.rawWidth, info.rawHeight) == IMG_OK) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            // A missing folder or a full card: the photo is dropped quietly.
            const std::wstring name = NewPhotoName(PHOTO_FOLDER, now);
            if (!name.empty()) WritePhotoFile(name, std::span<const BYTE>(s_bmpBuffer.data(), cbBmp));
        }
    }
    if (CWnd* pPicture = GetDlgItem(IDC_PICTURE)) pPicture->ShowWindow(SW_HIDE);
}

void CPhotoDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_SAVE) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    KillTimer(TIMER_SAVE);
    SavePhoto();
}

void CPhotoDlg::OnDarkMode() {}

void CPhotoDlg::OnSize(UINT nType, int cx, int cy)
{
    CColorBkDialog::OnSize(nType, cx, cy);
    const bool bPortrait = IsPortrait();
    if (bPortrait == m_bPortrait) return;
    m_bPortrait = bPortrait;
    UiRelayoutDialog(m_hResource, m_hWnd, MAKEINTRESOURCE(bPortrait ? IDD_PHOTO_DIALOG : IDD_PHOTO_DIALOG_WIDE));
}

void CPhotoDlg::FreeBuffers()
{
    m_pRawBuffer.reset();
    m_pPictureBuffer.reset();
}

void CPhotoDlg::OnDestroy()
{
    KillTimer(TIMER_SAVE);
    m_calls.CloseCamera();
    m_calls.CameraExit();
    FreeBuffers();
    m_ilBar.DeleteImageList();
    CColorBkDialog::OnDestroy();
}
