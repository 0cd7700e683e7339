// The iris cameras' test.
#include "IrisDlg.h"

#include <new>

#include "ImgKit.h"
#include "Resources.h"
#include "core/Checked.h"

namespace {
// These are the values of m_nEye; left is 1, which is also its starting value.
constexpr int EYE_LEFT = 1, EYE_RIGHT = 0;
constexpr int MODEL_BOTH_EYES = 15;
}

BEGIN_MESSAGE_MAP(CIrisDlg, CDialog)
    ON_BN_CLICKED(IDC_CAPTURE, &CIrisDlg::OnCapture)
    ON_BN_CLICKED(IDC_IRIS_LEFT, &CIrisDlg::OnLeftIris)
    ON_BN_CLICKED(IDC_IRIS_RIGHT, &CIrisDlg::OnRightIris)
    ON_BN_CLICKED(IDC_TEST_OK, &CIrisDlg::OnExit)
    ON_BN_CLICKED(IDC_TEST_EXIT, &CIrisDlg::OnExit)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CIrisDlg::CIrisDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_IRIS, pParent), m_calls(calls) {}

// Gives a control's rect in the dialog's client coordinates; a missing control yields the empty
// rect (0,0,0,0).
CRect CIrisDlg::ClientRectOf(UINT nId)
{
    CRect rc(0, 0, 0, 0);
    if (CWnd* pControl = GetDlgItem(int(nId))) {
        pControl->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

BOOL CIrisDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_calls.CameraInit();
    // The left camera always opens first, with flag 1 whatever the model.
    m_calls.GetSizeInfo(CAM_KIND_IRIS_LEFT, &m_info);
    const CRect rcPreview = ClientRectOf(IDC_PICTURE);
    if (!m_calls.OpenCamera(CAM_KIND_IRIS_LEFT, m_hWnd, &rcPreview, 1)) {
        ::MessageBoxW(m_hWnd, L"Iris Camera error", L"HwProbe", MB_OK);
        // On failure neither eye button is checked, and the dialog stays open without a preview.
        return FALSE;
    }
    CheckDlgButton(IDC_IRIS_LEFT, BST_CHECKED);
    m_nEye = EYE_LEFT;
    // Only the both-eyes model gets both eye buttons enabled here; other models keep the
    // template's state.
    if (m_calls.GetModel() == MODEL_BOTH_EYES) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IRIS_LEFT), TRUE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IRIS_RIGHT), TRUE);
    }
    return TRUE;
}

void CIrisDlg::OnCapture()
{
    // The two eyes may report different sizes: the buffers follow the
    // current eye's, so a capture never writes past them.
    const size_t cbRaw = size_t(std::max(m_info.rawSize, 0));
    const size_t cbDecoded = size_t(std::max(m_info.decodedSize, 0));
    if (m_raw.size() != cbRaw || m_decoded.size() != cbDecoded) {
        try {
            m_raw.assign(cbRaw, 0);
            m_decoded.assign(cbDecoded, 0);
        } catch (const std::bad_alloc&) {
            m_raw = {};
            m_decoded = {};
            return;
        }
    }
    m_calls.Capture(m_raw.data(), m_info.rawSize);
    m_calls.DecodeToBmp(m_raw.data(), m_decoded.data());
    size_t cbPicture = 0;
    // The still is shown only if a 24-bit picture of rawWidth by rawHeight fits the decoded
    // buffer; for example, 640×480 needs 921 600 bytes. CheckedMul refuses a product that
    // overflows.
    if (m_info.rawWidth > 0 && m_info.rawHeight > 0 &&
        CheckedMul(size_t(m_info.rawWidth) * 3, size_t(m_info.rawHeight), cbPicture) && cbPicture <= m_decoded.size())
        IMG_DisplayRGB24BmpData(::GetDlgItem(m_hWnd, IDC_IRIS_STILL), m_decoded.data(), m_info.rawWidth,
                                m_info.rawHeight);
}

void CIrisDlg::SwitchEye(int nEye)
{
    if (nEye == m_nEye) return;
    // The rect is taken before the camera closes. The new eye's sizes go into a local, so m_info
    // and m_nEye change only once the new camera opens.
    const CRect rcPreview = ClientRectOf(IDC_PICTURE);
    m_calls.CloseCamera();
    const unsigned int uFlags = m_calls.GetModel() == MODEL_BOTH_EYES ? 1 : 0;
    const int nKind = nEye == EYE_LEFT ? CAM_KIND_IRIS_LEFT : CAM_KIND_IRIS_RIGHT;
    CAM_SIZE_INFO info{};
    m_calls.GetSizeInfo(nKind, &info);
    if (!m_calls.OpenCamera(nKind, m_hWnd, &rcPreview, uFlags)) {
        ::MessageBoxW(m_hWnd, L"Iris Camera error", L"HwProbe", MB_OK);
        return;
    }
    m_info = info;
    m_nEye = nEye;
}

void CIrisDlg::OnLeftIris()
{
    // Clears the other eye's check by hand before switching.
    CheckDlgButton(IDC_IRIS_RIGHT, BST_UNCHECKED);
    SwitchEye(EYE_LEFT);
}

void CIrisDlg::OnRightIris()
{
    CheckDlgButton(IDC_IRIS_LEFT, BST_UNCHECKED);
    SwitchEye(EYE_RIGHT);
}

void CIrisDlg::OnExit() { EndDialog(IDOK); }

void CIrisDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_calls.CloseCamera();
    m_calls.CameraExit();
}
