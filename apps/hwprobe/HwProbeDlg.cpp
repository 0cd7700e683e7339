// The test menu.
#include "HwProbeDlg.h"

#include "DisplayDlg.h"
#include "FacialDlg.h"
#include "FingerDlg.h"
#include "IrisDlg.h"
#include "KeyDlg.h"
#include "MemoryTestDlg.h"
#include "ProbeCalls.h"
#include "PowerDlg.h"
#include "Resources.h"
#include "UtilBase.h"
#include "TouchScreenDlg.h"
#include "VibrationMoto.h"
#include "VoiceDlg.h"

namespace {
// Module numbers passed to CanOpenModulePower before the GPRS and barcode tests may open.
constexpr int MODULE_GPRS = 2;
constexpr int MODULE_SYMBOL_BARCODE = 10;

// Model numbers as GetModel reports them; Refusal uses them to decide which tests may open.
constexpr int MODEL_SNT3 = 5;
constexpr int MODEL_KESTRANE = 10;
constexpr int MODEL_IRIS = 15;
constexpr int MODEL_NO_MODEM = 20;

// A square screen counts as landscape.
bool IsPortrait() { return GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN); }
}

// Every menu button from IDC_BTN_KEY to IDC_BTN_SYMBARCODE reaches OnMenuButton, so these button
// ids must stay a contiguous range.
BEGIN_MESSAGE_MAP(CHwProbeDlg, CDialog)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_BTN_KEY, IDC_BTN_SYMBARCODE, &CHwProbeDlg::OnMenuButton)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CHwProbeDlg::CHwProbeDlg(CProbeCalls& calls, CWnd* pParent) : CDialog(IDD_HWPROBE_DIALOG, pParent), m_calls(calls) {}

BOOL CHwProbeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The icon is loaded from the module that UiModuleOf gives for MENU_BUTTONS, and set as both
    // the large and the small icon.
    m_hIcon = ::LoadIconW(UiModuleOf(&MENU_BUTTONS), MAKEINTRESOURCE(IDR_MAINFRAME));
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    // Records the starting orientation, so OnSize relays out the dialog only when the orientation
    // changes.
    m_bPortrait = IsPortrait();
    return TRUE;
}

const wchar_t* CHwProbeDlg::Refusal(UINT nId)
{
    // The model is asked at every press: the tests differ per model and the
    // three texts differ as the terminal has always shown them.
    switch (nId) {
    case IDC_BTN_GPRS:
        // The model is checked before the power, so a terminal without a modem is never asked to
        // power one.
        if (m_calls.GetModel() == MODEL_NO_MODEM) return L"Device does not support";
        if (m_calls.CanOpenModulePower(MODULE_GPRS) == 0) return L"Low voltage,cannot open";
        return nullptr;
    case IDC_BTN_FINGER_ADJUST:
        return m_calls.GetModel() == MODEL_NO_MODEM ? L"Device does't support" : nullptr;
    case IDC_BTN_IRIS: {
        const int nModel = m_calls.GetModel();
        // Only the IRIS and KESTRANE models pass.
        return nModel != MODEL_IRIS && nModel != MODEL_KESTRANE ? L"Device does't support" : nullptr;
    }
    case IDC_BTN_MRZ:
        return m_calls.GetModel() != MODEL_SNT3 ? L"Device does not support" : nullptr;
    case IDC_BTN_SYMBARCODE:
        if (m_calls.GetModel() != MODEL_SNT3) return L"Device not supported";
        if (m_calls.CanOpenModulePower(MODULE_SYMBOL_BARCODE) == 0) return L"Low voltage,cannot open";
        return nullptr;
    default:
        return nullptr;
    }
}

void CHwProbeDlg::OnMenuButton(UINT nId)
{
    if (nId == IDC_BTN_SYMBARCODE) RetailMsg(L"Symbol OnBnClickedBtnSymbarcode.....................1");
    // A refused press shows its text and opens nothing.
    if (const wchar_t* pszRefusal = Refusal(nId)) {
        ::MessageBoxW(m_hWnd, pszRefusal, L"HwProbe", MB_OK);
        return;
    }
    RunTest(nId);
}

void CHwProbeDlg::RunTest(UINT nId)
{
    // Each test is built for one run, so no state survives between runs.
    switch (nId) {
    case IDC_BTN_KEY: {
        CKeyDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_MEMORY: {
        CMemoryTestDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_DISPLAY: {
        CDisplayDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_SCREEN: {
        CTouchScreenDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_POWER: {
        CPowerDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_FINGER: {
        CFingerDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_FACIAL: {
        CFacialDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_IRIS: {
        CIrisDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_VOICE: {
        CVoiceDlg dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    case IDC_BTN_VIBRATION: {
        CVibrationMoto dlg(m_calls, this);
        dlg.DoModal();
        break;
    }
    default:
        // "Barcode" and the unlabelled button belong to no group and never
        // open anything.
        if (!RunDeviceTest(nId, m_calls, this) && !RunModemTest(nId, m_calls, this) &&
            !RunWifiTest(nId, m_calls, this) && !RunBluetoothTest(nId, m_calls, this) &&
            !RunPrinterTest(nId, m_calls, this))
            return;
        break;
    }
    // After a test closes, the focus goes back to the button that opened it.
    if (CWnd* pButton = GetDlgItem(int(nId))) pButton->SetFocus();
}

void CHwProbeDlg::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // The landscape template holds none of the menu's controls, so turning
    // the screen sideways leaves the buttons where they are.
    const bool bPortrait = IsPortrait();
    // Size messages that keep the orientation, such as a plain resize, do nothing.
    if (bPortrait == m_bPortrait) return;
    m_bPortrait = bPortrait;
    // Portrait uses IDD_HWPROBE_DIALOG and landscape uses IDD_HWPROBE_DIALOG_WIDE.
    UiRelayoutDialog(m_hResource, m_hWnd, MAKEINTRESOURCE(bPortrait ? IDD_HWPROBE_DIALOG : IDD_HWPROBE_DIALOG_WIDE));
}
