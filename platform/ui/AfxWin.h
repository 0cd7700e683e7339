// The dialog framework: runtime classes, message maps, windows, dialogs,
// data exchange, the application object and the module state of each
// library. Programs and dialog libraries write their windows against it as
// they would against the Windows CE dialog framework.
#pragma once

#include <cstddef>

#include "ui/AfxGdi.h"
#include "ui/AfxStr.h"
#include "ui/AfxTypes.h"
#include "ui/CommCtrl.h"

#define afx_msg
#define AFXAPI
#define PASCAL
#ifndef TRACE
// TRACE expands to nothing, so its arguments are never evaluated and any side effect written
// inside a trace call is lost. A definition made before this header is included takes precedence.
#define TRACE(...) ((void)0)
#endif
#ifndef ASSERT
// ASSERT discards its expression without evaluating it, so the condition must never carry work the
// program depends on; use VERIFY for that.
#define ASSERT(f) ((void)0)
#endif
#ifndef VERIFY
// VERIFY still evaluates its expression and only drops the result, so a call that must run, such
// as a Win32 call whose return is only checked, belongs here rather than in ASSERT.
#define VERIFY(f) ((void)(f))
#endif

// These forward declarations let the macros and members below name these classes before their
// definitions. CScrollBar is only declared in this header and is reached solely through the casts
// in the scroll handlers.
class CObject;
class CWnd;
class CDialog;
class CWinApp;
class CDataExchange;
class CScrollBar;

// Runtime classes.
struct CRuntimeClass {
    // The class name as IMPLEMENT_RUNTIMECLASS stringizes it, for example "CDialog".
    const char* m_lpszClassName;
    // sizeof the class, taken where IMPLEMENT_RUNTIMECLASS is expanded.
    int m_nObjectSize;
    // The descriptor of the base class, filled from RUNTIME_CLASS(base_class_name). IsDerivedFrom
    // follows these links.
    const CRuntimeClass* m_pBaseClass;
    // The factory set by IMPLEMENT_DYNCREATE. IMPLEMENT_DYNAMIC leaves it null.
    CObject* (*m_pfnCreateObject)();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // Returns nullptr for a class registered with IMPLEMENT_DYNAMIC, because its factory pointer
    // is null. Callers must therefore check the result before using it.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

// Root of the runtime-class hierarchy. The virtual destructor makes deleting any derived object
// through a CObject pointer run the right destructors.
class CObject
{
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Calls the virtual GetRuntimeClass, so the check starts from the descriptor of the most
    // derived class that declared itself dynamic. It then asks whether pClass lies on that
    // descriptor's base chain.
    BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
    static const CRuntimeClass classCObject;

protected:
    // The constructor is protected, so CObject itself cannot be instantiated; only derived classes
    // can.
    CObject() = default;
};

// Takes the address of the static descriptor named after the class. For example,
// RUNTIME_CLASS(CDialog) becomes &CDialog::classCDialog.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
// Leaves the class body in public access after it. It uses override, so it only compiles in a
// class that already derives from CObject.
#define DECLARE_DYNAMIC(class_name)                         \
public:                                                     \
    static const CRuntimeClass class##class_name;           \
    const CRuntimeClass* GetRuntimeClass() const override;
// Adds the static factory that IMPLEMENT_DYNCREATE defines on top of the dynamic declaration.
#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();
// Defines the descriptor by aggregate initialisation in field order: name, size, base descriptor,
// factory. It must appear in exactly one source file per class. The base class must itself own a
// class##base member.
#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                                                     \
    const CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)),                        \
                                                         RUNTIME_CLASS(base_class_name), pfnNew};                      \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
// Registers a class that can be type-checked but not created from its descriptor.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name) IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)
// Requires a default constructor. Each CreateObject call allocates with new, and the caller owns
// and deletes the result.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                        \
    CObject* class_name::CreateObject() { return new class_name; }              \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)
// Yields nullptr for a null object or an object of another type. The object expression is
// evaluated up to three times, so pass a plain variable, not a call.
#define DYNAMIC_DOWNCAST(class_name, object) \
    ((object) && (object)->IsKindOf(RUNTIME_CLASS(class_name)) ? static_cast<class_name*>(object) : nullptr)

