// The dialog manager: dialogs built from templates as data, the dialog
// class, modal loops, keyboard navigation, and the message box.
#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <mutex>

#include "core/Clock.h"
#include "core/LastError.h"
#include "ui/UiTesting.h"
#include "ui/internal/Gdi.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Set when a template names a class that is not registered, or when a control fails without its
// own error code.
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr UINT DIALOG_FONT_OWNED = 0x03F2;  // private: the dialog owns its template font

// Base units. A dialog unit is a quarter of x horizontally and an eighth of y vertically.
struct CBaseUnits {
    int x = 6;
    int y = 13;
};

// A template's font: its face (the default GUI font's without one) at its
// point size on the terminal's 96-dot-per-inch screen.
LOGFONTW TemplateFont(const DLGTEMPLATEDATA& tmpl)
{
    // Starts from the default GUI font. A point size of 0 is taken as 8.
    LOGFONTW lf = DefaultLogFont(DEFAULT_GUI_FONT);
    // 8 points gives -MulDiv(8, 96, 72) = -11. The negative sign asks for that character height.
    lf.lfHeight = -MulDiv(tmpl.nPointSize ? tmpl.nPointSize : 8, 96, 72);
    // At most LF_FACESIZE-1 characters are copied, so the last slot keeps the default font's
    // value.
    if (tmpl.pszFont) wcsncpy(lf.lfFaceName, tmpl.pszFont, LF_FACESIZE - 1);
    return lf;
}

// Dialog units come from the dialog's font as the platform measures it: a
// horizontal unit is a quarter of the average width of the letters, a
// vertical one an eighth of the line height. The terminal's 8-point dialog
// font gives 6 x 13 (160 x 184 units fill the 240-pixel width).
CBaseUnits BaseUnitsFor(const LOGFONTW& lf)
{
    // The full alphabet is measured to get an average letter width.
    static const std::wstring ALPHABET = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const int cxAlphabet = TextWidth(lf, ALPHABET);
    // The average width is halved and rounded up: an alphabet 286 pixels wide gives 11, then
    // (11+1)/2 = 6. The vertical unit is the font's full height. Both are floored at 1.
    return CBaseUnits{std::max(1, (cxAlphabet / 26 + 1) / 2), std::max(1, FontMetrics(lf).nHeight)};
}

// MulDiv rounds the scaled values. With units 6 x 13, x = 10 becomes 15 pixels and y = 8 becomes
// 13.
RECT DialogUnitsToPixels(short x, short y, short cx, short cy, CBaseUnits units)
{
    const int left = MulDiv(x, units.x, 4), top = MulDiv(y, units.y, 8);
    return RECT{left, top, left + MulDiv(cx, units.x, 4), top + MulDiv(cy, units.y, 8)};
}

// A null name fails. Otherwise the lookup uses no instance.
bool ClassExists(LPCWSTR pszClass)
{
    WNDCLASSW wc;
    return pszClass && GetClassInfoW(nullptr, pszClass, &wc);
}

// Only a class name reading exactly "Button", with a push, default push or owner-draw type, counts
// as a push button for the Enter key.
bool IsPushButton(HWND h)
{
    wchar_t szClass[32];
    if (!GetClassNameW(h, szClass, 32) || wcscmp(szClass, L"Button") != 0) return false;
    const LONG style = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
    return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON || style == BS_OWNERDRAW;
}

