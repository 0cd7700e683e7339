// Message queues, one per thread that has windows: posted and sent messages,
// input, timers on the terminal's clock, WM_PAINT and WM_QUIT, in the
// order the platform retrieves them.
#include <algorithm>
#include <map>

#include "core/Clock.h"
#include "core/LastError.h"
#include "core/LockKeys.h"
#include "core/Sync.h"
#include "ui/internal/WindowSystem.h"

namespace {
// Floor on a timer's period in milliseconds. SetTimer raises anything smaller to this, so a
// uElapse of 0 becomes 10.
constexpr UINT USER_TIMER_MINIMUM = 10;

// Owns the calling thread's queue. Its destructor runs at thread exit, tears down that thread's
// windows and unregisters the queue.
struct CQueueHolder {
    std::shared_ptr<CThreadQueue> queue;
    ~CQueueHolder();
};
// Filled lazily by CWindowSystem::CurrentQueue. For a thread that never used a queue it stays
// empty, and the destructor returns at once.
thread_local CQueueHolder t_holder;

// A non-null hwnd admits that window and any window IsChild reports under it. A 0..0 range admits
// every message; otherwise the range is inclusive at both ends, so a filter of 0x100..0x109 admits
// 0x109.
bool MatchesFilter(const MSG& m, HWND hwnd, UINT nMin, UINT nMax)
{
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
    if (nMin == 0 && nMax == 0) return true;
    return m.message >= nMin && m.message <= nMax;
}

// Calls a window's procedure by handle without holding the lock during the call, so the procedure
// may send, post or destroy windows. An unknown handle gives 0 with ERROR_INVALID_WINDOW_HANDLE,
// and a record with no procedure gives 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The record (and a control's state in it) stays alive until the
    // procedure returns, even when the window is destroyed inside it.
    std::shared_ptr<CWindowRec> keep = WS().Find(hwnd);
    if (!keep) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDPROC proc;
    {
        // proc is read under the lock and the copy is called after the lock is released.
        std::lock_guard lock(WS().Lock());
        proc = keep->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Runs the messages other threads sent to this queue, oldest first. Each is popped under the lock
// and run unlocked. Its result and bDone are then stored together under the lock, so the sender in
// SendMessageW never sees one without the other. Sends that arrive while one runs are picked up by
// the same loop.
void ProcessSent(CThreadQueue& q)
{
    while (true) {
        std::shared_ptr<CSentMessage> sm;
        {
            std::lock_guard lock(WS().Lock());
            if (q.sent.empty()) return;
            sm = q.sent.front();
            q.sent.pop_front();
        }
        // The counter rather than a flag lets InSendMessage stay true through nested runs, as when
        // a procedure sends back to this thread.
        ++q.nInSend;
        const LRESULT result = CallProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
        --q.nInSend;
        std::lock_guard lock(WS().Lock());
        sm->result = result;
        sm->bDone = true;
        // Waking the sender's queue ends its WaitForSingleObject so it rechecks bDone; a record
        // without a sender is only marked done.
        if (sm->sender) WS().Wake(*sm->sender);
    }
}

// Keeps per-key state for TranslateMessage. Bit 0x80 is set by a key-down and cleared by a key-up.
// Bit 0x01 flips only on a down that finds 0x80 clear, so auto-repeat downs do not flip it: down,
// down, up on a zero byte leaves 0x01.
void UpdateKeyState(CThreadQueue& q, const MSG& m)
{
    if (m.message != WM_KEYDOWN && m.message != WM_KEYUP && m.message != WM_SYSKEYDOWN && m.message != WM_SYSKEYUP)
        return;
    const BYTE vk = BYTE(m.wParam);
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        if (!(q.keyState[vk] & 0x80)) q.keyState[vk] ^= 0x01;
        q.keyState[vk] |= 0x80;
    } else {
        q.keyState[vk] &= BYTE(~0x80);
    }
}

// The window of this thread that waits for WM_PAINT, parents before children.
CWindowRec* FindPaintWindow(CThreadQueue& q, HWND hwndFilter)
{
    // Depth-first walk that skips a hidden window together with its whole subtree. For this
    // thread's windows it first repaints a dirty non-client area, then returns the window if it
    // has an update region or internal paint request and passes the filter. A parent is checked
    // before its children, so it paints first.
    std::function<CWindowRec*(CWindowRec*)> walk = [&](CWindowRec* w) -> CWindowRec* {
        if (!w->IsVisible()) return nullptr;
        if (w->tid == q.tid) {
            if (w->bNcDirty) {
                PaintNonClient(*w);
                w->bNcDirty = false;
            }
            if ((!w->update.IsEmpty() || w->bInternalPaint) && (!hwndFilter || w->hwnd == hwndFilter)) return w;
        }
        for (CWindowRec* c : w->children)
            if (CWindowRec* found = walk(c)) return found;
        return nullptr;
    };
    // Walk from the bottom of the screen up so windows above paint last.
    auto tops = WS().topLevels;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (CWindowRec* found = walk(*it)) return found;
    return nullptr;
}

// Picks the next message in a fixed order: the oldest matching posted message, then raw input,
// then WM_QUIT, then WM_PAINT, then the earliest due timer. PeekInternal calls it with the lock
// held. Returns false when nothing matches.
bool TakeMessage(CThreadQueue& q, MSG* pMsg, HWND hwnd, UINT nMin, UINT nMax, UINT wRemove)
{
    const bool bRemove = (wRemove & PM_REMOVE) != 0;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!MatchesFilter(*it, hwnd, nMin, nMax)) continue;
        *pMsg = *it;
        // Erasing invalidates it, which is why the function returns straight after.
        if (bRemove) q.posted.erase(it);
        return true;
    }
    // Raw input is read only without a window filter and when the range overlaps
    // WM_KEYFIRST..WM_MOUSELAST. Key state follows only removed input, so a peek without removal
    // leaves TranslateMessage's view unchanged.
    if (!hwnd && (nMin == 0 && nMax == 0 ? true : nMin <= WM_MOUSELAST && nMax >= WM_KEYFIRST) &&
        TakeRawInput(q, pMsg, bRemove)) {
        if (bRemove) UpdateKeyState(q, *pMsg);
        return true;
    }
    // WM_QUIT is seen only without a window filter and after posted messages and input. It is
    // cleared only on removal, and its wParam carries the code given to PostQuitMessage.
    if (q.bQuit && (!hwnd) && (nMin == 0 && nMax == 0 ? true : (WM_QUIT >= nMin && WM_QUIT <= nMax))) {
        *pMsg = MSG{nullptr, WM_QUIT, WPARAM(q.nQuitCode), 0, GetTickCount(), WS().ptCursor};
        if (bRemove) q.bQuit = false;
        return true;
    }
    // WM_PAINT is made up here, not queued, and PM_REMOVE does not clear it. It keeps coming until
    // the update region and internal paint flag are emptied, as DispatchMessageW does.
    if (nMin == 0 && nMax == 0 ? true : (WM_PAINT >= nMin && WM_PAINT <= nMax)) {
        if (CWindowRec* w = FindPaintWindow(q, hwnd)) {
            *pMsg = MSG{w->hwnd, WM_PAINT, 0, 0, GetTickCount(), WS().ptCursor};
            return true;
        }
    }
    // Among due timers (those of hwnd only, if given), the smallest nDue wins, and a tie keeps the
    // earlier list entry. lParam carries the callback so DispatchMessageW can call it directly.
    if (nMin == 0 && nMax == 0 ? true : (WM_TIMER >= nMin && WM_TIMER <= nMax)) {
        const int64_t nNow = TerminalClock::NowMs();
        CTimerRec* pDue = nullptr;
        for (auto& t : q.timers)
            if (t.nDue <= nNow && (!hwnd || t.hwnd == hwnd) && (!pDue || t.nDue < pDue->nDue)) pDue = &t;
        if (pDue) {
            *pMsg = MSG{pDue->hwnd, WM_TIMER, pDue->id, LPARAM(reinterpret_cast<uintptr_t>(pDue->proc)),
                        GetTickCount(), WS().ptCursor};
            // Removal reschedules from now, not from nDue, so a late timer fires once instead of
            // catching up: a 100 ms timer due at 1000 and taken at 1250 is next due at 1350.
            if (bRemove) pDue->nDue = nNow + pDue->nElapse;
            return true;
        }
    }
    return false;
}