// Message maps. An entry's handler receives the target, the message and its
// parameters, and answers whether it handled the message.
class CCmdTarget;
// A handler answers TRUE when it consumed the message. Map entries whose message carries a result
// write that result into *pResult.
typedef BOOL (*AFX_PMSGHANDLER)(CCmdTarget* pTarget, UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
// One row of a map. nCode is the notification code and is zero for plain messages and menu
// commands. nID to nLastID is an id range, with both ends equal for a single control.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_PMSGHANDLER pfn;
};
// pfnGetBaseMap points at the base class's GetThisMessageMap, which lets a lookup continue from a
// class's own entries into its bases.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Pseudo messages of the maps: every WM_CTLCOLOR* goes to one entry, and a
// control's own entries for what it reflects sit above WM_REFLECT_BASE.
#define WM_CTLCOLOR 0x0019
// A reflected entry's message is this base plus the ordinary message number. For example,
// WM_NOTIFY (0x004E) becomes 0xBC4E, and the WM_CTLCOLOR pseudo message 0x0019 becomes 0xBC19.
#define WM_REFLECT_BASE 0xBC00

// Leaves the class body in protected access. The override requires a base that declares
// GetMessageMap virtual, which CCmdTarget does.
#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const AFX_MSGMAP* GetThisMessageMap();          \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens both the function body and the entry array. END_MESSAGE_MAP must close them in the same
// file. The ThisClass and TheBaseClass typedefs made here are what AFX_THIS and END_MESSAGE_MAP
// refer to.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                \
        typedef theClass ThisClass;                                                  \
        typedef baseClass TheBaseClass;                                              \
        (void)sizeof(ThisClass*);                                                    \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Appends the all-zero row with a null handler that ends the array. It then chains to the base
// class's map. Both arrays are function-local statics, built on the first call and reused
// afterwards.
#define END_MESSAGE_MAP()                                                                    \
    {0, 0, 0, 0, nullptr}                                                                   \
    }                                                                                        \
    ;                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                      \
    }

// An unchecked static_cast to the map's class. The entries of a map are therefore only correct for
// objects of ThisClass or a class derived from it.
#define AFX_THIS static_cast<ThisClass*>(pTarget)
// The lambda captures nothing, so it converts to the plain AFX_PMSGHANDLER pointer. The void casts
// keep unused parameters quiet. The body must end by returning, and the trailing comma lets
// entries follow one another inside the array.
#define AFX_ENTRY(msg, code, id, last, body)                                                          \
    {UINT(msg), UINT(code), UINT(id), UINT(last),                                                     \
     [](CCmdTarget* pTarget, UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult) -> BOOL { \
         (void)pTarget;                                                                               \
         (void)nMessage;                                                                              \
         (void)wParam;                                                                                \
         (void)lParam;                                                                                \
         (void)pResult;                                                                               \
         body                                                                                         \
     }},

// Commands and control notifications (memberFxn as &CMyDlg::OnSomething).
#define ON_COMMAND(id, memberFxn) AFX_ENTRY(WM_COMMAND, 0, id, id, (AFX_THIS->*(memberFxn))(); return TRUE;)
// The handler takes the command id from the low word of wParam, so one member function serves
// every id from id through idLast.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    AFX_ENTRY(WM_COMMAND, 0, id, idLast, (AFX_THIS->*(memberFxn))(UINT(LOWORD(wParam))); return TRUE;)
// Matches both the notification code and the control id. The handler takes no arguments.
#define ON_CONTROL(code, id, memberFxn) AFX_ENTRY(WM_COMMAND, code, id, id, (AFX_THIS->*(memberFxn))(); return TRUE;)
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
    AFX_ENTRY(WM_COMMAND, code, id, idLast, (AFX_THIS->*(memberFxn))(UINT(LOWORD(wParam))); return TRUE;)
// Each of the wrappers below only fixes the nCode of ON_CONTROL to one button, edit, list box,
// combo box or static notification.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// The handler receives the NMHDR that lParam points to, together with pResult, so it can set the
// value returned for the notification.
#define ON_NOTIFY(code, id, memberFxn)                                                                 \
    AFX_ENTRY(WM_NOTIFY, code, id, id, (AFX_THIS->*(memberFxn))(reinterpret_cast<NMHDR*>(lParam), pResult); \
              return TRUE;)
