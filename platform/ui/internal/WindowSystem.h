// The window manager's records: windows, classes, thread message queues,
// timers, focus and the screen. One recursive lock guards them; a window
// procedure is never called with it held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/CommCtrl.h"
#include "ui/internal/Gdi.h"
#include "ui/internal/Screen.h"

struct CWindowRec;
struct CThreadQueue;

// A window with both WS_CHILD and WS_POPUP is a pop-up on this platform.
inline bool IsChildStyle(DWORD style) { return (style & WS_CHILD) && !(style & WS_POPUP); }

// The state of a built-in control class, kept with its window.
class CControlState
{
public:
    virtual ~CControlState() = default;
};

struct CClassRec {
    std::wstring name;  // lower case: classes match without regard to case
    std::wstring displayName;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HBRUSH hbrBackground = nullptr;
    HICON hIcon = nullptr;
    bool bSystem = false;
};

struct CScrollState {
    int nMin = 0;
    int nMax = 100;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
    bool bEnabled = true;
};

struct CWindowRec {
    HWND hwnd = nullptr;
    std::shared_ptr<CClassRec> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    HINSTANCE hInstance = nullptr;
    CWindowRec* parent = nullptr;  // children only
    CWindowRec* owner = nullptr;   // top-level windows only
    std::vector<CWindowRec*> children;  // front is the top of the z-order
    RECT rcWindow{};  // parent's client coordinates, or the screen's for a top-level window
    RECT rcClient{};  // relative to the window's top-left corner
    std::wstring text;
    std::vector<LONG_PTR> extra;
    LONG_PTR userData = 0;
    DWORD tid = 0;
    CRegionData update;  // client coordinates
    bool bErase = false;
    bool bInternalPaint = false;
    bool bNcDirty = true;
    std::unique_ptr<CRegionData> windowRgn;  // window coordinates
    std::shared_ptr<CSurface> surface;       // top-level windows
    uint64_t nZStamp = 0;     // top-level windows: when it last came to the top (NextScreenStamp)
    uint64_t nActivated = 0;  // top-level windows: when it was last activated
    CScrollState scroll[2];
    HICON hIconBig = nullptr;
    HICON hIconSmall = nullptr;
    HFONT hFont = nullptr;
    bool bDestroying = false;
    bool bDestroyed = false;
    bool bCreated = false;
    std::unique_ptr<CControlState> control;
    // Dialogs.
    bool bDialog = false;
    HWND hwndFocusSaved = nullptr;
    bool bEnded = false;
    INT_PTR nResult = 0;
    int nBaseX = 6;
    int nBaseY = 13;
    UINT nDefId = IDOK;
    // Scroll bar tracking by the stylus.
    int nTrackBar = -1;
    int nTrackArea = 0;
    int nTrackOffset = 0;

    bool IsChild() const { return parent != nullptr; }
    bool IsVisible() const { return (style & WS_VISIBLE) != 0; }
    bool IsEnabled() const { return (style & WS_DISABLED) == 0; }
    CWindowRec* TopLevel()
    {
        CWindowRec* p = this;
        while (p->parent) p = p->parent;
        return p;
    }
};

struct CSentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool bDone = false;
    std::shared_ptr<CThreadQueue> sender;
};

struct CTimerRec {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT nElapse = 0;
    TIMERPROC proc = nullptr;
    int64_t nDue = 0;
};

struct CThreadQueue {
    DWORD tid = 0;
    HANDLE hWake = nullptr;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<CSentMessage>> sent;
    bool bQuit = false;
    int nQuitCode = 0;
    HWND hwndFocus = nullptr;
    HWND hwndActive = nullptr;
    std::vector<CTimerRec> timers;
    BYTE keyState[256] = {};
    bool bWaiting = false;  // blocked in the message wait with nothing to do
    int nInSend = 0;
    MSG lastMsg{};
    using CreateHook = void (*)(HWND, void*);
    CreateHook pfnCreateHook = nullptr;
    void* pCreateHookContext = nullptr;
    ~CThreadQueue();
};

// Input as it happened; the window it goes to is chosen when a thread reads
// it (the capture, the window under the stylus, the focus of that moment).
struct CRawInput {
    bool bKey = false;
    UINT kind = 0;  // WM_LBUTTONDOWN / WM_MOUSEMOVE / WM_LBUTTONUP, or the key message
    WPARAM vk = 0;
    LPARAM lParam = 0;
    POINT pt{0, 0};
    bool bButtonDown = false;
    DWORD time = 0;
};

class CWindowSystem
{
public:
    static CWindowSystem& Get();
    std::recursive_mutex& Lock() { return m_lock; }