// Shared loop behind GetMessageW, PeekMessageW and WaitMessage. It runs sent messages, then tries
// TakeMessage under the lock. With bWait it sleeps until woken or the nearest timer is due, then
// tries again; without it, it returns false.
bool PeekInternal(MSG* pMsg, HWND hwnd, UINT nMin, UINT nMax, UINT wRemove, bool bWait)
{
    auto q = WS().CurrentQueue();
    while (true) {
        ProcessSent(*q);
        {
            std::unique_lock lock(WS().Lock());
            // A send that arrives between ProcessSent and taking the lock restarts the loop, so
            // sent messages always run before anything is retrieved.
            if (!q->sent.empty()) continue;
            if (TakeMessage(*q, pMsg, hwnd, nMin, nMax, wRemove)) {
                // Recorded for GetMessagePos and GetMessageTime.
                q->lastMsg = *pMsg;
                const bool bClick = (wRemove & PM_REMOVE) &&
                                    (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_NCLBUTTONDOWN);
                lock.unlock();
                // A tap on an inactive window activates it before the tap arrives.
                if (bClick) ClickActivate(pMsg->hwnd);
                return true;
            }
            if (!bWait) return false;
            // Sleeps until the nearest timer, with overdue ones clamped to 0: timers due in 40 and
            // 15 ms give 15. With no timers the wait is INFINITE.
            DWORD dwTimeout = INFINITE;
            const int64_t nNow = TerminalClock::NowMs();
            for (const auto& t : q->timers)
                dwTimeout = std::min<DWORD>(dwTimeout, DWORD(std::max<int64_t>(0, t.nDue - nNow)));
            // bWaiting and idleChanged let other threads observe that this thread has gone idle.
            q->bWaiting = true;
            WS().idleChanged.notify_all();
            lock.unlock();
            // The wake event is auto-reset, so a SetEvent issued after the lock was dropped but
            // before this call is not lost. After either a wake or a timeout the loop checks
            // everything again.
            WaitForSingleObject(q->hWake, dwTimeout);
            lock.lock();
            q->bWaiting = false;
        }
    }
}