// The id given to the handler comes from the header's idFrom rather than from wParam.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                                    \
    AFX_ENTRY(WM_NOTIFY, code, id, idLast,                                                              \
              (AFX_THIS->*(memberFxn))(UINT(reinterpret_cast<NMHDR*>(lParam)->idFrom),                  \
                                      reinterpret_cast<NMHDR*>(lParam), pResult);                       \
              return TRUE;)
// The id and code stay zero. The handler must have the signature LRESULT(WPARAM, LPARAM), and its
// return value becomes *pResult.
#define ON_MESSAGE(message, memberFxn) \
    AFX_ENTRY(message, 0, 0, 0, *pResult = (AFX_THIS->*(memberFxn))(wParam, lParam); return TRUE;)
// The message-number variable is read when the static array is first built. It must therefore
// already hold the registered number before the class's map is first consulted.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) ON_MESSAGE(nMessageVariable, memberFxn)
// What a control handles of its own notifications, before its parent sees them.
#define ON_CONTROL_REFLECT(code, memberFxn) \
    AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, (AFX_THIS->*(memberFxn))(); return TRUE;)
// Entries of the control's own map, keyed by the reflected WM_NOTIFY number with id zero, so they
// match whichever id the control has.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                      \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, code, 0, 0, (AFX_THIS->*(memberFxn))(reinterpret_cast<NMHDR*>(lParam), \
                                                                                pResult);                        \
              return TRUE;)
// Calls a CtlColor(CDC*, UINT) member that the control class must declare itself, since CWnd has
// none. lParam carries the colour kind, and the returned brush is passed back through *pResult.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                  \
    AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                             \
              *pResult = reinterpret_cast<LRESULT>(AFX_THIS->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), \
                                                                      UINT(lParam)));                             \
              return TRUE;)

// Window messages, each to its usual handler of the class.
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, 0, 0, 0, *pResult = AFX_THIS->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return TRUE;)
// The entries from here to the end of the list unpack wParam and lParam into the typed arguments
// of the CWnd handler of the same name. Entries that produce a value store it in *pResult.
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, AFX_THIS->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_ENTRY(WM_NCDESTROY, 0, 0, 0, AFX_THIS->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, AFX_THIS->OnClose(); return TRUE;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, AFX_THIS->OnPaint(); return TRUE;)
#define ON_WM_ERASEBKGND() \
    AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, *pResult = AFX_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))); return TRUE;)
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, AFX_THIS->OnTimer(UINT_PTR(wParam)); return TRUE;)
// Width and height arrive as the unsigned low and high words of lParam.
#define ON_WM_SIZE() AFX_ENTRY(WM_SIZE, 0, 0, 0, AFX_THIS->OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;)
// The GET_X/GET_Y macros sign-extend, so a low word of 0xFFF6 reaches OnMove as x = -10 rather
// than 65526.
#define ON_WM_MOVE() AFX_ENTRY(WM_MOVE, 0, 0, 0, AFX_THIS->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return TRUE;)
#define ON_WM_SHOWWINDOW() AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, AFX_THIS->OnShowWindow(BOOL(wParam), UINT(lParam)); return TRUE;)
#define ON_WM_ENABLE() AFX_ENTRY(WM_ENABLE, 0, 0, 0, AFX_THIS->OnEnable(BOOL(wParam)); return TRUE;)
// The low word of wParam is the activation state and the high word is the minimized flag. lParam
// is the other window's handle.
#define ON_WM_ACTIVATE()                                                                                       \
    AFX_ENTRY(WM_ACTIVATE, 0, 0, 0,                                                                            \
              AFX_THIS->OnActivate(UINT(LOWORD(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),     \
                                   BOOL(HIWORD(wParam)));                                                      \
              return TRUE;)
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, AFX_THIS->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, AFX_THIS->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;)
#define ON_WM_LBUTTONDOWN() AFX_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, AFX_THIS->OnLButtonDown(UINT(wParam), CPoint(lParam)); return TRUE;)
#define ON_WM_LBUTTONUP() AFX_ENTRY(WM_LBUTTONUP, 0, 0, 0, AFX_THIS->OnLButtonUp(UINT(wParam), CPoint(lParam)); return TRUE;)
#define ON_WM_LBUTTONDBLCLK() AFX_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, AFX_THIS->OnLButtonDblClk(UINT(wParam), CPoint(lParam)); return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_ENTRY(WM_MOUSEMOVE, 0, 0, 0, AFX_THIS->OnMouseMove(UINT(wParam), CPoint(lParam)); return TRUE;)
// Key handlers receive the repeat count from the low word of lParam and the remaining key flags
// from its high word.
#define ON_WM_KEYDOWN() AFX_ENTRY(WM_KEYDOWN, 0, 0, 0, AFX_THIS->OnKeyDown(UINT(wParam), UINT(LOWORD(lParam)), UINT(HIWORD(lParam))); return TRUE;)
#define ON_WM_KEYUP() AFX_ENTRY(WM_KEYUP, 0, 0, 0, AFX_THIS->OnKeyUp(UINT(wParam), UINT(LOWORD(lParam)), UINT(HIWORD(lParam))); return TRUE;)
#define ON_WM_CHAR() AFX_ENTRY(WM_CHAR, 0, 0, 0, AFX_THIS->OnChar(UINT(wParam), UINT(LOWORD(lParam)), UINT(HIWORD(lParam))); return TRUE;)
#define ON_WM_SYSKEYDOWN() AFX_ENTRY(WM_SYSKEYDOWN, 0, 0, 0, AFX_THIS->OnSysKeyDown(UINT(wParam), UINT(LOWORD(lParam)), UINT(HIWORD(lParam))); return TRUE;)
#define ON_WM_GETDLGCODE() AFX_ENTRY(WM_GETDLGCODE, 0, 0, 0, *pResult = LRESULT(AFX_THIS->OnGetDlgCode()); return TRUE;)
// Serves every WM_CTLCOLOR* message through one entry. nMessage here is the message as dispatched,
// which CtlColorKind turns into one of the CTLCOLOR_ values below.
#define ON_WM_CTLCOLOR()                                                                                          \
    AFX_ENTRY(WM_CTLCOLOR, 0, 0, 0,                                                                               \
              *pResult = reinterpret_cast<LRESULT>(AFX_THIS->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), \
                                                                        CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), \
                                                                        CWnd::CtlColorKind(nMessage)));           \
              return TRUE;)
