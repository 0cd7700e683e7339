// CWnd: windows of the framework, their message maps, reflection of control
// notifications, and the objects behind handles.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ui/AfxCtrl.h"
#include "ui/AfxShaped.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Guards both handle maps. It is allocated once and never freed, so it stays usable for code
// running during static destruction. Being recursive, a thread that already holds it can take it
// again.
std::recursive_mutex& MapLock()
{
    static auto* s_pLock = new std::recursive_mutex;
    return *s_pLock;
}
// Maps each handle bound by Attach to the object that handles its messages; the map does not own
// these objects.
std::unordered_map<HWND, CWnd*>& Permanent()
{
    static auto* s_pMap = new std::unordered_map<HWND, CWnd*>;
    return *s_pMap;
}
// Holds wrapper objects made by FromHandle for handles that have no permanent object. The map owns
// them and deletes each one when its entry is erased.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& Temporary()
{
    static auto* s_pMap = new std::unordered_map<HWND, std::unique_ptr<CWnd>>;
    return *s_pMap;
}

// The message each window is handling now, for Default().
thread_local MSG t_current{};

// Runs when the window system reports that a handle is gone. m_hWnd is cleared before the erase,
// so the temporary object's destructor returns at its first test instead of detaching or
// destroying anything. Permanent objects stay alive but no longer hold the dead handle.
void WindowGone(HWND hwnd)
{
    std::lock_guard lock(MapLock());
    if (auto it = Temporary().find(hwnd); it != Temporary().end()) {
        it->second->m_hWnd = nullptr;
        Temporary().erase(it);
    }
    if (auto it = Permanent().find(hwnd); it != Permanent().end()) {
        it->second->m_hWnd = nullptr;
        Permanent().erase(it);
    }
}

// Registers WindowGone with the window system once per process, whichever thread gets here first.
void EnsureGoneCallback()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { UiSetWindowGoneCallback(WindowGone); });
}

// Called by the window system for the creation armed by HookNextCreate, with the CWnd as context.
// Attaching here lets messages sent during creation, such as WM_CREATE, reach the object. The
// window procedure is then swapped for AfxWndProc, and the class procedure is kept in m_pfnSuper
// so DefWindowProc can forward to it.
void CreateHook(HWND hwnd, void* pContext)
{
    auto* pWnd = static_cast<CWnd*>(pContext);
    pWnd->Attach(hwnd);
    pWnd->PreSubclassWindow();
    pWnd->m_pfnSuper = reinterpret_cast<WNDPROC>(uintptr_t(::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(&AfxWndProc)))));
}
}

// Runtime classes.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk starts at this class itself, so a class counts as derived from itself. A null
    // pBaseClass never matches and gives FALSE.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass) return TRUE;
    return FALSE;
}

// Root of every runtime-class chain; its null base pointer ends IsDerivedFrom's walk.
const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr, nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The null pfn ends the entry scan and the null base getter ends the walk up the maps, so this
    // map matches nothing.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the maps from the most derived class toward the base and stops at the first handler
// that returns TRUE. Command and notify entries must match the code and have nId within
// nID..nLastID. Reflected command and notify entries match on the code alone, and every other key
// matches on the message only. For the single WM_CTLCOLOR key, the handler gets the real
// WM_CTLCOLOR* message saved in t_current, so it can still tell the control kind.
BOOL CCmdTarget::DispatchToMaps(UINT nKey, UINT nCode, UINT nId, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const UINT nMessage = t_current.message;
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e && e->pfn; ++e) {
            if (e->nMessage != nKey) continue;
            if (nKey == WM_COMMAND || nKey == WM_NOTIFY) {
                if (e->nCode != nCode || nId < e->nID || nId > e->nLastID) continue;
            } else if (nKey == WM_REFLECT_BASE + WM_COMMAND || nKey == WM_REFLECT_BASE + WM_NOTIFY) {
                if (e->nCode != nCode) continue;
            }
            if (e->pfn(this, nKey == WM_CTLCOLOR ? nMessage : nKey, wParam, lParam, pResult)) return TRUE;
        }
    }
    return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// CWnd.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