// Maps a virtual key to the character TranslateMessage posts, with 0 meaning none. A letter is
// upper case when exactly one of Shift and Caps is on, so 'A' with both gives 'a'. Shifted digits
// come from SHIFTED, so Shift with '2' gives '@'. Keypad digits ignore Shift.
char32_t CharFromKey(UINT vk, bool bShift, bool bCaps)
{
    if (vk >= 'A' && vk <= 'Z') return (bShift != bCaps) ? char32_t(vk) : char32_t(vk + 32);
    if (vk >= '0' && vk <= '9') {
        static const char SHIFTED[] = ")!@#$%^&*(";
        return bShift ? char32_t(SHIFTED[vk - '0']) : char32_t(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return char32_t('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return bShift ? ':' : ';';
    case VK_OEM_PLUS: return bShift ? '+' : '=';
    case VK_OEM_COMMA: return bShift ? '<' : ',';
    case VK_OEM_MINUS: return bShift ? '_' : '-';
    case VK_OEM_PERIOD: return bShift ? '>' : '.';
    case VK_OEM_2: return bShift ? '?' : '/';
    case VK_OEM_3: return bShift ? '~' : '`';
    case VK_OEM_4: return bShift ? '{' : '[';
    case VK_OEM_5: return bShift ? '|' : '\\';
    case VK_OEM_6: return bShift ? '}' : ']';
    case VK_OEM_7: return bShift ? '"' : '\'';
    default: return 0;
    }
}
}

CThreadQueue::~CThreadQueue()
{
    // Closes the wake event QueueFor created.
    if (hWake) CloseHandle(hWake);
}

// Runs at thread exit and tears down the thread's live windows without calling any procedure. Each
// is marked destroyed and unlinked from its parent or the top-level list. Owner links on top-level
// windows are cleared, as are foreground and capture that pointed at it.
CQueueHolder::~CQueueHolder()
{
    if (!queue) return;
    // Holding the records here keeps them alive after they are erased from windows below.
    std::vector<std::shared_ptr<CWindowRec>> orphans;
    std::lock_guard lock(WS().Lock());
    // Windows whose thread ends go with it, without messages to objects that may be gone.
    for (auto& [hwnd, rec] : WS().windows)
        if (rec->tid == queue->tid && !rec->bDestroyed) orphans.push_back(rec);
    for (auto& rec : orphans) {
        rec->bDestroyed = true;
        if (rec->parent) {
            auto& list = rec->parent->children;
            list.erase(std::remove(list.begin(), list.end(), rec.get()), list.end());
        } else {
            auto& list = WS().topLevels;
            list.erase(std::remove(list.begin(), list.end(), rec.get()), list.end());
        }
        for (CWindowRec* t : WS().topLevels)
            if (t->owner == rec.get()) t->owner = nullptr;
        rec->children.clear();
        if (WS().hwndForeground == rec->hwnd) WS().hwndForeground = nullptr;
        if (WS().hwndCapture == rec->hwnd) WS().hwndCapture = nullptr;
    }
    ScreenNoteForeground();
    // Handles are erased and reported gone only after every orphan is unlinked and the foreground
    // change is noted.
    for (auto& rec : orphans) {
        rec->parent = nullptr;
        WS().windows.erase(rec->hwnd);
        NotifyWindowGone(rec->hwnd);
    }
    // Senders blocked on this thread are released with bDone set, so their SendMessageW returns
    // whatever result the record holds.
    for (auto& sm : queue->sent) {
        sm->bDone = true;
        if (sm->sender) WS().Wake(*sm->sender);
    }
    queue->sent.clear();
    WS().queues.erase(queue->tid);
    ++WS().nScreenGeneration;
    WS().idleChanged.notify_all();
}

// Returns a thread's queue, creating it with its wake event only when bCreate is set; otherwise an
// unknown thread gives null.
std::shared_ptr<CThreadQueue> CWindowSystem::QueueFor(DWORD tid, bool bCreate)
{
    std::lock_guard lock(m_lock);
    auto it = queues.find(tid);
    if (it != queues.end()) return it->second;
    if (!bCreate) return nullptr;
    auto q = std::make_shared<CThreadQueue>();
    q->tid = tid;
    // Auto-reset and initially unsignalled: each SetEvent releases one wait, and a wake with no
    // waiter is kept for the next wait.
    q->hWake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    queues.emplace(tid, q);
    return q;
}

// Caches the queue in t_holder, so the first call on a thread registers it and thread exit tears
// it down.
std::shared_ptr<CThreadQueue> CWindowSystem::CurrentQueue()
{
    if (t_holder.queue) return t_holder.queue;
    t_holder.queue = QueueFor(GetCurrentThreadId(), true);
    return t_holder.queue;
}

void CWindowSystem::Wake(CThreadQueue& queue)
{
    SetEvent(queue.hWake);
    idleChanged.notify_all();
}

// A window on the calling thread gets a direct call. For another thread's window, a CSentMessage
// is queued to the target and this thread waits. If the window vanishes while the message is still
// queued, it is withdrawn and 0 is returned. Once taken, the wait lasts until bDone.
LRESULT SendMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CThreadQueue> target;
    {
        std::lock_guard lock(WS().Lock());
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->tid != GetCurrentThreadId()) target = WS().QueueFor(w->tid, true);
    }
    if (!target) return CallProc(hWnd, uMsg, wParam, lParam);
    // Another thread's window: the message runs on that thread while this one
    // keeps answering what is sent to it.
    auto own = WS().CurrentQueue();
    auto sm = std::make_shared<CSentMessage>();
    sm->hwnd = hWnd;
    sm->msg = uMsg;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = own;
    {
        std::lock_guard lock(WS().Lock());
        target->sent.push_back(sm);
        WS().Wake(*target);
    }
    while (true) {
        {
            std::lock_guard lock(WS().Lock());
            if (sm->bDone) return sm->result;
            if (!WS().FindRaw(hWnd) && std::find(target->sent.begin(), target->sent.end(), sm) != target->sent.end()) {
                target->sent.erase(std::find(target->sent.begin(), target->sent.end(), sm));
                return 0;
            }
        }
        // After answering inbound sends, bDone is checked again before sleeping, since the target
        // may have finished meanwhile.
        ProcessSent(*own);
        {
            std::lock_guard lock(WS().Lock());
            if (sm->bDone) return sm->result;
        }
        WaitForSingleObject(own->hWake, INFINITE);
    }
}

BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A null hWnd posts a thread message to the calling thread.
    if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), uMsg, wParam, lParam);
    std::lock_guard lock(WS().Lock());
    CWindowRec* w = WS().FindRaw(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The window's thread gets a queue if it has none, so posting works before that thread ever
    // retrieves.
    auto q = WS().QueueFor(w->tid, true);
    q->posted.push_back(MSG{hWnd, uMsg, wParam, lParam, GetTickCount(), WS().ptCursor});
    WS().Wake(*q);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD dwThreadId, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard lock(WS().Lock());
    // Another thread must already have a queue; otherwise ERROR_INVALID_PARAMETER is set.
    auto q = dwThreadId == GetCurrentThreadId() ? WS().CurrentQueue() : WS().QueueFor(dwThreadId, false);
    if (!q) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->posted.push_back(MSG{nullptr, uMsg, wParam, lParam, GetTickCount(), WS().ptCursor});
    WS().Wake(*q);
    return TRUE;
}

void PostQuitMessage(int nExitCode)
{
    auto q = WS().CurrentQueue();
    std::lock_guard lock(WS().Lock());
    // A flag, not a queued message: repeated calls keep the last code and still produce one
    // WM_QUIT.
    q->bQuit = true;
    q->nQuitCode = nExitCode;
    WS().Wake(*q);
}

