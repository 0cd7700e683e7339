/*
 * CKeyStateDlg reads the lock keys' toggle bits on a repeating timer and shows each key's picture
 * only while that key is on. It shows itself without taking activation while any picture is shown,
 * and hides otherwise. Once the service's quit flag is set, its next tick closes it, and closing
 * destroys the window, which ends the loop of the thread that runs it. CKeyLockSign sets its shape
 * bitmap before its window exists and paints that bitmap as its background.
 */
#include "KeyStateDlg.h"

#include "KeyLockResources.h"
#include "UtilBase.h"

namespace {
constexpr UINT_PTR CHECK_TIMER = 100;
constexpr UINT CHECK_MS = 3000;
constexpr UINT CHECK_SOON_MS = 500;
constexpr int VK_CAPS_LOCK = 20;
constexpr int VK_NUM_LOCK = 144;
// A pop-up that is not shown until its owner places it.
constexpr DWORD SIGN_STYLE = 0xC0000000;
}

BEGIN_MESSAGE_MAP(CKeyStateDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CKeyStateDlg::CKeyStateDlg(const KeyStateCalls& calls, CWnd* pParent) : CDialog(IDD_KEY_STATE, pParent), m_calls(calls)
{
    RegisterKeyLockResources();
}

BOOL CKeyStateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The template has no WS_VISIBLE; hiding here keeps the dialog out of sight until the first
    // tick finds a lock key on, up to three seconds later.
    ShowWindow(SW_HIDE);
    SetTimer(CHECK_TIMER, CHECK_MS, nullptr);
    return TRUE;
}

void CKeyStateDlg::SetCheckTimer()
{
    // Killing first restarts the count; the timer then keeps repeating every half second, as
    // nothing sets it back to three seconds.
    KillTimer(CHECK_TIMER);
    SetTimer(CHECK_TIMER, CHECK_SOON_MS, nullptr);
}

BOOL CKeyStateDlg::PreTranslateMessage(MSG*)
{
    RetailMsg(L"CKeyStateDlg::PreTranslateMessage.........");
    return FALSE;
}

// A lock key held down reads negative; only the toggle bit says whether it is on.
bool CKeyStateDlg::IsToggled(int nVirtKey) const { return (m_calls.pfnGetKeyState(nVirtKey) & 0x0001) != 0; }

void CKeyStateDlg::ShowIndicator(BOOL& bShown, UINT nIdPicture, bool bOn)
{
    // Acts only on a change: if Caps Lock stays on from one tick to the next, the picture is left
    // alone and the flag kept.
    if (bOn == (bShown != FALSE)) return;
    if (CWnd* pPicture = GetDlgItem(int(nIdPicture))) pPicture->ShowWindow(bOn ? SW_SHOW : SW_HIDE);
    bShown = bOn ? TRUE : FALSE;
}

void CKeyStateDlg::OnTimer(UINT_PTR nIdEvent)
{
    // Checked before the timer's id, so any tick ends the indicator; the timer is killed first so
    // that no tick arrives while it closes.
    if (m_calls.pfnIsServiceQuitting()) {
        KillTimer(CHECK_TIMER);
        SendMessage(WM_CLOSE);
        return;
    }
    if (nIdEvent == CHECK_TIMER) {
        ShowIndicator(m_bCapsShown, IDC_CAPS_LOCK_PICTURE, IsToggled(VK_CAPS_LOCK));
        ShowIndicator(m_bNumShown, IDC_NUM_LOCK_PICTURE, IsToggled(VK_NUM_LOCK));
        const bool bAny = m_bCapsShown || m_bNumShown;
        // The indicator never takes the focus from the program being typed in.
        if (bAny && !IsWindowVisible()) ShowWindow(SW_SHOWNOACTIVATE);
        else if (!bAny && IsWindowVisible()) ShowWindow(SW_HIDE);
    }
    CDialog::OnTimer(nIdEvent);
}

// The indicator runs without a modal loop: closing it ends it.
void CKeyStateDlg::OnClose() { DestroyWindow(); }
void CKeyStateDlg::OnCancel() { DestroyWindow(); }

void CKeyStateDlg::OnDestroy()
{
    CDialog::OnDestroy();
    RetailMsg(L"CKeyStateDlg::OnDestroy..........");
    KillTimer(CHECK_TIMER);
}

BEGIN_MESSAGE_MAP(CKeyLockSign, CBitmapShapedWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CKeyLockSign::Create(CWnd* pParent, const RECT* pRect, UINT nId, CBitmap* pBitmap, COLORREF crTransparent)
{
    if (pBitmap == nullptr || pBitmap->m_hObject == nullptr || pRect == nullptr) return FALSE;
    // Set before CreateEx, so that FitToBitmap in OnCreate finds the bitmap.
    SetShapeBitmap(pBitmap, crTransparent);
    RetailMsg(L"CKeyLockSign::Create............");
    return CreateEx(0, nullptr, L"", SIGN_STYLE, *pRect, pParent, nId);
}

int CKeyLockSign::OnCreate(LPCREATESTRUCT pCreateStruct)
{
    if (CWnd::OnCreate(pCreateStruct) == -1) return -1;
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    RetailMsg(L"CKeyLockSign::OnCreate %d,%d,%d,%d", int(rcWindow.left), int(rcWindow.top), int(rcWindow.right),
              int(rcWindow.bottom));
    FitToBitmap();
    return 0;
}

BOOL CKeyLockSign::OnEraseBkgnd(CDC* pDC)
{
    // Returning TRUE marks the background as done, so nothing is erased over the painted bitmap.
    PaintBitmap(pDC);
    return TRUE;
}