const CWnd CWnd::wndTop;
// These objects own no window. SetWindowPos recognises them by address and turns them into the
// special insert-after handles.
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

// The base map handles owner-draw and control-colour messages so they can be reflected to the
// child. It also handles WM_NCDESTROY so the object lets go of its handle.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_DRAWITEM()
    ON_WM_CTLCOLOR()
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    // An object with no handle has nothing to release, including a temporary one already cleared
    // by WindowGone or Attach.
    if (!m_hWnd) return;
    HWND h = m_hWnd;
    // Only the permanent owner of the handle restores the class procedure and destroys the window.
    // A temporary wrapper only drops its handle and leaves the window alone.
    const bool bPermanent = FromHandlePermanent(h) == this;
    // The object is going: the window no longer reaches it, then goes too.
    if (bPermanent && m_pfnSuper) ::SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(m_pfnSuper)));
    // Detaching before DestroyWindow means the destruction messages are no longer routed to this
    // object while it is torn down.
    Detach();
    if (bPermanent && ::IsWindow(h)) ::DestroyWindow(h);
}

// WM_CTLCOLORSTATIC and any message not listed fall to CTLCOLOR_STATIC.
UINT CWnd::CtlColorKind(UINT nMessage)
{
    switch (nMessage) {
    case WM_CTLCOLORMSGBOX: return CTLCOLOR_MSGBOX;
    case WM_CTLCOLOREDIT: return CTLCOLOR_EDIT;
    case WM_CTLCOLORLISTBOX: return CTLCOLOR_LISTBOX;
    case WM_CTLCOLORBTN: return CTLCOLOR_BTN;
    case WM_CTLCOLORDLG: return CTLCOLOR_DLG;
    case WM_CTLCOLORSCROLLBAR: return CTLCOLOR_SCROLLBAR;
    default: return CTLCOLOR_STATIC;
    }
}

// Looks only in the permanent map and never creates an object, so a handle known only through
// FromHandle gives null.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd) return nullptr;
    std::lock_guard lock(MapLock());
    auto it = Permanent().find(hWnd);
    return it == Permanent().end() ? nullptr : it->second;
}

// A permanent object wins; otherwise an existing temporary is reused, or a new one is made and
// left in the temporary map. That pointer stays valid only until the handle goes or Attach takes
// it, so callers should not keep it.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd || !::IsWindow(hWnd)) return nullptr;
    EnsureGoneCallback();
    std::lock_guard lock(MapLock());
    if (auto it = Permanent().find(hWnd); it != Permanent().end()) return it->second;
    auto& temps = Temporary();
    if (auto it = temps.find(hWnd); it != temps.end()) return it->second.get();
    auto pWnd = std::make_unique<CWnd>();
    pWnd->m_hWnd = hWnd;
    CWnd* p = pWnd.get();
    temps.emplace(hWnd, std::move(pWnd));
    return p;
}

// Any temporary wrapper for the same handle is dropped first, with its handle cleared so its
// destructor does nothing; later FromHandle calls then return this object. An earlier permanent
// entry for the handle is replaced without that object being told.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew) return FALSE;
    EnsureGoneCallback();
    std::lock_guard lock(MapLock());
    if (auto it = Temporary().find(hWndNew); it != Temporary().end()) {
        it->second->m_hWnd = nullptr;
        Temporary().erase(it);
    }
    Permanent()[hWndNew] = this;
    m_hWnd = hWndNew;
    return TRUE;
}