BOOL GetMessageW(LPMSG pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!pMsg) return -1;
    // With bWait the call returns only with a message. FALSE means WM_QUIT was retrieved, and -1
    // means a null pMsg.
    PeekInternal(pMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true);
    return pMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG pMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!pMsg) return FALSE;
    return PeekInternal(pMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false) ? TRUE : FALSE;
}

BOOL WaitMessage(void)
{
    auto q = WS().CurrentQueue();
    MSG m;
    // Runs pending sent messages and returns at once if anything can already be retrieved, leaving
    // it queued.
    if (PeekInternal(&m, nullptr, 0, 0, PM_NOREMOVE, false)) return TRUE;
    DWORD dwTimeout = INFINITE;
    {
        std::lock_guard lock(WS().Lock());
        const int64_t nNow = TerminalClock::NowMs();
        for (const auto& t : q->timers) dwTimeout = std::min<DWORD>(dwTimeout, DWORD(std::max<int64_t>(0, t.nDue - nNow)));
        q->bWaiting = true;
        WS().idleChanged.notify_all();
    }
    WaitForSingleObject(q->hWake, dwTimeout);
    std::lock_guard lock(WS().Lock());
    q->bWaiting = false;
    return TRUE;
}

// The WM_CHAR or WM_SYSCHAR goes to the front of posted, so it is retrieved before older posted
// messages. Shift counts if the generic, left or right key is down in this queue's key state.
BOOL TranslateMessage(const MSG* pMsg)
{
    if (!pMsg || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_SYSKEYDOWN)) return FALSE;
    auto q = WS().CurrentQueue();
    std::lock_guard lock(WS().Lock());
    const bool bShift = (q->keyState[VK_SHIFT] & 0x80) || (q->keyState[VK_LSHIFT] & 0x80) || (q->keyState[VK_RSHIFT] & 0x80);
    const bool bCaps = IsLockKeyOn(VK_CAPITAL);
    const char32_t c = CharFromKey(UINT(pMsg->wParam), bShift, bCaps);
    if (!c) return FALSE;
    MSG ch = *pMsg;
    ch.message = pMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    ch.wParam = WPARAM(c);
    q->posted.push_front(ch);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* pMsg)
{
    // A message with no window, such as a thread message, is not dispatched and gives 0.
    if (!pMsg || !pMsg->hwnd) return 0;
    // A timer carrying a callback calls the callback with the current tick count instead of the
    // window procedure.
    if (pMsg->message == WM_TIMER && pMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(uintptr_t(pMsg->lParam));
        proc(pMsg->hwnd, WM_TIMER, UINT_PTR(pMsg->wParam), GetTickCount());
        return 0;
    }
    const LRESULT result = CallProc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
    if (pMsg->message == WM_PAINT) {
        // A procedure that leaves its window invalid would be asked again at
        // once, for ever: what it did not validate counts as painted.
        std::lock_guard lock(WS().Lock());
        if (CWindowRec* w = WS().FindRaw(pMsg->hwnd)) {
            w->update.SetEmpty();
            w->bInternalPaint = false;
            w->bErase = false;
        }
    }
    return result;
}

