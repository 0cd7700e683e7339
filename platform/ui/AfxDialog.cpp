// CDialog and dialog data exchange: dialogs from the module's templates,
// modal loops that let PreTranslateMessage see every queued message, and
// the transfer of control values to members and back.
#include <algorithm>
#include <cerrno>
#include <cwchar>

#include "ui/AfxCtrl.h"
#include "core/Sync.h"
#include "ui/internal/WindowSystem.h"

// Creates dialogs from a template that is either passed in directly or found by numeric ID in the
// module's resources, and moves values between controls and member variables. DoModal disables the
// owner and creates a modeless window. RunModalLoop then pumps messages until EndModalLoop clears
// m_bContinueModal, the window is destroyed or a quit arrives. Create and CreateIndirect make a
// modeless dialog with no loop. WM_INITDIALOG leads to OnInitDialog, which fills the controls
// through UpdateData(FALSE). OnOK reads them back with UpdateData(TRUE) and closes only if that
// succeeds. Every DDX_ and DDV_ function returns at once after CDataExchange::Fail has set
// m_bFailed.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOkCommand)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancelCommand)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() : m_hResource(AfxGetResourceHandle()) {}

// The ID is also encoded as a template name, so both fields name the same template; FindTemplate
// looks it up by m_nIdTemplate.
CDialog::CDialog(UINT nIdTemplate, CWnd* pParentWnd)
    : m_nIdTemplate(nIdTemplate), m_pParentWnd(pParentWnd), m_hResource(AfxGetResourceHandle())
{
    m_lpszTemplateName = MAKEINTRESOURCE(nIdTemplate);
}