// The entry is erased only if it still points here. Detaching an object whose handle has since
// been attached to another object therefore leaves that binding intact. Returns the handle it
// held, or null.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h) {
        std::lock_guard lock(MapLock());
        if (auto it = Permanent().find(h); it != Permanent().end() && it->second == this) Permanent().erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // Attach comes before the procedure swap, so the first message through AfxWndProc already
    // finds this object.
    if (!hWnd || !::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(uintptr_t(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(&AfxWndProc)))));
    // The previous procedure is kept only once, and never when it is AfxWndProc itself.
    // Subclassing twice therefore cannot make DefWindowProc call back into AfxWndProc forever.
    if (!m_pfnSuper && old != &AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nId, CWnd* pParent)
{
    // With no parent the result is FALSE. A missing item gives a null handle, which SubclassWindow
    // rejects.
    return pParent ? SubclassWindow(::GetDlgItem(pParent->m_hWnd, int(nId))) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    // Putting the saved procedure back stops messages reaching this object before Detach removes
    // its map entry.
    if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, LONG_PTR(reinterpret_cast<uintptr_t>(m_pfnSuper)));
    m_pfnSuper = nullptr;
    return Detach();
}

// Arms CreateHook for the next window created. CreateEx disarms it afterwards, so a later,
// unrelated creation is not bound to this object.
void CWnd::HookNextCreate()
{
    EnsureGoneCallback();
    UiHookNextCreate(CreateHook, this);
}

BOOL CWnd::Create(LPCTSTR pszClassName, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nId, LPVOID pParam)
{
    // WS_CHILD is added whatever style the caller passes.
    return CreateEx(0, pszClassName, pszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nId, pParam);
}

// The cursor argument is not used, so asking again with the same style, brush and icon returns the
// already registered name. For style 3 with null brush and icon the name is "Afx:3:0:0". The
// returned pointer refers to the string stored in the map, which is never freed.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR, HBRUSH hbrBackground, HICON hIcon)
{
    // One class per combination, named after it as the framework does.
    static std::mutex s_lock;
    static std::unordered_map<std::wstring, std::wstring>* s_pNames = new std::unordered_map<std::wstring, std::wstring>;
    std::wstring name = FormatWide(L"Afx:%x:%llx:%llx", nClassStyle, (unsigned long long)(uintptr_t)hbrBackground,
                                   (unsigned long long)(uintptr_t)hIcon);
    std::lock_guard lock(s_lock);
    auto it = s_pNames->find(name);
    if (it != s_pNames->end()) return it->second.c_str();
    WNDCLASSW wc{};
    wc.style = nClassStyle;
    // Windows of this class get AfxWndProc through the creation hook, so the class itself only
    // needs the default procedure.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = name.c_str();
    ::RegisterClassW(&wc);
    return s_pNames->emplace(name, name).first->second.c_str();
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR pszClassName, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nId, LPVOID pParam)
{
    // A null class name falls back to the framework class registered for style 0.
    if (!pszClassName) pszClassName = AfxRegisterWndClass(0);
    // The size and position fields run in the reverse of CreateWindowEx's order: height, width,
    // top, left. For example, rect {10, 20, 110, 70} gives cy 50, cx 100, y 20 and x 10.
    CREATESTRUCT cs{pParam, AfxGetInstanceHandle(), reinterpret_cast<HMENU>(uintptr_t(nId)), pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    int(rect.bottom - rect.top), int(rect.right - rect.left), int(rect.top), int(rect.left), LONG(dwStyle),
                    pszWindowName, pszClassName, dwExStyle};
    // PreCreateWindow may veto creation or change any field of cs before it is used.
    if (!PreCreateWindow(cs)) return FALSE;
    HookNextCreate();
    HWND h = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                               cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Disarms the hook whether creation worked or not.
    UiHookNextCreate(nullptr, nullptr);
    return h != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    // Without a handle there is nothing to destroy. The handle itself is cleared later, by
    // OnNcDestroy or WindowGone.
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int nId) const { return FromHandle(::GetDlgItem(m_hWnd, nId)); }

