// The screen from outside: taps, keys, waiting for idle windows, stepping the
// virtual clock from timer to timer, screenshots, and a fresh screen per test.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <thread>

#include "core/Clock.h"
#include "core/Sync.h"
#include "ui/CommCtrl.h"
#include "ui/UiTesting.h"
#include "ui/internal/WindowSystem.h"

void UiTap(int x, int y)
{
    UiStylusDown(x, y);
    UiStylusUp(x, y);
}

bool UiTapWindow(HWND hWnd)
{
    RECT rc;
    if (!GetWindowRect(hWnd, &rc)) return false;
    UiTap((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    return true;
}

bool UiTapListRow(HWND hList, int nRow)
{
    RECT rc{};
    rc.left = LVIR_BOUNDS;
    if (SendMessageW(hList, LVM_GETITEMRECT, WPARAM(nRow), reinterpret_cast<LPARAM>(&rc)) == 0) return false;
    RECT rcClient{};
    GetClientRect(hList, &rcClient);
    // A row wider than the list (its columns scroll sideways) is tapped where it shows.
    const LONG xLeft = std::max(rc.left, rcClient.left), xRight = std::min(rc.right, rcClient.right);
    POINT pt{(xLeft + xRight) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(hList, &pt);
    UiTap(pt.x, pt.y);
    return true;
}

void UiKeyDown(BYTE bVk) { keybd_event(bVk, 0, 0, 0); }
void UiKeyUp(BYTE bVk) { keybd_event(bVk, 0, KEYEVENTF_KEYUP, 0); }
void UiKey(BYTE bVk)
{
    UiKeyDown(bVk);
    UiKeyUp(bVk);
}

void UiTypeText(const std::wstring& text)
{
    static const std::wstring SHIFTED_DIGITS = L")!@#$%^&*(";
    static const struct {
        wchar_t plain, shifted;
        BYTE vk;
    } OEM[] = {{L';', L':', VK_OEM_1}, {L'=', L'+', VK_OEM_PLUS}, {L',', L'<', VK_OEM_COMMA}, {L'-', L'_', VK_OEM_MINUS},
               {L'.', L'>', VK_OEM_PERIOD}, {L'/', L'?', VK_OEM_2}, {L'`', L'~', VK_OEM_3}, {L'[', L'{', VK_OEM_4},
               {L'\\', L'|', VK_OEM_5}, {L']', L'}', VK_OEM_6}, {L'\'', L'"', VK_OEM_7}};
    for (wchar_t c : text) {
        BYTE vk = 0;
        bool bShift = false;
        if (c >= L'a' && c <= L'z') vk = BYTE(c - 32);
        else if (c >= L'A' && c <= L'Z') {
            vk = BYTE(c);
            bShift = true;
        } else if (c >= L'0' && c <= L'9') vk = BYTE(c);
        else if (c == L' ') vk = VK_SPACE;
        else if (c == L'\r' || c == L'\n') vk = VK_RETURN;
        else if (auto pos = SHIFTED_DIGITS.find(c); pos != std::wstring::npos) {
            vk = BYTE(L'0' + pos);
            bShift = true;
        } else {
            for (const auto& o : OEM)
                if (c == o.plain || c == o.shifted) {
                    vk = o.vk;
                    bShift = c == o.shifted;
                }
        }
        if (!vk) continue;
        if (bShift) UiKeyDown(VK_SHIFT);
        UiKey(vk);
        if (bShift) UiKeyUp(VK_SHIFT);
    }
}

namespace {
// How long a window thread may stay busy before the test clock moves on
// anyway: generous, since a loaded host under the sanitizers is slow.
constexpr unsigned SETTLE_TIMEOUT_MS = 30'000;
// A window thread asleep in a wait may wait for another thread's real work
// (a frame, a device's answer) or for the clock: it gets this long first.
constexpr unsigned BLOCKED_GRACE_MS = 100;
bool QueueHasWork(CThreadQueue& q, int64_t nNow)
{
    if (!q.posted.empty() || !q.input.empty() || !q.sent.empty() || q.bQuit) return true;
    for (const auto& t : q.timers)
        if (t.nDue <= nNow) return true;
    for (CWindowRec* t : WS().topLevels) {
        std::function<bool(CWindowRec*)> walk = [&](CWindowRec* w) -> bool {
            if (!w->IsVisible()) return false;
            if (w->tid == q.tid && (!w->update.IsEmpty() || w->bInternalPaint)) return true;
            for (CWindowRec* c : w->children)
                if (walk(c)) return true;
            return false;
        };
        if (walk(t)) return true;
    }
    return false;
}

void PumpOwn()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
}

bool WaitWindowsIdle(unsigned nTimeoutMs, unsigned nBlockedGraceMs)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(nTimeoutMs);
    const DWORD self = GetCurrentThreadId();
    while (true) {
        bool bOwnWork = false;
        bool bIdle = true;
        {
            std::unique_lock lock(WS().Lock());
            const int64_t nNow = TerminalClock::NowMs();
            const bool bBlockedSettles = nBlockedGraceMs != UINT_MAX &&
                                         std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(nBlockedGraceMs);
            for (auto& [tid, q] : WS().queues) {
                const bool bWork = QueueHasWork(*q, nNow);
                if (tid == self) {
                    if (bWork && q->posted.size() + q->input.size() + q->sent.size() > 0) bOwnWork = true;
                    else if (bWork) bOwnWork = true;
                    continue;
                }
                const bool bSettled = (!bWork && q->bWaiting) || (bBlockedSettles && IsThreadBlockedInWait(tid));
                if (!bSettled) bIdle = false;
                // A thread that began its wait just before the clock moved
                // waits on a deadline of the old time: it has to look again.
                if (bWork && q->bWaiting) WS().Wake(*q);
            }
            if (!WS().rawInput.empty()) {
                // Input waits for the thread that reads it (this one too, when it has windows).
                bIdle = false;
                for (auto& [tid, q] : WS().queues) WS().Wake(*q);
                for (auto& [hwnd, rec] : WS().windows)
                    if (rec->tid == self && !rec->bDestroyed) {
                        bOwnWork = true;
                        break;
                    }
            }
            if (!bOwnWork && bIdle) return true;
            if (!bOwnWork) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    if (getenv("TERMINAL_UI_DEBUG"))
                        for (auto& [tid, q] : WS().queues)
                            fprintf(stderr, "tid %u waiting %d posted %zu input %zu sent %zu work %d\n", tid, q->bWaiting, q->posted.size(), q->input.size(), q->sent.size(), QueueHasWork(*q, nNow));
                    return false;
                }
                WS().idleChanged.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
                continue;
            }
        }
        PumpOwn();
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

bool UiWaitIdle(unsigned nTimeoutMs)
{
    if (!WaitWindowsIdle(nTimeoutMs)) return false;
    // Idle windows are on the shared screen too when another process presents it.
    ScreenPublishIfShared();
    return true;
}

bool UiWaitTimers(HWND hWnd, unsigned nTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::unique_lock lock(WS().Lock());
    while (true) {
        const auto window = WS().windows.find(hWnd);
        if (window == WS().windows.end() || window->second->bDestroyed) return false;
        const int64_t nNow = TerminalClock::NowMs();
        bool bDone = false;
        for (auto& [tid, q] : WS().queues) {
            if (tid != window->second->tid) continue;
            bool bDue = false;
            for (const auto& t : q->timers) bDue = bDue || (t.hwnd == hWnd && t.nDue <= nNow);
            // The tick leaves the queue before its handler runs: the thread
            // is through with it once it waits for messages again.
            bDone = !bDue && q->bWaiting;
            if (!bDone) WS().Wake(*q);
        }
        if (bDone) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        WS().idleChanged.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
}

void UiAdvance(unsigned nMilliseconds)
{
    const int64_t nEnd = TerminalClock::NowMs() + nMilliseconds;
    while (true) {
        // Time moves on once every window thread is idle, or asleep in a wait
        // for a short real while (the clock may be what it waits for), never
        // while one is still busy (a device call on a loaded host): timers
        // overtaking a busy thread would merge their ticks and be lost.
        if (WaitWindowsIdle(SETTLE_TIMEOUT_MS, BLOCKED_GRACE_MS)) ScreenPublishIfShared();
        const int64_t nNow = TerminalClock::NowMs();
        if (nNow >= nEnd) break;
        int64_t nNext = nEnd;
        {
            std::lock_guard lock(WS().Lock());
            for (auto& [tid, q] : WS().queues)
                for (const auto& t : q->timers)
                    if (t.nDue > nNow) nNext = std::min(nNext, t.nDue);
        }
        TerminalClock::Advance(uint64_t(std::max<int64_t>(1, nNext - nNow)));
    }
    UiWaitIdle();
}

UiImage UiCaptureScreen()
{
    CSurface screen;
    ComposeScreen(screen);
    UiImage image;
    image.cx = screen.cx;
    image.cy = screen.cy;
    image.px.resize(screen.px.size());
    std::transform(screen.px.begin(), screen.px.end(), image.px.begin(), ColorFromPixel);
    return image;
}

UiImage UiCaptureWindow(HWND hWnd)
{
    UiImage screen = UiCaptureScreen();
    RECT rc;
    if (!GetWindowRect(hWnd, &rc)) return UiImage{};
    rc.left = std::max<LONG>(0, rc.left);
    rc.top = std::max<LONG>(0, rc.top);
    rc.right = std::min<LONG>(screen.cx, rc.right);
    rc.bottom = std::min<LONG>(screen.cy, rc.bottom);
    UiImage image;
    if (rc.right <= rc.left || rc.bottom <= rc.top) return image;
    image.cx = rc.right - rc.left;
    image.cy = rc.bottom - rc.top;
    image.px.resize(size_t(image.cx) * size_t(image.cy));
    for (int y = 0; y < image.cy; ++y)
        for (int x = 0; x < image.cx; ++x) image.px[size_t(y) * size_t(image.cx) + size_t(x)] = screen.At(rc.left + x, rc.top + y);
    return image;
}

bool UiSaveScreenPng(const std::string& path) { return UiSavePng(UiCaptureScreen(), path); }
bool UiSaveWindowPng(HWND hWnd, const std::string& path) { return UiSavePng(UiCaptureWindow(hWnd), path); }
unsigned long long UiScreenGeneration() { return WS().nScreenGeneration.load() + ScreenRemoteGeneration(); }

std::vector<HWND> UiTopLevelWindows()
{
    std::lock_guard lock(WS().Lock());
    std::vector<HWND> out;
    for (CWindowRec* t : WS().topLevels) out.push_back(t->hwnd);
    return out;
}

HWND UiFindTopLevel(const wchar_t* pszCaption)
{
    std::lock_guard lock(WS().Lock());
    for (CWindowRec* t : WS().topLevels)
        if (t->IsVisible() && (!pszCaption || t->text == pszCaption)) return t->hwnd;
    return nullptr;
}

HWND UiFindChildByText(HWND hParent, const wchar_t* pszText)
{
    std::lock_guard lock(WS().Lock());
    CWindowRec* p = WS().FindRaw(hParent);
    if (!p || !pszText) return nullptr;
    std::function<HWND(CWindowRec*)> walk = [&](CWindowRec* w) -> HWND {
        for (CWindowRec* c : w->children) {
            if (c->text == pszText) return c->hwnd;
            if (HWND h = walk(c)) return h;
        }
        return nullptr;
    };
    return walk(p);
}

namespace {
// The text a control shows: its caption without the '&' of the key prefix.
std::wstring ShownText(const std::wstring& text, bool bPrefix)
{
    if (!bPrefix) return text;
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Why a control's caption does not fit it, or nothing.
std::wstring CaptionOverflow(HWND h)
{
    wchar_t szClass[32] = {};
    GetClassNameW(h, szClass, 32);
    const std::wstring cls = szClass;
    const DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    const int nLength = GetWindowTextLengthW(h);
    if (nLength <= 0) return {};
    std::wstring caption(size_t(nLength) + 1, L'\0');
    GetWindowTextW(h, caption.data(), nLength + 1);
    caption.resize(size_t(nLength));
    RECT rc{};
    GetClientRect(h, &rc);
    const int cxRoom = rc.right - rc.left, cyRoom = rc.bottom - rc.top;

    // Room for the text on one line (0: the control shows no caption), or
    // with bWrap the width it wraps in and the height it must stay within.
    int cxText = 0;
    bool bWrap = false;
    bool bPrefix = true;
    if (wcscasecmp(cls.c_str(), L"Button") == 0) {
        const DWORD type = style & BS_TYPEMASK;
        if (style & (BS_BITMAP | BS_ICON)) return {};
        switch (type) {
        case BS_GROUPBOX: cxText = cxRoom - 12; break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: cxText = cxRoom - 17; break;  // the 13-pixel box and its gap
        default:
            cxText = cxRoom - 4;  // inside the button's border
            bWrap = (style & BS_MULTILINE) != 0;
            break;
        }
    } else if (wcscasecmp(cls.c_str(), L"Static") == 0) {
        const DWORD type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE)
            return {};
        cxText = cxRoom;
        bWrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        bPrefix = (style & SS_NOPREFIX) == 0;
    } else {
        return {};
    }
    const std::wstring text = ShownText(caption, bPrefix);
    HDC hdc = CreateCompatibleDC(nullptr);
    auto hFont = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    HGDIOBJ hOld = SelectObject(hdc, hFont ? static_cast<HGDIOBJ>(hFont) : GetStockObject(DEFAULT_GUI_FONT));
    std::wstring why;
    wchar_t szWhy[160];
    if (bWrap) {
        // Wrapped: every word fits the width and the lines fit the height.
        RECT rcText{0, 0, std::max(1, cxText), 0};
        DrawTextW(hdc, text.c_str(), int(text.size()), &rcText, DT_CALCRECT | DT_WORDBREAK | (bPrefix ? 0 : DT_NOPREFIX));
        if (rcText.right > cxText || rcText.bottom > cyRoom) {
            swprintf(szWhy, std::size(szWhy), L"%ld x %ld > %d x %d pixels", long(rcText.right), long(rcText.bottom), cxText,
                     cyRoom);
            why = szWhy;
        }
    } else {
        SIZE size{};
        GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
        if (size.cx > cxText || size.cy > cyRoom) {
            swprintf(szWhy, std::size(szWhy), L"%ld x %ld > %d x %d pixels", long(size.cx), long(size.cy), cxText, cyRoom);
            why = szWhy;
        }
    }
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    if (why.empty()) return {};
    return L"id " + std::to_wstring(GetDlgCtrlID(h)) + L" \"" + caption + L"\": " + why;
}

// Why the text a control holds at run time does not show whole in it, or
// nothing: lines of an edit box below its bottom with no scroll bar to reach
// them, a line cut at the right of a box that does not wrap, list items and
// list view cells wider than their room.
std::wstring ContentOverflow(HWND h)
{
    wchar_t szClass[32] = {};
    GetClassNameW(h, szClass, 32);
    const DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    RECT rc{};
    GetClientRect(h, &rc);
    const int cxRoom = rc.right - rc.left, cyRoom = rc.bottom - rc.top;
    HDC hdc = CreateCompatibleDC(nullptr);
    auto hFont = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    HGDIOBJ hOld = SelectObject(hdc, hFont ? static_cast<HGDIOBJ>(hFont) : GetStockObject(DEFAULT_GUI_FONT));
    const auto width = [&](const std::wstring& text) {
        SIZE size{};
        GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &size);
        return int(size.cx);
    };
    wchar_t szWhy[200] = {};
    // What the user types scrolls with the caret: only a box that takes no
    // typing must show what the program put in it.
    const bool bTyped = !(style & ES_READONLY) && IsWindowEnabled(h);
    if (wcscasecmp(szClass, L"Edit") == 0 && !(style & ES_PASSWORD) && !bTyped) {
        // The box's own margin on either side of its lines.
        const int cxLine = cxRoom - 2 * 2;
        const int nLength = GetWindowTextLengthW(h);
        std::wstring text(size_t(std::max(0, nLength)) + 1, L'\0');
        GetWindowTextW(h, text.data(), nLength + 1);
        text.resize(size_t(std::max(0, nLength)));
        if (style & ES_MULTILINE) {
            // Blank lines at the end need not show.
            int nLines = int(SendMessageW(h, EM_GETLINECOUNT, 0, 0));
            std::vector<std::wstring> lines;
            for (int i = 0; i < nLines; ++i) {
                const LRESULT nStart = SendMessageW(h, EM_LINEINDEX, WPARAM(i), 0);
                if (nStart < 0) break;
                const LRESULT n = SendMessageW(h, EM_LINELENGTH, WPARAM(nStart), 0);
                lines.push_back(text.substr(size_t(nStart), size_t(std::max<LRESULT>(0, n))));
            }
            while (!lines.empty() && lines.back().find_first_not_of(L" \t") == std::wstring::npos) lines.pop_back();
            TEXTMETRICW tm{};
            GetTextMetricsW(hdc, &tm);
            const int nShown = std::max(1, cyRoom / std::max(1, int(tm.tmHeight)));
            if (int(lines.size()) > nShown && !(style & WS_VSCROLL))
                swprintf(szWhy, std::size(szWhy), L"%d lines, %d shown and no scroll bar", int(lines.size()), nShown);
            if ((style & ES_AUTOHSCROLL) && !(style & WS_HSCROLL))
                for (const std::wstring& line : lines)
                    if (!szWhy[0] && width(line) > cxLine)
                        swprintf(szWhy, std::size(szWhy), L"line \"%ls\" %d > %d pixels", line.c_str(), width(line), cxLine);
        } else {
            if (width(text) > cxLine) swprintf(szWhy, std::size(szWhy), L"%d > %d pixels", width(text), cxLine);
        }
    } else if (wcscasecmp(szClass, L"ListBox") == 0 && !(style & WS_HSCROLL)) {
        const int nCount = int(SendMessageW(h, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < nCount && !szWhy[0]; ++i) {
            std::wstring item(size_t(std::max<LRESULT>(0, SendMessageW(h, LB_GETTEXTLEN, WPARAM(i), 0))) + 1, L'\0');
            item.resize(size_t(std::max<LRESULT>(0, SendMessageW(h, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data())))));
            // Items start two pixels in.
            if (width(item) > cxRoom - 2)
                swprintf(szWhy, std::size(szWhy), L"item \"%ls\" %d > %d pixels", item.c_str(), width(item), cxRoom - 2);
        }
    } else if (wcscasecmp(szClass, WC_LISTVIEWW) == 0 && (style & LVS_TYPEMASK) == LVS_REPORT) {
        const int nRows = int(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
        for (int c = 0; !szWhy[0]; ++c) {
            wchar_t szHeader[128] = {};
            LVCOLUMNW col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.pszText = szHeader;
            col.cchTextMax = int(std::size(szHeader));
            if (!SendMessageW(h, LVM_GETCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&col))) break;
            // Cells and headings start four pixels in and end two short of the edge.
            const int cxCell = col.cx - 6;
            if (!(style & LVS_NOCOLUMNHEADER) && width(szHeader) > cxCell)
                swprintf(szWhy, std::size(szWhy), L"column %d \"%ls\" %d > %d pixels", c, szHeader, width(szHeader), cxCell);
            for (int r = 0; r < nRows && !szWhy[0]; ++r) {
                wchar_t szCell[256] = {};
                LVITEMW item{};
                item.iSubItem = c;
                item.pszText = szCell;
                item.cchTextMax = int(std::size(szCell));
                SendMessageW(h, LVM_GETITEMTEXTW, WPARAM(r), reinterpret_cast<LPARAM>(&item));
                if (width(szCell) > cxCell)
                    swprintf(szWhy, std::size(szWhy), L"row %d column %d \"%ls\" %d > %d pixels", r, c, szCell, width(szCell), cxCell);
            }
        }
    }
    SelectObject(hdc, hOld);
    DeleteDC(hdc);
    if (!szWhy[0]) return {};
    return L"id " + std::to_wstring(GetDlgCtrlID(h)) + L" " + szClass + L": " + szWhy;
}

// A frame drawn round other controls lies over them by design, and so may
// anything over a text control with no text: the place kept for a picture
// or a camera's live image.
bool MayLieUnder(HWND h)
{
    wchar_t szClass[32] = {};
    GetClassNameW(h, szClass, 32);
    const DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE));
    if (wcscasecmp(szClass, L"Button") == 0) return (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (wcscasecmp(szClass, L"Static") != 0) return false;
    const DWORD type = style & SS_TYPEMASK;
    if (type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME || type == SS_ETCHEDFRAME) return true;
    if (GetWindowTextLengthW(h) > 0) return false;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
}

RECT ParentRect(HWND h)
{
    RECT rc{};
    GetWindowRect(h, &rc);
    POINT pts[2]{{rc.left, rc.top}, {rc.right, rc.bottom}};
    ScreenToClient(GetParent(h), &pts[0]);
    ScreenToClient(GetParent(h), &pts[1]);
    return RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
}

std::wstring Describe(HWND h)
{
    const int nLength = GetWindowTextLengthW(h);
    std::wstring text(size_t(std::max(0, nLength)) + 1, L'\0');
    GetWindowTextW(h, text.data(), nLength + 1);
    text.resize(size_t(std::max(0, nLength)));
    if (text.size() > 24) text = text.substr(0, 21) + L"...";
    return L"id " + std::to_wstring(GetDlgCtrlID(h)) + L" \"" + text + L"\"";
}

void CollectLayoutFaults(HWND hParent, std::vector<std::wstring>& out)
{
    RECT rcClient{};
    GetClientRect(hParent, &rcClient);
    std::vector<std::pair<HWND, RECT>> shown;
    for (HWND h = GetWindow(hParent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (!IsWindowVisible(h)) continue;
        if (std::wstring why = CaptionOverflow(h); !why.empty()) out.push_back(std::move(why));
        if (std::wstring why = ContentOverflow(h); !why.empty()) out.push_back(std::move(why));
        const RECT rc = ParentRect(h);
        wchar_t szWhy[160];
        if (rc.left < rcClient.left || rc.top < rcClient.top || rc.right > rcClient.right || rc.bottom > rcClient.bottom) {
            swprintf(szWhy, std::size(szWhy), L": %ld,%ld-%ld,%ld lies outside its window's %ld x %ld", long(rc.left),
                     long(rc.top), long(rc.right), long(rc.bottom), long(rcClient.right), long(rcClient.bottom));
            out.push_back(Describe(h) + szWhy);
        }
        // Neighbours laid out edge to edge in pixels may share a pixel or two
        // once their dialog units are rounded back.
        constexpr int ROUNDING = 2;
        if (!MayLieUnder(h))
            for (const auto& [hOther, rcOther] : shown) {
                RECT rcBoth{};
                if (!IntersectRect(&rcBoth, &rc, &rcOther)) continue;
                if (rcBoth.right - rcBoth.left <= ROUNDING || rcBoth.bottom - rcBoth.top <= ROUNDING) continue;
                swprintf(szWhy, std::size(szWhy), L" by %ld x %ld pixels", long(rcBoth.right - rcBoth.left),
                         long(rcBoth.bottom - rcBoth.top));
                out.push_back(Describe(h) + L" overlaps " + Describe(hOther) + szWhy);
            }
        if (!MayLieUnder(h)) shown.emplace_back(h, rc);
        CollectLayoutFaults(h, out);
    }
}
}

std::vector<std::wstring> UiCaptionOverflows(HWND hParent)
{
    std::vector<std::wstring> out;
    if (!(DWORD(GetWindowLongW(hParent, GWL_STYLE)) & WS_CHILD)) {
        // A window of its own lies within the screen, where every control can be tapped.
        RECT rc{};
        GetWindowRect(hParent, &rc);
        const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
        if (rc.left < 0 || rc.top < 0 || rc.right > cxScreen || rc.bottom > cyScreen) {
            wchar_t szWhy[160];
            swprintf(szWhy, std::size(szWhy), L"window: %ld,%ld-%ld,%ld lies off the %d x %d screen", long(rc.left),
                     long(rc.top), long(rc.right), long(rc.bottom), cxScreen, cyScreen);
            out.push_back(szWhy);
        }
    }
    CollectLayoutFaults(hParent, out);
    return out;
}

namespace {
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}

std::vector<std::wstring> UiTemplateLayoutFaults(const DLGTEMPLATEDATA* pTemplate)
{
    std::vector<std::wstring> out;
    if (!pTemplate) return out;
    // A panel made to sit in another window is laid out in a host of the screen's size.
    HWND hHost = nullptr;
    if (pTemplate->style & WS_CHILD)
        hHost = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    DLGTEMPLATEDATA shown = *pTemplate;
    shown.style |= WS_VISIBLE;
    HWND hDlg = CreateDialogIndirectParamW(nullptr, &shown, hHost, QuietDialogProc, 0);
    const std::wstring name = L"dialog " + std::to_wstring(pTemplate->id) + L" \"" +
                              (pTemplate->pszCaption ? pTemplate->pszCaption : L"") + L"\": ";
    if (!hDlg) {
        out.push_back(name + L"cannot be made");
    } else {
        RECT rc{};
        GetWindowRect(hDlg, &rc);
        // A layout for the screen turned on its side is checked against it turned.
        const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
        const bool bTurned = (rc.right - rc.left > rc.bottom - rc.top) != (cxScreen > cyScreen) && rc.left >= 0 &&
                             rc.top >= 0 && rc.right <= cyScreen && rc.bottom <= cxScreen;
        for (std::wstring& why : UiCaptionOverflows(hDlg))
            if (!(bTurned && why.starts_with(L"window:"))) out.push_back(name + why);
        DestroyWindow(hDlg);
    }
    if (hHost) DestroyWindow(hHost);
    return out;
}

struct CUiThread::CImpl {
    std::function<void()> body;
    std::thread thread;
    std::mutex lock;
    std::condition_variable done;
    bool bDone = false;
    DWORD tid = 0;
};

CUiThread::CUiThread(std::function<void()> body) : m_pImpl(new CImpl)
{
    m_pImpl->body = std::move(body);
    CImpl* p = m_pImpl;
    std::promise<DWORD> started;
    auto fStarted = started.get_future();
    p->thread = std::thread([p, &started] {
        started.set_value(GetCurrentThreadId());
        p->body();
        std::lock_guard lock(p->lock);
        p->bDone = true;
        p->done.notify_all();
        WS().idleChanged.notify_all();
    });
    p->tid = fStarted.get();
}

CUiThread::~CUiThread()
{
    if (m_pImpl->thread.joinable()) m_pImpl->thread.join();
    delete m_pImpl;
}

bool CUiThread::Join(unsigned nTimeoutMs)
{
    std::unique_lock lock(m_pImpl->lock);
    if (!m_pImpl->done.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_pImpl->bDone; })) return false;
    lock.unlock();
    if (m_pImpl->thread.joinable()) m_pImpl->thread.join();
    return true;
}