    // Windows.
    std::shared_ptr<CWindowRec> Find(HWND hwnd);
    CWindowRec* FindRaw(HWND hwnd);
    HWND NewHandle();
    std::unordered_map<HWND, std::shared_ptr<CWindowRec>> windows;
    std::vector<CWindowRec*> topLevels;  // front is the top of the screen
    std::unordered_map<std::wstring, std::shared_ptr<CClassRec>> classes;

    // Thread queues.
    std::shared_ptr<CThreadQueue> QueueFor(DWORD tid, bool bCreate);
    std::shared_ptr<CThreadQueue> CurrentQueue();
    std::unordered_map<DWORD, std::shared_ptr<CThreadQueue>> queues;
    void Wake(CThreadQueue& queue);

    // Input.
    POINT ptCursor{0, 0};
    bool bButtonDown = false;
    HWND hwndCapture = nullptr;
    HWND hwndForeground = nullptr;
    BYTE asyncKeys[256] = {};
    std::deque<CRawInput> rawInput;

    // The screen.
    DWORD dwOrientation = 4;
    bool bLandscape = false;
    int ScreenWidth() const { return bLandscape ? 320 : 240; }
    int ScreenHeight() const { return bLandscape ? 240 : 320; }
    uint32_t desktopColor = 0x1E2A3A;
    std::atomic<uint64_t> nScreenGeneration{0};

    // Idle notification for tests.
    std::condition_variable_any idleChanged;

private:
    CWindowSystem() = default;
    std::recursive_mutex m_lock;
    uintptr_t m_nNextHandle = 0x00010010;
};

inline CWindowSystem& WS() { return CWindowSystem::Get(); }

// Internal operations shared by the window manager's files.
void RegisterSystemClasses();
RECT ClientRectFor(const CWindowRec& w);  // the client area (window coordinates) its styles leave
void RecalcClient(CWindowRec& w);
POINT ScreenOrigin(const CWindowRec& w);           // window's top-left corner on the screen
POINT ClientScreenOrigin(const CWindowRec& w);     // client's top-left corner on the screen
POINT SurfaceOrigin(const CWindowRec& w);          // window's top-left corner on its top-level surface
bool IsReallyVisible(const CWindowRec& w);         // it and all its ancestors visible
CRegionData VisibleSurfaceRegion(CWindowRec& w, bool bClientOnly);  // surface coordinates
void InvalidateWindow(CWindowRec& w, const CRegionData* pClientArea, bool bErase, bool bChildren);
void InvalidateBehind(CWindowRec& child, const RECT& rcInParentClient);
void EnsureSurface(CWindowRec& top);
void PaintNonClient(CWindowRec& w);
void DestroyWindowTree(CWindowRec& w);
CWindowRec* HitTest(POINT ptScreen, int* pnHit);
void ActivateWindow(CWindowRec* w, int nHow);
void BringToTopLocked(CWindowRec* w);
void ClickActivate(HWND hwnd);
// Turns the oldest raw input into a message for this thread when it is this
// thread's; false when there is none for it now.
bool TakeRawInput(CThreadQueue& q, MSG* pMsg, bool bRemove);
void ComposeScreen(CSurface& out);  // lock held; sends messages with it released
void SetFocusInternal(CThreadQueue& q, HWND hwnd);
bool WindowHasPaint(CWindowRec& w);
// Whether a control takes the click (statics and group boxes let it through).
bool IsTransparentToInput(const CWindowRec& w);
LRESULT DefaultScrollBarClick(HWND hWnd, int nBar, POINT ptWindow, UINT msg);
void DrawScrollBars(CWindowRec& w, HDC hdcWindow);

// The framework's hooks: the next window this thread creates is handed to
// pfn before its first message; pfnGone hears of every window that ends.
void UiHookNextCreate(void (*pfn)(HWND, void*), void* pContext);
void UiSetWindowGoneCallback(void (*pfnGone)(HWND));
void NotifyWindowGone(HWND hwnd);

// Control classes' window procedures.
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// A control's state object, created on first use.
template <class T>
T* ControlState(HWND hwnd)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hwnd);
    if (!w) return nullptr;
    if (!w->control) w->control = std::make_unique<T>();
    return dynamic_cast<T*>(w->control.get());
}

// The parent's brush and colours for a control (WM_CTLCOLOR*).
HBRUSH ControlColors(HWND hwnd, HDC hdc, UINT msg);
// Notifies the parent with WM_COMMAND.
void NotifyParent(HWND hwnd, UINT nCode);
HFONT WindowFont(HWND hwnd);

// A modal message box; bSkinned gives it the dark look of the skinned dialogs.
int UiShowMessageBox(HWND hOwner, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType, HFONT hFont, bool bSkinned);
// The message boxes of tests: answered and recorded instead of shown.
int AnswerMessageBoxForTest(const std::wstring& text, const std::wstring& caption, UINT uType, bool* pbAnswered);