// Climbs parents while the current window has child style and stops at the first that does not, so
// a popup with a parent is its own top level. The result may be a temporary object.
CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    while (HWND p = ::GetParent(h)) {
        if (!IsChildStyle(DWORD(::GetWindowLongW(h, GWL_STYLE)))) break;
        h = p;
    }
    return FromHandle(h);
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD dwStyle = GetStyle();
    const DWORD dwNew = (dwStyle & ~dwRemove) | dwAdd;
    // Returns FALSE without touching the window when the change alters nothing, for example adding
    // a bit that is already set.
    if (dwStyle == dwNew) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, LONG(dwNew));
    // Any nFlags, such as SWP_FRAMECHANGED, are applied without moving, sizing, reordering or
    // activating the window.
    if (nFlags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD dwStyle = GetExStyle();
    const DWORD dwNew = (dwStyle & ~dwRemove) | dwAdd;
    // Same rule as ModifyStyle, applied to the extended style.
    if (dwStyle == dwNew) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, LONG(dwNew));
    if (nFlags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

void CWnd::GetWindowText(CString& rString) const
{
    // One extra character makes room for the terminator. ReleaseBuffer without a length then takes
    // the length from it.
    const int n = GetWindowTextLength();
    wchar_t* p = rString.GetBufferSetLength(n + 1);
    ::GetWindowTextW(m_hWnd, p, n + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nId, CString& rString) const
{
    HWND h = ::GetDlgItem(m_hWnd, nId);
    // A missing item gives an empty string and 0 rather than a failure.
    if (!h) {
        rString.Empty();
        return 0;
    }
    CWnd::FromHandle(h)->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr), bRedraw);
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0))); }

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    HWND hAfter = nullptr;
    // The sentinel objects are matched by address. Null maps to a null handle, which SetWindowPos
    // treats as the top of the order.
    if (pWndInsertAfter == &wndTopMost) hAfter = HWND_TOPMOST;
    else if (pWndInsertAfter == &wndNoTopMost) hAfter = HWND_NOTOPMOST;
    else if (pWndInsertAfter == &wndBottom) hAfter = HWND_BOTTOM;
    else if (pWndInsertAfter == &wndTop) hAfter = HWND_TOP;
    else if (pWndInsertAfter) hAfter = pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, hAfter, x, y, cx, cy, nFlags);
}

// A RECT is laid out as two POINTs, top-left then bottom-right, so both corners are converted.
void CWnd::ClientToScreen(LPRECT pRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(pRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(pRect) + 1);
}

void CWnd::ScreenToClient(LPRECT pRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(pRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(pRect) + 1);
}

int CWnd::MessageBox(LPCTSTR pszText, LPCTSTR pszCaption, UINT nType)
{
    // A null caption is replaced by the application name.
    return ::MessageBoxW(m_hWnd, pszText, pszCaption ? pszCaption : AfxGetAppName(), nType);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    // Centres over the whole screen unless there is an owner, an alternate owner or, for a child
    // window, the parent.
    RECT rc, rcOver{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(&rc);
    HWND hOver = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (IsChildStyle(GetStyle())) hOver = ::GetParent(m_hWnd);
    if (hOver) {
        ::GetWindowRect(hOver, &rcOver);
        // A child is positioned in its parent's client coordinates, so the parent's screen
        // rectangle is mapped into them first. For example, over an area 0..800 wide, a 200-wide
        // window gets left (0 + 800 - 200) / 2 = 300.
        if (IsChildStyle(GetStyle())) ::MapWindowPoints(nullptr, hOver, reinterpret_cast<LPPOINT>(&rcOver), 2);
    }
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    ::SetWindowPos(m_hWnd, nullptr, (rcOver.left + rcOver.right - cx) / 2, (rcOver.top + rcOver.bottom - cy) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    // Sends to each child in order. When bDeep is set, it recurses depth first into that child
    // before moving on, and FromHandle may make temporary objects for children along the way.
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        ::SendMessageW(h, message, wParam, lParam);
        if (bDeep) FromHandle(h)->SendMessageToDescendants(message, wParam, lParam, TRUE);
    }
}

int CWnd::GetCheckedRadioButton(int nIdFirst, int nIdLast) const
{
    // Returns the first checked id in nIdFirst..nIdLast inclusive, or 0 when none is checked or
    // the range is empty.
    for (int id = nIdFirst; id <= nIdLast; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id)) return id;
    return 0;
}