// A control is a tab stop only if its own style has WS_TABSTOP and WS_VISIBLE and lacks
// WS_DISABLED.
bool CanTakeFocus(HWND h)
{
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Returns the first child, in child order, that passes CanTakeFocus.
HWND FirstTabStop(HWND hDlg)
{
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (CanTakeFocus(h)) return h;
    return nullptr;
}

// Controls that report DLGC_HASSETSEL also get all their text selected.
void FocusControl(HWND hCtl)
{
    SetFocus(hCtl);
    if (SendMessageW(hCtl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(hCtl, EM_SETSEL, 0, -1);
}
}

// Checks the template, sizes the frame around the template's client area, creates the hidden
// dialog and its controls with one shared font, sends WM_INITDIALOG, and shows the dialog only if
// the template asked.
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEDATA pTemplate, HWND hParent, DLGPROC pfnDialog,
                                LPARAM lInitParam)
{
    // The built-in classes are registered first, so ClassExists finds them.
    RegisterSystemClasses();
    // A null template, or a nonzero item count with no item array, fails with
    // ERROR_INVALID_PARAMETER.
    if (!pTemplate || (pTemplate->nItems && !pTemplate->pItems)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Every control class must exist before anything is made.
    for (UINT i = 0; i < pTemplate->nItems; ++i)
        if (!ClassExists(pTemplate->pItems[i].pszClass)) {
            // Any missing class fails the whole call before a window exists.
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
    const LOGFONTW lf = TemplateFont(*pTemplate);
    const CBaseUnits units = BaseUnitsFor(lf);
    // One font serves the dialog and every control. The dialog owns it once DIALOG_FONT_OWNED has
    // been sent, and it is deleted here if the dialog cannot be created.
    HFONT hFont = CreateFontIndirectW(&lf);

    // WS_VISIBLE is removed so the dialog stays hidden while its controls are built and
    // WM_INITDIALOG runs.
    DWORD style = pTemplate->style & ~WS_VISIBLE;
    const bool bChild = IsChildStyle(style);
    if (!bChild) style |= WS_POPUP;
    // A modal frame implies a border, which widens the frame measured below.
    if (style & DS_MODALFRAME) style |= WS_BORDER;
    RECT rc = DialogUnitsToPixels(pTemplate->x, pTemplate->y, pTemplate->cx, pTemplate->cy, units);
    // The template gives the client size; the frame and caption come on top.
    CWindowRec probe;
    // A probe record, 1000 pixels square, with the dialog's styles. The difference between it and
    // its client rectangle is the frame. A 998 by 978 client gives 2 and 22.
    probe.style = style;
    probe.exStyle = pTemplate->exStyle;
    probe.rcWindow = RECT{0, 0, 1000, 1000};
    const RECT rcProbe = ClientRectFor(probe);
    const int cxFrame = 1000 - (rcProbe.right - rcProbe.left), cyFrame = 1000 - (rcProbe.bottom - rcProbe.top);
    int cx = rc.right - rc.left + cxFrame, cy = rc.bottom - rc.top + cyFrame;
    int x = rc.left, y = rc.top;
    // An owned popup is placed relative to its parent's client origin, unless DS_ABSALIGN asks for
    // screen coordinates.
    if (!bChild && hParent && !(style & DS_ABSALIGN)) {
        POINT o{0, 0};
        ClientToScreen(hParent, &o);
        x += o.x;
        y += o.y;
    }
    // DS_CENTER overrides every other placement and centres on the screen.
    if (style & DS_CENTER) {
        x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
    }
    // Child dialogs use the template id as their control id. lInitParam is also passed as the
    // creation parameter.
    HWND hDlg = CreateWindowExW(pTemplate->exStyle | WS_EX_CONTROLPARENT, L"#32770", pTemplate->pszCaption, style, x, y,
                                cx, cy, hParent, bChild ? reinterpret_cast<HMENU>(uintptr_t(pTemplate->id)) : nullptr,
                                hInstance, reinterpret_cast<LPVOID>(lInitParam));
    if (!hDlg) {
        DeleteObject(hFont);
        return nullptr;
    }
    {
        // Marks the record as a dialog and stores the base units that MapDialogRect reads.
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hDlg);
        w->bDialog = true;
        w->nBaseX = units.x;
        w->nBaseY = units.y;
    }
    // From now on DefDlgProcW forwards messages to the dialog procedure.
    SetWindowLongPtrW(hDlg, DWLP_DLGPROC, LONG_PTR(reinterpret_cast<uintptr_t>(pfnDialog)));
    // The font is handed over before any control is made, so a failed control's DestroyWindow
    // still frees it at WM_NCDESTROY.
    SendMessageW(hDlg, DIALOG_FONT_OWNED, reinterpret_cast<WPARAM>(hFont), 0);
    SendMessageW(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    for (UINT i = 0; i < pTemplate->nItems; ++i) {
        const DLGITEMDATA& item = pTemplate->pItems[i];
        const RECT rcItem = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, units);
        // Controls are forced to be children and never popups. Null text becomes an empty string.
        HWND hCtl = CreateWindowExW(item.exStyle, item.pszClass, item.pszText ? item.pszText : L"",
                                    (item.style | WS_CHILD) & ~WS_POPUP, rcItem.left, rcItem.top,
                                    rcItem.right - rcItem.left, rcItem.bottom - rcItem.top, hDlg,
                                    reinterpret_cast<HMENU>(intptr_t(item.id)), hInstance, nullptr);
        // One failed control destroys the whole dialog. Its error is kept, or 1407 is used if it
        // set none.
        if (!hCtl) {
            const DWORD dwError = GetLastError();
            DestroyWindow(hDlg);
            SetLastError(dwError ? dwError : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SendMessageW(hCtl, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    }
    HWND hFirst = FirstTabStop(hDlg);
    // WM_INITDIALOG receives the first tab stop. A nonzero reply asks for default focus. IsWindow
    // guards against the procedure destroying that control.
    if (SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), lInitParam) && hFirst && IsWindow(hFirst))
        FocusControl(hFirst);
    // A dialog that destroyed itself during WM_INITDIALOG yields null.
    if (!IsWindow(hDlg)) return nullptr;
    if (pTemplate->style & WS_VISIBLE) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

// Only integer template ids are looked up. String names fail with the resource-not-found error.
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR pszTemplate, HWND hParent, DLGPROC pfnDialog, LPARAM lInitParam)
{
    const DLGTEMPLATEDATA* pTemplate = IS_INTRESOURCE(pszTemplate)
                                           ? UiFindDialogTemplate(hInstance, UINT(reinterpret_cast<uintptr_t>(pszTemplate)))
                                           : nullptr;
    if (!pTemplate) {
        SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    return CreateDialogIndirectParamW(hInstance, pTemplate, hParent, pfnDialog, lInitParam);
}

namespace {
// Disables the owner only if it was enabled, so a window that was already disabled is not
// re-enabled afterwards. It then pumps messages until EndDialog flags the record or the window
// disappears.
INT_PTR RunModal(HWND hDlg, HWND hOwner)
{
    const bool bOwnerWasEnabled = hOwner && IsWindowEnabled(hOwner);
    if (bOwnerWasEnabled) EnableWindow(hOwner, FALSE);
    if (!IsWindowVisible(hDlg)) ShowWindow(hDlg, SW_SHOW);
    MSG msg;
    while (true) {
        {
            std::lock_guard lock(WS().Lock());
            CWindowRec* w = WS().FindRaw(hDlg);
            // Checked before each wait, so an EndDialog issued inside WM_INITDIALOG ends the loop
            // at once.
            if (!w || w->bEnded) break;
        }
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));  // the outer loop ends too
            break;
        }
        // Messages for other windows are still dispatched, so they keep working while the dialog
        // is up.
        if (!IsDialogMessageW(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // -1 is returned if the dialog's record is gone.
    INT_PTR nResult = -1;
    {
        std::lock_guard lock(WS().Lock());
        if (CWindowRec* w = WS().FindRaw(hDlg)) nResult = w->nResult;
    }
    // The owner is re-enabled before it is reactivated. The dialog itself is destroyed only here,
    // after EndDialog has merely flagged it.
    if (bOwnerWasEnabled) EnableWindow(hOwner, TRUE);
    if (hOwner && GetActiveWindow() == hDlg) SetActiveWindow(hOwner);
    if (IsWindow(hDlg)) DestroyWindow(hDlg);
    return nResult;
}
}

// The parent is replaced by its top-level window, which becomes the owner that RunModal disables.
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEDATA pTemplate, HWND hParent, DLGPROC pfnDialog,
                                LPARAM lInitParam)
{
    HWND hOwner = nullptr;
    if (hParent) {
        std::lock_guard lock(WS().Lock());
        if (CWindowRec* p = WS().FindRaw(hParent)) hOwner = p->TopLevel()->hwnd;
    }
    HWND hDlg = CreateDialogIndirectParamW(hInstance, pTemplate, hOwner, pfnDialog, lInitParam);
    // Creation failure returns -1, the same value RunModal gives for a vanished dialog.
    if (!hDlg) return -1;
    return RunModal(hDlg, hOwner);
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR pszTemplate, HWND hParent, DLGPROC pfnDialog, LPARAM lInitParam)
{
    const DLGTEMPLATEDATA* pTemplate = IS_INTRESOURCE(pszTemplate)
                                           ? UiFindDialogTemplate(hInstance, UINT(reinterpret_cast<uintptr_t>(pszTemplate)))
                                           : nullptr;
    if (!pTemplate) {
        SetLastError(1814);
        return -1;
    }
    return DialogBoxIndirectParamW(hInstance, pTemplate, hParent, pfnDialog, lInitParam);
}

// Records the result and the ended flag under the lock, then posts WM_NULL to the dialog thread's
// queue. A modal loop blocked in GetMessageW therefore wakes and rechecks the flag. The window is
// not destroyed here.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hDlg);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->bEnded = true;
    w->nResult = nResult;
    auto q = WS().QueueFor(w->tid, true);
    q->posted.push_back(MSG{hDlg, WM_NULL, 0, 0, 0, WS().ptCursor});
    WS().Wake(*q);
    return TRUE;
}

// Forwards each message to the dialog procedure first, and falls back to the built-in handling
// when the procedure returns zero.
LRESULT DefDlgProcW(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto pfn = reinterpret_cast<DLGPROC>(uintptr_t(GetWindowLongPtrW(hDlg, DWLP_DLGPROC)));
    if (pfn && uMsg != DIALOG_FONT_OWNED) {
        // The result slot is cleared before each call, so a procedure that returns TRUE without
        // setting it yields 0.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        const INT_PTR r = pfn(hDlg, uMsg, wParam, lParam);
        if (r) {
            switch (uMsg) {
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
            // For colour messages and WM_INITDIALOG the procedure's return value is the answer
            // itself: a brush or the focus flag. For other messages, nonzero means handled and the
            // answer is the stored result.
            case WM_INITDIALOG: return r;
            default: return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
            }
        }
        // FALSE from WM_INITDIALOG means the procedure set focus itself, so the TRUE below is
        // skipped.
        if (uMsg == WM_INITDIALOG) return r;
    }
    switch (uMsg) {
    case DIALOG_FONT_OWNED:
        // The font is kept at DWLP_USER + 8, apart from the DWLP_USER slot that procedures such as
        // BoxProc use.
        SetWindowLongPtrW(hDlg, DWLP_USER + 8, LONG_PTR(wParam));
        return 0;
    case WM_NCDESTROY:
        // The stored font is deleted at the dialog's final destruction.
        if (auto hFont = reinterpret_cast<HGDIOBJ>(uintptr_t(GetWindowLongPtrW(hDlg, DWLP_USER + 8)))) DeleteObject(hFont);
        return 0;
    case WM_ERASEBKGND: {
        auto hdc = reinterpret_cast<HDC>(wParam);
        // The brush comes from WM_CTLCOLORDLG sent to the dialog itself, which reaches its
        // procedure. A null reply falls back to the button-face brush.
        auto hbr = reinterpret_cast<HBRUSH>(SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        if (!hbr) hbr = GetSysColorBrush(COLOR_BTNFACE);
        RECT rc;
        GetClientRect(hDlg, &rc);
        FillRect(hdc, &rc, hbr);
        return 1;
    }
    case WM_CLOSE: {
        HWND hCancel = GetDlgItem(hDlg, IDCANCEL);
        // Close becomes a posted IDCANCEL click, except when a cancel button exists and is
        // disabled.
        if (!hCancel || IsWindowEnabled(hCancel))
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(hCancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            HWND hSaved;
            {
                std::lock_guard lock(WS().Lock());
                CWindowRec* w = WS().FindRaw(hDlg);
                hSaved = w ? w->hwndFocusSaved : nullptr;
            }
            HWND hFocus = GetFocus();
            // On activation, focus already inside the dialog stays put. Otherwise the saved child
            // gets focus, then the first tab stop, then the dialog itself.
            if (hFocus && IsChild(hDlg, hFocus)) return 0;
            if (hSaved && IsWindow(hSaved) && IsChild(hDlg, hSaved) && IsWindowEnabled(hSaved)) SetFocus(hSaved);
            else if (HWND hFirst = FirstTabStop(hDlg)) SetFocus(hFirst);
            else SetFocus(hDlg);
        } else {
            HWND hFocus = GetFocus();
            std::lock_guard lock(WS().Lock());
            CWindowRec* w = WS().FindRaw(hDlg);
            // On deactivation the focused child is remembered for the next activation.
            if (w && hFocus && IsChild(hDlg, hFocus)) w->hwndFocusSaved = hFocus;
        }
        return 0;
    case WM_SETFOCUS:
        if (HWND hFirst = FirstTabStop(hDlg)) SetFocus(hFirst);
        return 0;
    case WM_NEXTDLGCTL: {
        // A nonzero low word in lParam means wParam is the control's handle. Otherwise a nonzero
        // wParam means move to the previous tab stop.
        HWND hNext = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (hNext) FocusControl(hNext);
        return 0;
    }
    case DM_GETDEFID: {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hDlg);
        // Whenever the record exists, the stored id is packed with DC_HASDEFID in the high word.
        return w ? MAKELRESULT(w->nDefId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        std::lock_guard lock(WS().Lock());
        if (CWindowRec* w = WS().FindRaw(hDlg)) w->nDefId = UINT(wParam);
        return TRUE;
    }
    case WM_INITDIALOG:
        // With no procedure, or one that declined, default focus is requested.
        return TRUE;
    default:
        return DefWindowProcW(hDlg, uMsg, wParam, lParam);
    }
}

// The "#32770" class sends everything straight to the default dialog handling.
LRESULT CALLBACK DialogClassProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcW(hDlg, uMsg, wParam, lParam);
}

BOOL IsDialogMessageW(HWND hDlg, LPMSG pMsg)
{
    // Messages for windows outside the dialog return FALSE. Every other message is handled here,
    // either as a navigation key or by being dispatched, and TRUE is returned.
    if (!pMsg || !hDlg || (pMsg->hwnd != hDlg && !IsChild(hDlg, pMsg->hwnd))) return FALSE;
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) {
        // The control sees the key and the message pointer, so it can claim just this message.
        const LRESULT nCode = SendMessageW(pMsg->hwnd, WM_GETDLGCODE, pMsg->wParam, reinterpret_cast<LPARAM>(pMsg));
        if (nCode & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) {
            TranslateMessage(pMsg);
            DispatchMessageW(pMsg);
            return TRUE;
        }
        if (pMsg->message == WM_KEYDOWN) {
            switch (pMsg->wParam) {
            case VK_TAB:
                // A control that wants Tab falls through to normal dispatch.
                if (nCode & DLGC_WANTTAB) break;
                // Shift held moves to the previous tab stop.
                if (HWND hNext = GetNextDlgTabItem(hDlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0))
                    FocusControl(hNext);
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (nCode & DLGC_WANTARROWS) break;
                // Left and Up move back within the group. Landing on a radio button clicks it,
                // which checks it.
                if (HWND hNext = GetNextDlgGroupItem(hDlg, GetFocus(), pMsg->wParam == VK_LEFT || pMsg->wParam == VK_UP)) {
                    SetFocus(hNext);
                    if (SendMessageW(hNext, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(hNext, BM_CLICK, 0, 0);
                }
                return TRUE;
            case VK_RETURN: {
                HWND hFocus = GetFocus();
                int nId;
                HWND hCtl;
                // Enter on a focused push button clicks that button. Otherwise it clicks the
                // default id, or IDOK when none is reported.
                if (hFocus && IsChild(hDlg, hFocus) && IsPushButton(hFocus)) {
                    hCtl = hFocus;
                    nId = GetDlgCtrlID(hFocus);
                } else {
                    const LRESULT nDef = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                    nId = HIWORD(nDef) == DC_HASDEFID ? LOWORD(nDef) : IDOK;
                    hCtl = GetDlgItem(hDlg, nId);
                }
                // The command is sent even when no such control exists, but never for a disabled
                // one.
                if (!hCtl || IsWindowEnabled(hCtl))
                    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(hCtl));
                return TRUE;
            }
            case VK_ESCAPE:
            case VK_CANCEL: {
                // Unlike WM_CLOSE, Escape sends the IDCANCEL command synchronously.
                HWND hCancel = GetDlgItem(hDlg, IDCANCEL);
                if (!hCancel || IsWindowEnabled(hCancel))
                    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(hCancel));
                return TRUE;
            }
            default: break;
            }
        }
    }
    TranslateMessage(pMsg);
    DispatchMessageW(pMsg);
    return TRUE;
}

// Scans only direct children, under the lock, and returns the first one with the id.
HWND GetDlgItem(HWND hDlg, int nId)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hDlg);
    if (!w) return nullptr;
    for (CWindowRec* c : w->children)
        if (int(c->id) == nId) return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return int(GetWindowLongPtrW(hWnd, GWLP_ID)); }