// wParam carries the id of the owner-drawn control.
#define ON_WM_DRAWITEM() \
    AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, AFX_THIS->OnDrawItem(int(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); return TRUE;)
#define ON_WM_MEASUREITEM() \
    AFX_ENTRY(WM_MEASUREITEM, 0, 0, 0, AFX_THIS->OnMeasureItem(int(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); return TRUE;)
// The position is only the high word of wParam, so it covers 0 to 65535. The scroll bar pointer is
// the CWnd from FromHandle, cast to CScrollBar.
#define ON_WM_HSCROLL()                                                                                               \
    AFX_ENTRY(WM_HSCROLL, 0, 0, 0,                                                                                    \
              AFX_THIS->OnHScroll(UINT(LOWORD(wParam)), UINT(HIWORD(wParam)),                                         \
                                  reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));   \
              return TRUE;)
#define ON_WM_VSCROLL()                                                                                               \
    AFX_ENTRY(WM_VSCROLL, 0, 0, 0,                                                                                    \
              AFX_THIS->OnVScroll(UINT(LOWORD(wParam)), UINT(HIWORD(wParam)),                                         \
                                  reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));   \
              return TRUE;)
#define ON_WM_SETTINGCHANGE() \
    AFX_ENTRY(WM_SETTINGCHANGE, 0, 0, 0, AFX_THIS->OnSettingChange(UINT(wParam), reinterpret_cast<LPCTSTR>(lParam)); return TRUE;)
// The hit-test code the handler returns becomes the message result.
#define ON_WM_NCHITTEST() AFX_ENTRY(WM_NCHITTEST, 0, 0, 0, *pResult = AFX_THIS->OnNcHitTest(CPoint(lParam)); return TRUE;)

// The base of every class with a message map. It holds no data of its own.
class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    ~CCmdTarget() override = default;

protected:
    // Each class's static map function, which a derived map's END_MESSAGE_MAP calls to chain into
    // its base.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual, so dispatch starts at the map of the object's most derived class.
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // Looks the message up in the maps from this class to its bases.
    BOOL DispatchToMaps(UINT nMessage, UINT nCode, UINT nId, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
};

// Wraps one window handle. Most members forward to the Win32 call of the same name with m_hWnd,
// and convert returned handles with FromHandle.
class CWnd : public CCmdTarget
{
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;