void CWnd::GotoDlgCtrl(CWnd* pWndCtrl)
{
    // An lParam of 1 tells WM_NEXTDLGCTL that wParam is a window handle rather than a direction.
    if (pWndCtrl) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    // DoDataExchange records failure in the exchange object, and its flag becomes the result.
    return dx.m_bFailed ? FALSE : TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Messages no map handles fall through to the class procedure or the system default.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_COMMAND reports 0 as its result whether handled or not; notify handlers set their own
    // result.
    switch (message) {
    case WM_COMMAND:
        *pResult = 0;
        return OnCommand(wParam, lParam);
    case WM_NOTIFY:
        return OnNotify(wParam, lParam, pResult);
    // All seven control-colour messages go through the one WM_CTLCOLOR key, and DispatchToMaps
    // hands the handler the real message from t_current.
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return DispatchToMaps(WM_CTLCOLOR, 0, 0, wParam, lParam, pResult);
    default:
        return DispatchToMaps(message, 0, 0, wParam, lParam, pResult);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // When the window is subclassed, the saved procedure gets the message, so the window keeps its
    // class behaviour.
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Replays the message AfxWndProc is handling on this thread, so it is meaningful only inside a
// handler. Outside one it passes whatever t_current holds, which starts as all zeros.
LRESULT CWnd::Default() { return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam); }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam), nCode = HIWORD(wParam);
    auto hCtl = reinterpret_cast<HWND>(lParam);
    LRESULT result = 0;
    // The control that sent the command gets first chance through reflection. Only if its object
    // declines do the parent's entries, matched by code and id, run.
    if (hCtl && ReflectChildMessage(hCtl, WM_COMMAND, wParam, lParam, &result)) return TRUE;
    return DispatchToMaps(WM_COMMAND, nCode, nId, wParam, lParam, &result);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHdr = reinterpret_cast<NMHDR*>(lParam);
    // Without a header there is nothing to route, so the notification is left unhandled.
    if (!pHdr) return FALSE;
    if (pHdr->hwndFrom && ReflectChildMessage(pHdr->hwndFrom, WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
    return DispatchToMaps(WM_NOTIFY, pHdr->code, UINT(pHdr->idFrom), wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    // Reflected entries are keyed by WM_REFLECT_BASE plus the message and match on the
    // notification code alone, so the id passed is 0.
    case WM_COMMAND: return DispatchToMaps(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, wParam, lParam, pResult);
    case WM_NOTIFY:
        return DispatchToMaps(WM_REFLECT_BASE + WM_NOTIFY, reinterpret_cast<NMHDR*>(lParam)->code, 0, wParam, lParam, pResult);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // The reflected colour handler gets the control kind from CtlColorKind in place of the
        // lParam handle.
        return DispatchToMaps(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, wParam, LPARAM(CtlColorKind(message)), pResult);
    default: return DispatchToMaps(WM_REFLECT_BASE + message, 0, 0, wParam, lParam, pResult);
    }
}

BOOL CWnd::ReflectChildMessage(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only a permanent object receives reflections; a handle known only through FromHandle is not
    // reflected to.
    CWnd* pChild = FromHandlePermanent(hWndChild);
    return pChild ? pChild->OnChildNotify(message, wParam, lParam, pResult) : FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    // Walks from the message's window up through its parents, including hWndStop itself. It stops
    // at the first object whose PreTranslateMessage returns TRUE.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* pWnd = FromHandlePermanent(h); pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop) break;
    }
    return FALSE;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // A handle with no permanent object, for example after Detach, gets the system default
    // handling.
    if (!pWnd) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    // The previous message is restored after the call. A message sent while another is being
    // handled therefore does not leave Default() looking at the wrong one.
    const MSG previous = t_current;
    t_current = MSG{hWnd, message, wParam, lParam, 0, {0, 0}};
    const LRESULT result = pWnd->WindowProc(message, wParam, lParam);
    t_current = previous;
    return result;
}