bool CUiThread::IsDone() const
{
    std::lock_guard lock(m_pImpl->lock);
    return m_pImpl->bDone;
}

DWORD CUiThread::ThreadId() const { return m_pImpl->tid; }

void UiResetForTest()
{
    std::vector<HWND> own;
    {
        std::lock_guard lock(WS().Lock());
        for (CWindowRec* t : WS().topLevels)
            if (t->tid == GetCurrentThreadId()) own.push_back(t->hwnd);
    }
    for (HWND h : own) DestroyWindow(h);
    {
        std::lock_guard lock(WS().Lock());
        for (auto& [tid, q] : WS().queues) {
            q->posted.clear();
            q->input.clear();
            WS().rawInput.clear();
            q->bQuit = false;
            q->hwndFocus = q->hwndActive = nullptr;
            std::fill(std::begin(q->keyState), std::end(q->keyState), BYTE(0));
        }
        WS().hwndCapture = WS().hwndForeground = nullptr;
        WS().bButtonDown = false;
        std::fill(std::begin(WS().asyncKeys), std::end(WS().asyncKeys), BYTE(0));
        WS().ptCursor = POINT{0, 0};
    }
    ScreenResetForTest();
    UiSetScreenPortrait();
    UiSetMessageBoxAnswer(0);
    UiRecordedMessageBoxes(true);
}