LRESULT SendDlgItemMessageW(HWND hDlg, int nId, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(hDlg, nId);
    // A missing control returns 0, the same as a 0 result from the control.
    return h ? SendMessageW(h, uMsg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nId, LPCWSTR pszText)
{
    HWND h = GetDlgItem(hDlg, nId);
    return h ? SetWindowTextW(h, pszText) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nId, LPWSTR pszText, int nMax)
{
    HWND h = GetDlgItem(hDlg, nId);
    if (!h) {
        // A missing control leaves an empty string in a usable buffer.
        if (pszText && nMax > 0) pszText[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextW(h, pszText, nMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nId, UINT uValue, BOOL bSigned)
{
    // Signed values are reinterpreted as int, so 0xFFFFFFFF is written as "-1".
    const std::wstring text = bSigned ? std::to_wstring(int(uValue)) : std::to_wstring(uValue);
    return SetDlgItemTextW(hDlg, nId, text.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int nId, BOOL* pbTranslated, BOOL bSigned)
{
    // At most 63 characters are read.
    wchar_t sz[64];
    GetDlgItemTextW(hDlg, nId, sz, 64);
    wchar_t* pEnd = nullptr;
    // Leading spaces are skipped. Any trailing character fails, because parsing must end at the
    // terminator.
    const wchar_t* p = sz;
    while (*p == L' ') ++p;
    errno = 0;
    const long long n = bSigned ? wcstoll(p, &pEnd, 10) : (long long)wcstoull(p, &pEnd, 10);
    // Signed values must fit in 32 bits. For example, "-5" is accepted and returns 0xFFFFFFFB.
    // Unsigned values must lie between 0 and UINT32_MAX, so "4294967296" fails.
    const bool bOk = pEnd != p && *pEnd == 0 && errno == 0 && (bSigned ? (n >= INT32_MIN && n <= INT32_MAX) : (n >= 0 && n <= UINT32_MAX));
    if (pbTranslated) *pbTranslated = bOk;
    return bOk ? UINT(n) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nId, UINT uCheck)
{
    // Returns TRUE only when the control exists, since the button's BM_SETCHECK always answers 0.
    return SendDlgItemMessageW(hDlg, nId, BM_SETCHECK, uCheck, 0) == 0 && GetDlgItem(hDlg, nId) ? TRUE : FALSE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nId) { return UINT(SendDlgItemMessageW(hDlg, nId, BM_GETCHECK, 0, 0)); }

BOOL CheckRadioButton(HWND hDlg, int nFirst, int nLast, int nCheck)
{
    // Each id in the range is set through BM_SETCHECK, so no BN_CLICKED is sent. Missing ids are
    // skipped and the result is always TRUE.
    for (int id = nFirst; id <= nLast; ++id) SendDlgItemMessageW(hDlg, id, BM_SETCHECK, id == nCheck ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> stops;
    // hCtl is included even if it cannot take focus, so the walk can start from it.
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (CanTakeFocus(h) || h == hCtl) stops.push_back(h);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), hCtl);
    // An unknown control starts from the last stop when moving back and the first when moving
    // forward.
    if (it == stops.end()) return bPrevious ? stops.back() : stops.front();
    const size_t n = stops.size();
    size_t i = size_t(it - stops.begin());
    // Wraps around the stops. With stops A, B, C, moving forward from C gives A. If nothing else
    // can take focus, hCtl comes back.
    for (size_t k = 0; k < n; ++k) {
        i = bPrevious ? (i + n - 1) % n : (i + 1) % n;
        if (CanTakeFocus(stops[i])) return stops[i];
    }
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> all;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) all.push_back(h);
    // A control that is not a direct child gives null.
    auto it = std::find(all.begin(), all.end(), hCtl);
    if (it == all.end()) return nullptr;
    // The group runs from a WS_GROUP control to the one before the next.
    size_t nStart = size_t(it - all.begin());
    while (nStart > 0 && !(GetWindowLongW(all[nStart], GWL_STYLE) & WS_GROUP)) --nStart;
    // The end scan starts after hCtl, so hCtl's own WS_GROUP does not end the group.
    size_t nEnd = size_t(it - all.begin()) + 1;
    while (nEnd < all.size() && !(GetWindowLongW(all[nEnd], GWL_STYLE) & WS_GROUP)) ++nEnd;
    // For example, with children A(group) B C D(group) E, starting from C gives a group of A to C,
    // n = 3, and moving forward wraps to A.
    const size_t n = nEnd - nStart;
    size_t i = size_t(it - all.begin()) - nStart;
    for (size_t k = 0; k < n; ++k) {
        i = bPrevious ? (i + n - 1) % n : (i + 1) % n;
        HWND h = all[nStart + i];
        const LONG style = GetWindowLongW(h, GWL_STYLE);
        // Hidden and disabled members are skipped, but tab stops are not required. hCtl comes back
        // if no other member qualifies.
        if ((style & WS_VISIBLE) && !(style & WS_DISABLED)) return h;
    }
    return hCtl;
}

// Uses the base units stored when the dialog was created. An unknown window fails.
BOOL MapDialogRect(HWND hDlg, LPRECT pRect)
{
    if (!pRect) return FALSE;
    CBaseUnits units;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hDlg);
        if (!w) return FALSE;
        units = CBaseUnits{w->nBaseX, w->nBaseY};
    }
    pRect->left = MulDiv(pRect->left, units.x, 4);
    pRect->right = MulDiv(pRect->right, units.x, 4);
    pRect->top = MulDiv(pRect->top, units.y, 8);
    pRect->bottom = MulDiv(pRect->bottom, units.y, 8);
    return TRUE;
}

// Always returns 6 x 13, whatever font a dialog uses.
LONG GetDialogBaseUnits(void) { return MAKELONG(6, 13); }

// Recomputes the units from the template font and moves every control whose id is not IDC_STATIC
// and that still exists. The dialog's own size is left as it is.
BOOL UiRelayoutDialog(HINSTANCE hInstance, HWND hDlg, LPCWSTR pszTemplate)
{
    const DLGTEMPLATEDATA* pTemplate = IS_INTRESOURCE(pszTemplate)
                                           ? UiFindDialogTemplate(hInstance, UINT(reinterpret_cast<uintptr_t>(pszTemplate)))
                                           : nullptr;
    if (!pTemplate || !IsWindow(hDlg)) return FALSE;
    const CBaseUnits units = BaseUnitsFor(TemplateFont(*pTemplate));
    for (UINT i = 0; i < pTemplate->nItems; ++i) {
        const DLGITEMDATA& item = pTemplate->pItems[i];
        if (item.id == IDC_STATIC) continue;
        HWND h = GetDlgItem(hDlg, item.id);
        if (!h) continue;
        const RECT rc = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, units);
        MoveWindow(h, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    }
    return TRUE;
}

// Message boxes.
namespace {
// Guards both the test answer and the record of boxes.
std::mutex s_boxLock;
// Zero shows real boxes. Any other value answers every box at once.
int s_nBoxAnswer = 0;
// Every box, whether answered by the test hook or shown, is appended here.
std::vector<UiRecordedBox> s_boxes;

// Passed as the init parameter. It lives on UiShowMessageBox's stack for as long as the modal loop
// runs.
struct CBoxLook {
    HFONT hFont = nullptr;
    COLORREF crBack = 0;
    COLORREF crText = 0;
    bool bSkinned = false;
    HBRUSH hBrush = nullptr;
};

INT_PTR CALLBACK BoxProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the pointer.
    auto* pLook = reinterpret_cast<CBoxLook*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (uMsg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND:
        // Any button click ends the box with that button's id as the result.
        if (HIWORD(wParam) == BN_CLICKED) EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        if (pLook && pLook->bSkinned) {
            SetTextColor(reinterpret_cast<HDC>(wParam), pLook->crText);
            SetBkColor(reinterpret_cast<HDC>(wParam), pLook->crBack);
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            // The brush is returned as the value itself, which DefDlgProcW passes through for
            // colour messages.
            return reinterpret_cast<INT_PTR>(pLook->hBrush);
        }
        // An unskinned box returns FALSE, so the default colours are used.
        return FALSE;
    default:
        return FALSE;
    }
}
}