// Default handlers: what the window would have done without the framework.
int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
// These handlers, like OnCreate above, forward the current message through Default whatever their
// arguments.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnSettingChange(UINT, LPCTSTR) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    LRESULT result = 0;
    // The child control's object gets the raw colour message first, and a handled result is its
    // brush.
    if (pWnd && ReflectChildMessage(pWnd->m_hWnd, t_current.message, t_current.wParam, t_current.lParam, &result))
        return reinterpret_cast<HBRUSH>(result);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int nIdCtl, LPDRAWITEMSTRUCT pDrawItemStruct)
{
    LRESULT result = 0;
    // The item's own window is asked to draw itself, and the default runs only if it declines.
    if (pDrawItemStruct &&
        ReflectChildMessage(pDrawItemStruct->hwndItem, WM_DRAWITEM, WPARAM(nIdCtl), reinterpret_cast<LPARAM>(pDrawItemStruct), &result))
        return;
    Default();
}

void CWnd::OnNcDestroy()
{
    // The class procedure sees WM_NCDESTROY while the window is still subclassed. Only then are
    // the handle detached and the saved procedure dropped. PostNcDestroy comes last, once the
    // object is no longer bound to the window.
    Default();
    HWND h = m_hWnd;
    Detach();
    m_pfnSuper = nullptr;
    (void)h;
    PostNcDestroy();
}