    // The wrapped handle, public and read directly by the inline wrappers and by the macros above.
    HWND m_hWnd = nullptr;
    // Null while no window is attached. A call through a null pointer is
    // undefined, not a null window: callers holding a pointer check it first.
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // AfxCleanupTemporaries deletes temporary objects of handles that no longer exist. For that
    // reason, a pointer from FromHandle should not be kept beyond the life of its handle.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    // Constant windows whose type matches the pWndInsertAfter parameter of SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;
    // Maps a WM_CTLCOLOR* message number to the CTLCOLOR_ kind that OnCtlColor receives.
    static UINT CtlColorKind(UINT nMessage);

    // Creation and attachment.
    virtual BOOL Create(LPCTSTR pszClassName, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                        UINT nId, LPVOID pParam = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR pszClassName, LPCTSTR pszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, UINT nId, LPVOID pParam = nullptr);
    virtual BOOL DestroyWindow();
    // Attach binds an existing handle to this object, and Detach gives the handle back.
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // The window procedure a subclassed window had before is kept in m_pfnSuper. UnsubclassWindow
    // reverses these calls.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nId, CWnd* pParent);
    HWND UnsubclassWindow();

    // Tree and state.
    CWnd* GetDlgItem(int nId) const;
    // Writes the raw child handle without wrapping it in an object. phWnd must not be null.
    void GetDlgItem(int nId, HWND* phWnd) const { *phWnd = ::GetDlgItem(m_hWnd, nId); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    // Returns the previous id, narrowed to int from the pointer-sized value that SetWindowLongPtrW
    // gives back.
    int SetDlgCtrlID(int nId) { return int(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nId)); }
    // Like the other tree queries, it returns whatever FromHandle makes of the handle found,
    // including when no such window exists.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    // A null new parent is passed on as a null handle rather than being dereferenced.
    CWnd* SetParent(CWnd* pWndNewParent) { return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr)); }
    DWORD GetStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    // Changes the style bits: dwRemove is cleared and dwAdd is set. nFlags defaults to zero.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    // Returns the window that had the focus before this one.
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    // Answers FALSE for a null pWnd rather than dereferencing it.
    BOOL IsChild(const CWnd* pWnd) const { return pWnd && ::IsChild(m_hWnd, pWnd->m_hWnd); }

    // Text.
    void SetWindowText(LPCTSTR pszString) { ::SetWindowTextW(m_hWnd, pszString); }
    int GetWindowText(LPTSTR pszString, int nMaxCount) const { return ::GetWindowTextW(m_hWnd, pszString, nMaxCount); }
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    // Geometry.
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) { ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint); }
    // Converts edges to a size. For example, {left 10, top 20, right 110, bottom 70} moves the
    // window to (10, 20) with a width of 100 and a height of 50.
    void MoveWindow(LPCRECT pRect, BOOL bRepaint = TRUE)
    {
        ::MoveWindow(m_hWnd, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, bRepaint);
    }
    void GetWindowRect(LPRECT pRect) const { ::GetWindowRect(m_hWnd, pRect); }
    void GetClientRect(LPRECT pRect) const { ::GetClientRect(m_hWnd, pRect); }
    void ClientToScreen(LPPOINT pPoint) const { ::ClientToScreen(m_hWnd, pPoint); }
    void ClientToScreen(LPRECT pRect) const;
    void ScreenToClient(LPPOINT pPoint) const { ::ScreenToClient(m_hWnd, pPoint); }
    void ScreenToClient(LPRECT pRect) const;
    // A null pwndTo passes a null handle, which makes Win32 map into screen coordinates.
    void MapWindowPoints(CWnd* pwndTo, LPPOINT pPoints, UINT nCount) const
    {
        ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, pPoints, nCount);
    }
    // Treats the rectangle as its two corner points, hence the count of 2.
    void MapWindowPoints(CWnd* pwndTo, LPRECT pRect) const
    {
        ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(pRect), 2);
    }
    // After a successful call, Win32 owns hRgn, so the caller must not delete it.
    int SetWindowRgn(HRGN hRgn, BOOL bRedraw) { return ::SetWindowRgn(m_hWnd, hRgn, bRedraw); }
    int GetWindowRgn(HRGN hRgn) const { return ::GetWindowRgn(m_hWnd, hRgn); }

    // Painting.
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    void InvalidateRect(LPCRECT pRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, pRect, bErase); }
    // A null pRgn passes a null region, which invalidates the whole client area.
    void InvalidateRgn(CRgn* pRgn, BOOL bErase = TRUE) { ::InvalidateRgn(m_hWnd, pRgn ? static_cast<HRGN>(*pRgn) : nullptr, bErase); }
    void ValidateRect(LPCRECT pRect) { ::ValidateRect(m_hWnd, pRect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT pRectUpdate = nullptr, CRgn* prgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        // By default it invalidates, erases and repaints at once.
        return ::RedrawWindow(m_hWnd, pRectUpdate, prgnUpdate ? static_cast<HRGN>(*prgnUpdate) : nullptr, flags);
    }
    // Every DC obtained here or from GetWindowDC must be given back through ReleaseDC.
    CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
    CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
    int ReleaseDC(CDC* pDC);

    // Messages and timers.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        // SendMessage waits for the window's procedure to finish, while PostMessage only queues
        // the message and returns.
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    // With a null pfnTimer, each tick arrives as WM_TIMER, which ON_WM_TIMER routes to OnTimer.
    UINT_PTR SetTimer(UINT_PTR nIdEvent, UINT nElapse, TIMERPROC pfnTimer = nullptr)
    {
        return ::SetTimer(m_hWnd, nIdEvent, nElapse, pfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIdEvent) { return ::KillTimer(m_hWnd, nIdEvent); }

    // Dialog items.
    void SetDlgItemText(int nId, LPCTSTR pszString) { ::SetDlgItemTextW(m_hWnd, nId, pszString); }
    int GetDlgItemText(int nId, LPTSTR pszString, int nMaxCount) const { return int(::GetDlgItemTextW(m_hWnd, nId, pszString, nMaxCount)); }
    int GetDlgItemText(int nId, CString& rString) const;
    void SetDlgItemInt(int nId, UINT nValue, BOOL bSigned = TRUE) { ::SetDlgItemInt(m_hWnd, nId, nValue, bSigned); }
    // When pbTrans is given, Win32 sets it to FALSE if the item text is not a number, in which
    // case the returned 0 means nothing.
    UINT GetDlgItemInt(int nId, BOOL* pbTrans = nullptr, BOOL bSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, nId, pbTrans, bSigned);
    }
    void CheckDlgButton(int nId, UINT nCheck) { ::CheckDlgButton(m_hWnd, nId, nCheck); }
    UINT IsDlgButtonChecked(int nId) const { return ::IsDlgButtonChecked(m_hWnd, nId); }
    void CheckRadioButton(int nIdFirst, int nIdLast, int nIdCheck) { ::CheckRadioButton(m_hWnd, nIdFirst, nIdLast, nIdCheck); }
    int GetCheckedRadioButton(int nIdFirst, int nIdLast) const;
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const
    {
        return FromHandle(::GetNextDlgTabItem(m_hWnd, pWndCtl ? pWndCtl->m_hWnd : nullptr, bPrevious));
    }
    void GotoDlgCtrl(CWnd* pWndCtrl);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Scroll bars.
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw); }
    int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) { ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw); }
    // ::SetScrollInfo returns the new position, so any position of zero or more, including 0,
    // counts as success.
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO pInfo, BOOL bRedraw = TRUE) { return ::SetScrollInfo(m_hWnd, nBar, pInfo, bRedraw) >= 0; }
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO pInfo, UINT nMask = SIF_ALL) const
    {
        // Overwrites the caller's fMask first, because Win32 reads fMask to decide which fields to
        // fill.
        pInfo->fMask = nMask;
        return ::GetScrollInfo(m_hWnd, nBar, pInfo);
    }
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, int(nBar), bShow); }

    // A box owned by this window, captioned with the program's name unless given.
    int MessageBox(LPCTSTR pszText, LPCTSTR pszCaption = nullptr, UINT nType = MB_OK);
    // Centres the window; pAlternateOwner defaults to null.
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    // What the framework calls.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // WindowProc, OnWndMsg and DefWindowProc are virtual, so a derived window can take a message
    // before the map does or change what happens to unhandled messages.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The hooks on these lines do nothing by default: PreSubclassWindow, PostNcDestroy and
    // DoDataExchange are empty, and PreCreateWindow accepts the CREATESTRUCT unchanged.
    virtual void PreSubclassWindow() {}
    virtual void PostNcDestroy() {}
    virtual void DoDataExchange(CDataExchange*) {}
    virtual BOOL PreCreateWindow(CREATESTRUCT&) { return TRUE; }
    // Default takes no parameters.
    LRESULT Default();
    // Hands a message the parent received back to the control it came from.
    static BOOL ReflectChildMessage(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Walks the message from its window up to hWndStop, asking each window's
    // PreTranslateMessage.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // Handlers; each does the default handling unless a class overrides it.
    afx_msg int OnCreate(LPCREATESTRUCT pCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDrawItem(int nIdCtl, LPDRAWITEMSTRUCT pDrawItemStruct);
    afx_msg void OnMeasureItem(int nIdCtl, LPMEASUREITEMSTRUCT pMeasureItemStruct);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSettingChange(UINT uFlags, LPCTSTR pszSection);
    afx_msg LRESULT OnNcHitTest(CPoint point);

    // Public, and null until the framework places its procedure over another one.
    WNDPROC m_pfnSuper = nullptr;  // the window procedure beneath the framework's

protected:
    DECLARE_MESSAGE_MAP()
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    // Makes this object receive the messages of the next window this thread creates.
    void HookNextCreate();
};

// The procedure of the framework's windows, declared a friend of CWnd above so that it can reach
// its protected members.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The control colour kinds of OnCtlColor.
#define CTLCOLOR_MSGBOX 0
// The colour kinds are numbered 0 through 6, matching the nCtlColor values that OnCtlColor and the
// reflected CtlColor receive.
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// Dialog data exchange.
class CDataExchange
{
public:
    // Starts with no failure and no control recorded.
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    // Holds the bSaveAndValidate value of UpdateData and tells each DDX function which way to
    // copy.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // Set by Fail and never cleared, which is what makes later exchanges do nothing.
    bool m_bFailed = false;
    // The control that the latest Prepare call looked up, and the one Fail moves the focus to.
    int m_nLastId = 0;
    // Returns the handle of dialog item nIdc in m_pDlgWnd.
    HWND PrepareCtrl(int nIdc);
    // Edit controls need no extra preparation here; this just forwards to PrepareCtrl.
    HWND PrepareEditCtrl(int nIdc) { return PrepareCtrl(nIdc); }
    // Validation failed: the focus goes to the last control and later
    // exchanges do nothing.
    void Fail();
};
// Each DDX function copies between the control nIdc and the given variable, in the direction
// m_bSaveAndValidate gives.
void DDX_Control(CDataExchange* pDX, int nIdc, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIdc, CString& value);
void DDX_Text(CDataExchange* pDX, int nIdc, int& value);
void DDX_Text(CDataExchange* pDX, int nIdc, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIdc, long& value);
void DDX_Text(CDataExchange* pDX, int nIdc, double& value);
void DDX_Check(CDataExchange* pDX, int nIdc, int& value);
// value is an index within the radio group whose first button is nIdc.
void DDX_Radio(CDataExchange* pDX, int nIdc, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIdc, int& index);
void DDX_LBIndex(CDataExchange* pDX, int nIdc, int& index);
void DDX_CBString(CDataExchange* pDX, int nIdc, CString& value);
void DDX_LBString(CDataExchange* pDX, int nIdc, CString& value);
// The DDV checks run against a value that a DDX call has just exchanged, and call Fail when the
// value breaks the limit.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);

// Dialogs.
class CDialog : public CWnd
{
    // Creates a dialog from a template and runs it either modally through DoModal or modelessly
    // through Create.
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    // Identifies the template by numeric id; the next constructor identifies it by name.
    explicit CDialog(UINT nIdTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR pszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Returns the result that ends the modal run, which EndDialog supplies.
    virtual INT_PTR DoModal();
    using CWnd::Create;
    // The using declaration above keeps the CWnd::Create overloads visible next to these
    // template-based ones.
    virtual BOOL Create(UINT nIdTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCTSTR pszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const DLGTEMPLATEDATA* pTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    // With lParam 0, WM_NEXTDLGCTL reads wParam as a direction: 0 moves to the next control and 1
    // to the previous one.
    void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void SetDefID(UINT nId) { ::SendMessageW(m_hWnd, DM_SETDEFID, nId, 0); }
    // DM_GETDEFID returns DC_HASDEFID in the high word when a default button exists and its id in
    // the low word.
    DWORD GetDefID() const { return DWORD(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
    // RunModalLoop and EndModalLoop share m_bContinueModal and m_nModalResult.
    int RunModalLoop(DWORD dwFlags = 0);
    void EndModalLoop(int nResult);
    BOOL IsModal() const { return m_bModal; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Template and parent settings, filled by the constructors and read when the dialog is
    // created.
    UINT m_nIdHelp = 0;
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIdTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    const DLGTEMPLATEDATA* m_pTemplate = nullptr;  // a template given as data
    HINSTANCE m_hResource = nullptr;                // the module the template comes from

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    // These wrappers let the map's command entries reach the virtual OnOK and OnCancel, so
    // overrides in derived dialogs run.
    afx_msg void OnOkCommand() { OnOK(); }
    afx_msg void OnCancelCommand() { OnCancel(); }
    const DLGTEMPLATEDATA* FindTemplate() const;
    // Starts at -1 until a result ends the modal loop.
    int m_nModalResult = -1;
    bool m_bModal = false;
    bool m_bContinueModal = false;
};

// The application object and the module state of each library.
struct AFX_MODULE_STATE {
    // m_hCurrentInstanceHandle and m_hCurrentResourceHandle may differ when resources are loaded
    // from another module.
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
    bool m_bAppInitialized = false;
};
// The module state of the module holding pAddress (created on first use).
AFX_MODULE_STATE* AfxModuleStateOf(const void* pAddress);
// Returns a module state; AFX_MAINTAIN_STATE2 is what switches the thread between states.
AFX_MODULE_STATE* AfxGetModuleState();
namespace {
// One anchor per module: the header's static lives in every library that includes it.
[[maybe_unused]] const char s_afxModuleAnchor = 0;
}
// Each source file gets its own anchor from the anonymous namespace, but every anchor of a library
// lies inside that library, so AfxModuleStateOf resolves them all to the same state.
#define AfxGetStaticModuleState() AfxModuleStateOf(&s_afxModuleAnchor)

// Switches the thread's module state for a scope (every export of a
// library starts with it), so resources come from that library.
class AFX_MAINTAIN_STATE2
{
public:
    // Makes pState current and remembers the state it replaced, which the destructor makes current
    // again.
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pState);
    ~AFX_MAINTAIN_STATE2();
    // Copying is deleted so that each switch is undone exactly once.
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevious;
};
// Declares a local named _ctlState, so it can appear only once per scope. The previous state
// returns when the scope ends.
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

// The application object, reached from InitInstance through Run to ExitInstance.
class CWinApp : public CCmdTarget
{
public:
    explicit CWinApp(LPCTSTR pszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Returns FALSE by default.
    virtual BOOL OnIdle(LONG) { return FALSE; }
    // Copies the given text into m_strRegistryKey.
    void SetRegistryKey(LPCTSTR pszRegistryKey) { m_strRegistryKey = pszRegistryKey; }

    // The public fields of the application object.
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    CString m_strRegistryKey;

private:
    // These private strings are not set by any code shown; the two friends below may reach them.
    CString m_strAppName;
    CString m_strCmdLine;
    // AfxWinMain and AfxWinInit are friends so that they can fill the private strings at start-up.
    friend int AfxWinMain(int argc, char** argv);
    friend BOOL AfxWinInit(int argc, char** argv);
};

// The global accessors of the application and module state.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstance);
LPCTSTR AfxGetAppName();
// What a program's main runs: the application's start, its loop and its end.
int AfxWinMain(int argc, char** argv);
// The start of every program: command line, screen orientation, the real
// message boxes and progress window of UtilBase, and a display window
// when the host has one.
BOOL AfxWinInit(int argc, char** argv);
// AfxPumpMessage is declared here without further detail.
BOOL AfxPumpMessage();
// Deletes the temporary objects of handles that no longer exist.
void AfxCleanupTemporaries();

// A window class of the framework's windows with these settings; its name.
LPCTSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr, HICON hIcon = nullptr);

// The two overloads default nIdHelp differently: 0 for text and UINT(-1) for a prompt given by id.
int AfxMessageBox(LPCTSTR pszText, UINT nType = MB_OK, UINT nIdHelp = 0);
int AfxMessageBox(UINT nIdPrompt, UINT nType = MB_OK, UINT nIdHelp = UINT(-1));