int AnswerMessageBoxForTest(const std::wstring& text, const std::wstring& caption, UINT uType, bool* pbAnswered)
{
    // Answers a box without showing it when a test answer is set, then records the box.
    std::lock_guard lock(s_boxLock);
    *pbAnswered = s_nBoxAnswer != 0;
    if (!*pbAnswered) return 0;
    int nAnswer = s_nBoxAnswer;
    // MB_OK always gives IDOK. OK/Cancel turns a foreign answer into IDCANCEL. Yes/No turns IDOK
    // into IDYES and any other foreign answer into IDNO. Other kinds pass the answer through
    // unchanged.
    const UINT kind = uType & MB_TYPEMASK;
    // A box can only answer with one of its own buttons.
    if (kind == MB_OK) nAnswer = IDOK;
    else if (kind == MB_OKCANCEL && nAnswer != IDOK && nAnswer != IDCANCEL) nAnswer = IDCANCEL;
    else if (kind == MB_YESNO && nAnswer != IDYES && nAnswer != IDNO) nAnswer = nAnswer == IDOK ? IDYES : IDNO;
    s_boxes.push_back(UiRecordedBox{text, caption, uType, nAnswer});
    return nAnswer;
}

// Setting 0 turns test answering off.
void UiSetMessageBoxAnswer(int nAnswer)
{
    std::lock_guard lock(s_boxLock);
    s_nBoxAnswer = nAnswer;
}