// Controls.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// A reflected WM_DRAWITEM always goes to DrawItem and reports TRUE; the base DrawItem draws
// nothing.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    const int n = GetTextLen(nIndex);
    // A negative length, as for an invalid index, yields an empty string.
    if (n < 0) {
        rString.Empty();
        return;
    }
    wchar_t* p = rString.GetBufferSetLength(n + 1);
    GetText(nIndex, p);
    // The explicit length sets the string size without scanning for a terminator.
    rString.ReleaseBuffer(n);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    const int n = GetLBTextLen(nIndex);
    // Same handling as CListBox::GetText, applied to the combo box's list.
    if (n < 0) {
        rString.Empty();
        return;
    }
    wchar_t* p = rString.GetBufferSetLength(n + 1);
    GetLBText(nIndex, p);
    rString.ReleaseBuffer(n);
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR pszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN col{};
    col.mask = LVCF_FMT | LVCF_TEXT;
    col.fmt = nFormat;
    col.pszText = const_cast<LPWSTR>(pszColumnHeading);
    // A negative width or sub-item leaves that field out of the mask.
    if (nWidth >= 0) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    if (nSubItem >= 0) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR pszItem)
{
    LVITEM item{};
    // Only the text is set, and the item goes at nItem.
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(pszItem);
    return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR pszItem, int nImage)
{
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(pszItem);
    item.iImage = nImage;
    return InsertItem(&item);
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR pszItem, int nImage, UINT nState, UINT nStateMask,
                        LPARAM lParam)
{
    LVITEM item{};
    // nMask decides which of the other fields the control reads.
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(pszItem);
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR pszText)
{
    // LVM_SETITEMTEXT takes the item index from wParam and reads only the sub-item and text from
    // the structure.
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(pszText);
    return BOOL(SendMessage(LVM_SETITEMTEXT, WPARAM(nItem), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR pszText, int nLen) const
{
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = pszText;
    item.cchTextMax = nLen;
    return int(SendMessage(LVM_GETITEMTEXT, WPARAM(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // Text is read into a fixed buffer of 1024 wide characters.
    wchar_t sz[1024] = {};
    GetItemText(nItem, nSubItem, sz, 1024);
    return CString(sz);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEM item{};
    // Only the lParam field is requested.
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    GetItem(&item);
    return DWORD_PTR(item.lParam);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEM item{};
    item.state = nState;
    item.stateMask = nMask;
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(nItem), reinterpret_cast<LPARAM>(&item)));
}

// The position holds the item index plus one, so no selection (index -1) becomes a null position.
// For example, if item 4 is the first selected, the position is 5.
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int n = GetNextItem(-1, LVNI_SELECTED);
    return reinterpret_cast<POSITION>(intptr_t(n + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    // Returns the index the position encodes and advances the position to the next selected item
    // plus one. When none is left, GetNextItem gives -1 and the position becomes null. For
    // example, pos 5 returns 4 and, with item 7 next, becomes 8.
    const int n = int(reinterpret_cast<intptr_t>(pos)) - 1;
    pos = reinterpret_cast<POSITION>(intptr_t(GetNextItem(n, LVNI_SELECTED) + 1));
    return n;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    SendMessage(LVM_SETIMAGELIST, WPARAM(nImageListType), reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr));
    return nullptr;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO info{};
    info.pt = pt;
    const int n = HitTest(&info);
    // The hit-test flags are copied out only when pFlags is given.
    if (pFlags) *pFlags = info.flags;
    return n;
}

// ---- CBitmapShapedWnd ----

void CBitmapShapedWnd::SetShapeBitmap(CBitmap* pBitmap, COLORREF crTransparent)
{
    // The region starts as the bitmap's full rectangle, and FitToBitmap later cuts the transparent
    // pixels from it. A null bitmap leaves a 0 by 0 region.
    m_pBitmap = pBitmap;
    m_crTransparent = crTransparent;
    BITMAP bm{};
    if (pBitmap) pBitmap->GetBitmap(&bm);
    m_region.DeleteObject();
    m_region.CreateRectRgn(0, 0, bm.bmWidth, bm.bmHeight);
}

void CBitmapShapedWnd::FitToBitmap()
{
    // Keeps the window's position and resizes it to the bitmap.
    if (m_pBitmap == nullptr) return;
    BITMAP bm{};
    m_pBitmap->GetBitmap(&bm);
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    MoveWindow(rcWindow.left, rcWindow.top, bm.bmWidth, bm.bmHeight, TRUE);

    CClientDC dcWindow(this);
    CDC dcMemory;
    dcMemory.CreateCompatibleDC(&dcWindow);
    CGdiSelect selBitmap(dcMemory, m_pBitmap);
    CRgn pixel;
    pixel.CreateRectRgn(0, 0, 1, 1);
    // Each transparent pixel is XORed out of the full rectangle once, which removes it from the
    // region.
    for (int x = 0; x < bm.bmWidth; ++x) {
        for (int y = 0; y < bm.bmHeight; ++y) {
            if (dcMemory.GetPixel(x, y) != m_crTransparent) continue;
            pixel.SetRectRgn(x, y, x + 1, y + 1);
            m_region.CombineRgn(&m_region, &pixel, RGN_XOR);
        }
    }
    // The window owns the region it is given; ours stays with this object.
    HRGN hWindowRegion = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(hWindowRegion, m_region, nullptr, RGN_COPY);
    SetWindowRgn(hWindowRegion, TRUE);
}

void CBitmapShapedWnd::PaintBitmap(CDC* pDC)
{
    // Draws the bitmap unscaled at the client origin.
    if (m_pBitmap == nullptr) return;
    BITMAP bm{};
    m_pBitmap->GetBitmap(&bm);
    CDC dcMemory;
    dcMemory.CreateCompatibleDC(pDC);
    CGdiSelect selBitmap(dcMemory, m_pBitmap);
    pDC->BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &dcMemory, 0, 0, SRCCOPY);
}