// Cursor position at the last retrieved message, x in the low word and y in the high word.
DWORD GetMessagePos(void)
{
    auto q = WS().CurrentQueue();
    return DWORD(MAKELONG(q->lastMsg.pt.x, q->lastMsg.pt.y));
}

LONG GetMessageTime(void) { return LONG(WS().CurrentQueue()->lastMsg.time); }

// True only while ProcessSent is running a message on this thread.
BOOL InSendMessage(void) { return WS().CurrentQueue()->nInSend > 0; }

// Each new name takes the next number from 0xC000 in order of first registration, and a repeated
// name returns its first number. Registering "a", "b", then "a" gives 0xC000, 0xC001, 0xC000.
UINT RegisterWindowMessageW(LPCWSTR pszName)
{
    static std::map<std::wstring, UINT> s_messages;
    if (!pszName) return 0;
    std::lock_guard lock(WS().Lock());
    auto [it, bInserted] = s_messages.emplace(pszName, UINT(0xC000 + s_messages.size()));
    return it->second;
}

// A window timer goes on its window's thread queue. A thread timer goes on the caller's queue and
// gets a fresh id, unless nIdEvent is nonzero and names one of its thread timers. An existing
// (hWnd, id) pair is reset rather than duplicated. A window timer with id 0 returns 1.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT uElapse, TIMERPROC pfnTimer)
{
    std::lock_guard lock(WS().Lock());
    std::shared_ptr<CThreadQueue> q;
    if (hWnd) {
        CWindowRec* w = WS().FindRaw(hWnd);
        if (!w || w->bDestroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        q = WS().QueueFor(w->tid, true);
    } else {
        q = WS().CurrentQueue();
        if (nIdEvent == 0 || std::none_of(q->timers.begin(), q->timers.end(), [&](const CTimerRec& t) { return !t.hwnd && t.id == nIdEvent; })) {
            // Shared by all threads and changed only under the lock; the first fresh id is 0x7FF1.
            static UINT_PTR s_nNext = 0x7FF0;
            nIdEvent = ++s_nNext;
        }
    }
    uElapse = std::max(uElapse, USER_TIMER_MINIMUM);
    const int64_t nDue = TerminalClock::NowMs() + uElapse;
    for (auto& t : q->timers)
        if (t.hwnd == hWnd && t.id == nIdEvent) {
            t.nElapse = uElapse;
            t.proc = pfnTimer;
            t.nDue = nDue;
            WS().Wake(*q);
            return hWnd ? (nIdEvent ? nIdEvent : 1) : nIdEvent;
        }
    q->timers.push_back(CTimerRec{hWnd, nIdEvent, uElapse, pfnTimer, nDue});
    WS().Wake(*q);
    return hWnd ? (nIdEvent ? nIdEvent : 1) : nIdEvent;
}

// Searches every queue for the (hWnd, id) pair. It also drops WM_TIMER messages with that window
// and id that sit in posted, while timer messages TakeMessage builds stop as soon as the record is
// gone.
BOOL KillTimer(HWND hWnd, UINT_PTR nIdEvent)
{
    std::lock_guard lock(WS().Lock());
    bool bFound = false;
    for (auto& [tid, q] : WS().queues) {
        auto it = std::remove_if(q->timers.begin(), q->timers.end(),
                                 [&](const CTimerRec& t) { return t.hwnd == hWnd && t.id == nIdEvent; });
        if (it != q->timers.end()) bFound = true;
        q->timers.erase(it, q->timers.end());
        q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                       [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hWnd && m.wParam == nIdEvent; }),
                        q->posted.end());
    }
    if (!bFound) SetLastError(ERROR_INVALID_PARAMETER);
    return bFound ? TRUE : FALSE;
}