std::vector<UiRecordedBox> UiRecordedMessageBoxes(bool bClear)
{
    std::lock_guard lock(s_boxLock);
    // Returns a copy of the record and empties it if asked.
    auto boxes = s_boxes;
    if (bClear) s_boxes.clear();
    return boxes;
}

void UiRecordMessageBox(const UiRecordedBox& box)
{
    std::lock_guard lock(s_boxLock);
    s_boxes.push_back(box);
}

// Shows a modal box built at run time; the skinned look is UtilBase's.
int UiShowMessageBox(HWND hOwner, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType, HFONT hFont, bool bSkinned)
{
    // A null caption becomes "Error". A test answer returns before any window is made.
    const std::wstring text = pszText ? pszText : L"";
    const std::wstring caption = pszCaption ? pszCaption : L"Error";
    bool bAnswered = false;
    const int nTestAnswer = AnswerMessageBoxForTest(text, caption, uType, &bAnswered);
    if (bAnswered) return nTestAnswer;

    struct CButtonDef {
        int id;
        const wchar_t* text;
    };
    std::vector<CButtonDef> buttons;
    // Unknown box types get a single OK button.
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, L"Yes"}, {IDNO, L"No"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}}; break;
    default: buttons = {{IDOK, L"OK"}}; break;
    }
    CBoxLook look;
    look.bSkinned = bSkinned;
    look.crBack = 0x3C3C3C;
    look.crText = 0xE6E6E6;
    // The brush is created only for skinned boxes and is deleted at the end.
    if (bSkinned) look.hBrush = CreateSolidBrush(look.crBack);
    LOGFONTW lf = DefaultLogFont(DEFAULT_GUI_FONT);
    // A caller's font is used as it is. Otherwise a default GUI font is created here and deleted
    // at the end.
    HFONT hOwnFont = hFont ? nullptr : CreateFontIndirectW(&lf);
    look.hFont = hFont ? hFont : hOwnFont;

    // Size the box to its text, within the screen.
    const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
    // A memory DC is used to measure the text. DT_CALCRECT only measures, wrapping at the screen
    // width minus 40, and sets the right and bottom.
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ hOld = SelectObject(hdc, look.hFont);
    RECT rcText{0, 0, cxScreen - 40, 0};
    DrawTextW(hdc, text.c_str(), -1, &rcText, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    // Buttons are 60 pixels wide and the text height plus 10 tall, with 8-pixel gaps. Three
    // buttons take 3*60 + 2*8 = 196 pixels.
    const int cyButton = tm.tmHeight + 10, cxButton = 60;
    const int cxButtons = int(buttons.size()) * cxButton + (int(buttons.size()) - 1) * 8;
    // The client width is the widest of the text plus 20, the buttons plus 20, and 120, capped at
    // the screen width minus 20. For example, 300 pixels of text with two buttons gives 320.
    const int cxClient = std::min(cxScreen - 20, std::max({int(rcText.right) + 20, cxButtons + 20, 120}));
    const int cyText = std::min(int(rcText.bottom), cyScreen - 100);
    // Adds 10-pixel margins above the text, between text and buttons, and below the buttons.
    const int cyClient = 10 + cyText + 10 + cyButton + 10;
    // A one-pixel border on each side and one caption height are added for the frame.
    const int cx = cxClient + 2, cy = cyClient + 2 + GetSystemMetrics(SM_CYCAPTION);

    // The template has no items. The box is built empty and resized below.
    DLGTEMPLATEDATA tmpl{};
    tmpl.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    // MB_TOPMOST or MB_SYSTEMMODAL makes the box a topmost window.
    tmpl.exStyle = (uType & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
    tmpl.pszCaption = caption.c_str();
    HWND hTop = nullptr;
    if (hOwner) {
        std::lock_guard lock(WS().Lock());
        if (CWindowRec* w = WS().FindRaw(hOwner)) hTop = w->TopLevel()->hwnd;
    }
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &tmpl, hTop, BoxProc, reinterpret_cast<LPARAM>(&look));
    // IDCANCEL is returned if the box cannot be created or disappears without a result.
    int nResult = IDCANCEL;
    if (hDlg) {
        // The box is centred on the screen, not on its owner.
        SetWindowPos(hDlg, nullptr, (cxScreen - cx) / 2, (cyScreen - cy) / 2, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        HWND hStatic = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 10, 10,
                                       cxClient - 20, cyText, hDlg, reinterpret_cast<HMENU>(intptr_t(0xFFFF)), nullptr, nullptr);
        SendMessageW(hStatic, WM_SETFONT, reinterpret_cast<WPARAM>(look.hFont), FALSE);
        // The button row is centred horizontally and sits 20 pixels plus the text height from the
        // top.
        int x = (cxClient - cxButtons) / 2;
        HWND hFirst = nullptr;
        for (const auto& b : buttons) {
            HWND hButton = CreateWindowExW(0, L"BUTTON", b.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x,
                                           20 + cyText, cxButton, cyButton, hDlg, reinterpret_cast<HMENU>(intptr_t(b.id)),
                                           nullptr, nullptr);
            SendMessageW(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(look.hFont), FALSE);
            if (!hFirst) hFirst = hButton;
            x += cxButton + 8;
        }
        // The first button is the default that Enter clicks.
        SendMessageW(hDlg, DM_SETDEFID, buttons.front().id, 0);
        HWND hOwnerTop = hTop;
        const bool bOwnerWasEnabled = hOwnerTop && IsWindowEnabled(hOwnerTop);
        // The owner is disabled only if it was enabled, and it is re-enabled after the loop.
        if (bOwnerWasEnabled) EnableWindow(hOwnerTop, FALSE);
        ShowWindow(hDlg, SW_SHOW);
        if (hFirst) SetFocus(hFirst);
        MSG msg;
        // The same loop as RunModal, except that the result is read under the lock as the loop
        // ends.
        while (true) {
            {
                std::lock_guard lock(WS().Lock());
                CWindowRec* w = WS().FindRaw(hDlg);
                if (!w || w->bEnded) {
                    if (w) nResult = int(w->nResult);
                    break;
                }
            }
            if (!GetMessageW(&msg, nullptr, 0, 0)) {
                PostQuitMessage(int(msg.wParam));
                break;
            }
            if (!IsDialogMessageW(hDlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (bOwnerWasEnabled) EnableWindow(hOwnerTop, TRUE);
        // The owner is reactivated whether or not the box was active.
        if (hOwnerTop && IsWindow(hOwnerTop)) SetActiveWindow(hOwnerTop);
        if (IsWindow(hDlg)) DestroyWindow(hDlg);
    }
    if (hOwnFont) DeleteObject(hOwnFont);
    if (look.hBrush) DeleteObject(look.hBrush);
    // Boxes that were actually shown are recorded with their result.
    UiRecordMessageBox(UiRecordedBox{text, caption, uType, nResult});
    return nResult;
}

int MessageBoxW(HWND hOwner, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType)
{
    // Uses the default GUI font and the unskinned look.
    return UiShowMessageBox(hOwner, pszText, pszCaption, uType, nullptr, false);
}