CDialog::CDialog(LPCTSTR pszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(pszTemplateName), m_pParentWnd(pParentWnd), m_hResource(AfxGetResourceHandle())
{
    // m_nIdTemplate is assigned only when the name is really an integer ID; a string name leaves
    // it as it was.
    if (IS_INTRESOURCE(pszTemplateName)) m_nIdTemplate = UINT(reinterpret_cast<uintptr_t>(pszTemplateName));
}

CDialog::~CDialog() = default;

const DLGTEMPLATEDATA* CDialog::FindTemplate() const
{
    // A template given to CreateIndirect takes precedence over the resource lookup. A null result
    // makes DoModal return -1 and Create return FALSE.
    if (m_pTemplate) return m_pTemplate;
    return UiFindDialogTemplate(m_hResource, m_nIdTemplate);
}

namespace {
// The window a dialog without a parent belongs to: the thread's active one.
HWND OwnerFor(CWnd* pParentWnd)
{
    // Without a parent, the thread's active window is used, or else the main window if it lives on
    // this thread; the loop below climbs past child-style windows so the owner is the first
    // non-child ancestor.
    HWND h = pParentWnd ? pParentWnd->m_hWnd : ::GetActiveWindow();
    if (!h) {
        CWnd* pMain = AfxGetMainWnd();
        if (pMain && ::IsWindow(pMain->m_hWnd) && ::GetWindowThreadProcessId(pMain->m_hWnd, nullptr) == ::GetCurrentThreadId())
            h = pMain->m_hWnd;
    }
    while (h && IsChildStyle(DWORD(::GetWindowLongW(h, GWL_STYLE)))) h = ::GetParent(h);
    return h;
}
}

INT_PTR CDialog::DoModal()
{
    const DLGTEMPLATEDATA* pTemplate = FindTemplate();
    if (!pTemplate) return -1;
    HWND hOwner = OwnerFor(m_pParentWnd);
    // If the dialog's own window resolves as owner, no owner is used, so the dialog does not
    // disable itself.
    if (hOwner == m_hWnd) hOwner = nullptr;
    // Records whether this call disabled the owner, so only an owner that was enabled before is
    // re-enabled.
    const bool bEnableOwner = hOwner && ::IsWindowEnabled(hOwner);
    if (bEnableOwner) ::EnableWindow(hOwner, FALSE);
    m_bModal = true;
    m_bContinueModal = true;
    // Stays -1 if the loop ends without EndModalLoop, for example when the window is destroyed or
    // a quit message arrives.
    m_nModalResult = -1;
    // Arms the creation hook for the next window; it is disarmed right after the call whether or
    // not creation succeeded.
    HookNextCreate();
    // The window is created modeless; modality comes only from the disabled owner and the loop
    // below.
    HWND hDlg = ::CreateDialogIndirectParamW(m_hResource, pTemplate, hOwner, nullptr, 0);
    UiHookNextCreate(nullptr, nullptr);
    if (hDlg && m_hWnd) RunModalLoop();
    // Hidden before the owner is re-enabled and activated, and destroyed only afterwards.
    if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    if (bEnableOwner) ::EnableWindow(hOwner, TRUE);
    if (hOwner && ::IsWindow(hOwner)) ::SetActiveWindow(hOwner);
    if (m_hWnd) DestroyWindow();
    m_bModal = false;
    return hDlg ? m_nModalResult : -1;
}

int CDialog::RunModalLoop(DWORD)
{
    while (m_bContinueModal && m_hWnd) {
        // Shows the dialog on the first pass if the template did not make it visible, and again if
        // it is hidden while the loop runs.
        if (!::IsWindowVisible(m_hWnd)) {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
        }
        MSG msg;
        // Prunes temporary GDI and DC wrappers only when no message is waiting.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) AfxCleanupTemporaries();
        // A false return is treated as a quit; it is posted again so the enclosing message loop
        // ends too.
        if (!AfxPumpMessage()) {
            ::PostQuitMessage(0);
            break;
        }
    }
    return m_nModalResult;
}

void CDialog::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    m_bContinueModal = false;
    // The posted WM_NULL gives the pump a message to return on, so the loop re-checks
    // m_bContinueModal even when no other input arrives.
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

void CDialog::EndDialog(int nResult)
{
    // A modal dialog also needs its own loop stopped; a modeless one only gets the system call.
    if (m_bModal) EndModalLoop(nResult);
    if (m_hWnd) ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::Create(UINT nIdTemplate, CWnd* pParentWnd)
{
    m_nIdTemplate = nIdTemplate;
    m_lpszTemplateName = MAKEINTRESOURCE(nIdTemplate);
    // A null parent keeps the parent set by the constructor.
    if (pParentWnd) m_pParentWnd = pParentWnd;
    const DLGTEMPLATEDATA* pTemplate = FindTemplate();
    if (!pTemplate) return FALSE;
    return CreateIndirect(pTemplate, m_pParentWnd);
}

BOOL CDialog::Create(LPCTSTR pszTemplateName, CWnd* pParentWnd)
{
    // Only integer template names are accepted; a string name returns FALSE without creating
    // anything.
    if (!IS_INTRESOURCE(pszTemplateName)) return FALSE;
    return Create(UINT(reinterpret_cast<uintptr_t>(pszTemplateName)), pParentWnd);
}

BOOL CDialog::CreateIndirect(const DLGTEMPLATEDATA* pTemplate, CWnd* pParentWnd)
{
    if (!pTemplate) return FALSE;
    // Stored so that later FindTemplate calls, such as one from DoModal, return this template.
    m_pTemplate = pTemplate;
    if (pParentWnd) m_pParentWnd = pParentWnd;
    HookNextCreate();
    // The parent's handle is used as owner directly, without OwnerFor's climbing and without
    // disabling it.
    HWND hDlg = ::CreateDialogIndirectParamW(m_hResource, pTemplate, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, nullptr, 0);
    UiHookNextCreate(nullptr, nullptr);
    return hDlg != nullptr;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog()
{
    // Pushes members into controls; an override that calls this base keeps that step.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation leaves the dialog open, with focus already moved to the offending
    // control by Fail.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!m_hWnd || !pMsg) return FALSE;
    // Only keyboard messages for the dialog or any of its descendants reach IsDialogMessage, which
    // handles Tab, arrow, Enter and Esc navigation; everything else is dispatched normally.
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

// Dialog data exchange.
HWND CDataExchange::PrepareCtrl(int nIdc)
{
    // Records the ID for Fail and DDV_MaxChars, so a DDV_ call acts on the control of the DDX_
    // call just before it. A missing control yields null, and the callers then skip silently.
    m_nLastId = nIdc;
    return ::GetDlgItem(m_pDlgWnd->m_hWnd, nIdc);
}

void CDataExchange::Fail()
{
    // Only the first failure moves focus and selects all the text, so focus stays on the first bad
    // control.
    if (!m_bFailed) {
        if (HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_nLastId)) {
            ::SetFocus(h);
            ::SendMessageW(h, EM_SETSEL, 0, -1);
        }
    }
    m_bFailed = true;
}

void DDX_Control(CDataExchange* pDX, int nIdc, CWnd& rControl)
{
    // A control that is already attached is skipped, so repeated exchanges do not subclass it
    // twice; a missing control leaves it unattached.
    if (pDX->m_bFailed || rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (h) rControl.SubclassWindow(h);
}

void DDX_Text(CDataExchange* pDX, int nIdc, CString& value)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    if (pDX->m_bSaveAndValidate) CWnd::FromHandle(h)->GetWindowText(value);
    else ::SetWindowTextW(h, value);
}

namespace {
// Loading writes floats with 15 significant digits (0.1 becomes "0.1", 1e20 becomes "1e+20") and
// integers in decimal. Saving trims the text, which must then parse completely: "12a" stops at 'a'
// and an empty string leaves pEnd at the start, so both fail. Failure keeps the old value, shows a
// message and calls Fail.
template <class T>
void ExchangeNumber(CDataExchange* pDX, int nIdc, T& value, bool bSigned, bool bFloat = false)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    if (!pDX->m_bSaveAndValidate) {
        std::wstring text;
        if constexpr (std::is_floating_point_v<T>) text = FormatWide(L"%.*g", 15, double(value));
        else text = bSigned ? std::to_wstring(static_cast<long long>(value)) : std::to_wstring(static_cast<unsigned long long>(value));
        ::SetWindowTextW(h, text.c_str());
        return;
    }
    CString text;
    CWnd::FromHandle(h)->GetWindowText(text);
    text.Trim();
    wchar_t* pEnd = nullptr;
    // Cleared so that an ERANGE from this parse alone is detected.
    errno = 0;
    bool bOk = false;
    if (bFloat) {
        const double d = wcstod(text, &pEnd);
        bOk = pEnd != text.GetString() && *pEnd == 0 && errno == 0;
        if (bOk) value = T(d);
    } else if (bSigned) {
        const long long n = wcstoll(text, &pEnd, 10);
        // The long long result is range-checked against T, so "3000000000" is rejected for int.
        bOk = pEnd != text.GetString() && *pEnd == 0 && errno == 0 && n >= std::numeric_limits<T>::min() &&
              n <= std::numeric_limits<T>::max();
        if (bOk) value = T(n);
    } else {
        const unsigned long long n = wcstoull(text, &pEnd, 10);
        // wcstoull accepts "-1" without error and wraps it to the maximum value, hence the
        // explicit minus check.
        bOk = pEnd != text.GetString() && *pEnd == 0 && errno == 0 && text.Find(L'-') < 0 &&
              n <= (unsigned long long)std::numeric_limits<T>::max();
        if (bOk) value = T(n);
    }
    if (!bOk) {
        AfxMessageBox(bFloat ? L"Please enter a number." : L"Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
}

void DDX_Text(CDataExchange* pDX, int nIdc, int& value) { ExchangeNumber(pDX, nIdc, value, true); }
void DDX_Text(CDataExchange* pDX, int nIdc, UINT& value) { ExchangeNumber(pDX, nIdc, value, false); }
void DDX_Text(CDataExchange* pDX, int nIdc, long& value) { ExchangeNumber(pDX, nIdc, value, true); }
// For double, bSigned has no effect, because bFloat selects the wcstod branch.
void DDX_Text(CDataExchange* pDX, int nIdc, double& value) { ExchangeNumber(pDX, nIdc, value, true, true); }

void DDX_Check(CDataExchange* pDX, int nIdc, int& value)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    // Saving stores 0, 1 or 2 for unchecked, checked or indeterminate; loading clamps into that
    // range, so 5 sets the indeterminate state.
    if (pDX->m_bSaveAndValidate) value = int(::SendMessageW(h, BM_GETCHECK, 0, 0));
    else ::SendMessageW(h, BM_SETCHECK, WPARAM(std::clamp(value, 0, 2)), 0);
}

// nIdc must be the first button of a group. Sibling windows are walked in z-order until the next
// WS_GROUP window, and only radio buttons advance the index. Saving yields -1 when none is
// checked. Loading 1 into buttons A, B, C checks B, while -1 unchecks all.
void DDX_Radio(CDataExchange* pDX, int nIdc, int& value)
{
    if (pDX->m_bFailed) return;
    HWND hFirst = pDX->PrepareCtrl(nIdc);
    if (!hFirst) return;
    if (pDX->m_bSaveAndValidate) value = -1;
    int nIndex = 0;
    HWND hParent = pDX->m_pDlgWnd->m_hWnd;
    HWND h = hFirst;
    do {
        if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageW(h, BM_GETCHECK, 0, 0)) value = nIndex;
            } else {
                ::SendMessageW(h, BM_SETCHECK, nIndex == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++nIndex;
        }
        h = ::GetWindow(h, GW_HWNDNEXT);
    } while (h && !(::GetWindowLongW(h, GWL_STYLE) & WS_GROUP));
    (void)hParent;
}

void DDX_CBIndex(CDataExchange* pDX, int nIdc, int& index)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    // With no selection CB_GETCURSEL gives CB_ERR, -1; loading -1 clears the selection.
    if (pDX->m_bSaveAndValidate) index = int(::SendMessageW(h, CB_GETCURSEL, 0, 0));
    else ::SendMessageW(h, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_LBIndex(CDataExchange* pDX, int nIdc, int& index)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    // Same as the combo box version, -1 meaning no selection; it uses single-selection list box
    // messages.
    if (pDX->m_bSaveAndValidate) index = int(::SendMessageW(h, LB_GETCURSEL, 0, 0));
    else ::SendMessageW(h, LB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIdc, CString& value)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    // Saving reads the edit text, which may be typed text not in the list. Loading selects the
    // first item starting with value; if none matches, the text goes straight into the edit field.
    if (pDX->m_bSaveAndValidate) CWnd::FromHandle(h)->GetWindowText(value);
    else if (::SendMessageW(h, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR)
        ::SetWindowTextW(h, value);
}

void DDX_LBString(CDataExchange* pDX, int nIdc, CString& value)
{
    if (pDX->m_bFailed) return;
    HWND h = pDX->PrepareCtrl(nIdc);
    if (!h) return;
    // Saving yields the selected item's text, or an empty string with no selection. Loading
    // selects the first item with that prefix; if there is no match, the selection is left as it
    // was.
    if (pDX->m_bSaveAndValidate) {
        const int n = int(::SendMessageW(h, LB_GETCURSEL, 0, 0));
        if (n >= 0) static_cast<CListBox*>(CWnd::FromHandle(h))->GetText(n, value);
        else value.Empty();
    } else {
        ::SendMessageW(h, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(value.GetString()));
    }
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bFailed) return;
    // Saving checks the length in characters; loading limits the control last prepared, so this
    // must follow the DDX_Text for the same control.
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        AfxMessageBox(FormatWide(L"Enter no more than %d characters.", nChars).c_str(), MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    } else if (!pDX->m_bSaveAndValidate) {
        if (HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, pDX->m_nLastId)) ::SendMessageW(h, EM_LIMITTEXT, WPARAM(nChars), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Checks only when saving, after the matching DDX_Text filled value, with inclusive bounds:
    // for 1 to 10, 10 passes and 0 fails.
    if (pDX->m_bFailed || !pDX->m_bSaveAndValidate) return;
    if (value < minVal || value > maxVal) {
        AfxMessageBox(FormatWide(L"Enter an integer between %d and %d.", minVal, maxVal).c_str(), MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    // Same inclusive check for unsigned values, skipped on load or after an earlier failure.
    if (pDX->m_bFailed || !pDX->m_bSaveAndValidate) return;
    if (value < minVal || value > maxVal) {
        AfxMessageBox(FormatWide(L"Enter an integer between %u and %u.", minVal, maxVal).c_str(), MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
