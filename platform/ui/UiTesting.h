// The screen from outside: what tests (and the display window) use to tap,
// press keys, wait until the windows are idle, read and save the screen,
// and answer message boxes without showing them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/WinUser.h"

// The stylus on the screen (screen coordinates).
void UiStylusDown(int x, int y);
void UiStylusMove(int x, int y);
void UiStylusUp(int x, int y);
void UiTap(int x, int y);
// A tap at the middle of a window (a control's visible centre).
bool UiTapWindow(HWND hWnd);
// A tap at the middle of a list view's row, as the stylus picks it.
bool UiTapListRow(HWND hList, int nRow);
// A hardware key pressed and released (a virtual-key code), or held.
void UiKey(BYTE bVk);
void UiKeyDown(BYTE bVk);
void UiKeyUp(BYTE bVk);
// Types text as the keyboard would: shifted characters with VK_SHIFT.
void UiTypeText(const std::wstring& text);

// Waits (in real time, at most nTimeoutMs) until every thread with windows
// has handled its messages, paints and due timers and waits for more.
// False on timeout: a thread is busy or blocked elsewhere.
bool UiWaitIdle(unsigned nTimeoutMs = 5000);
// Waits (in real time, at most nTimeoutMs) until every timer of hWnd that
// the clock has brought due has been handled, whatever else the program is
// busy with (a live preview keeps a dialog from ever turning idle).
bool UiWaitTimers(HWND hWnd, unsigned nTimeoutMs = 10000);
// Moves the virtual clock forward in steps that stop at every due timer,
// letting the windows handle each tick before the next. A thread that sleeps
// on the clock inside a handler is given 100 ms of real time per step to
// turn idle; then time moves on and wakes it.
void UiAdvance(unsigned nMilliseconds);

// The screen as COLORREF pixels.
struct UiImage {
    int cx = 0;
    int cy = 0;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[size_t(y) * size_t(cx) + size_t(x)]; }
};
UiImage UiCaptureScreen();
// The part of the screen a window covers (its window rectangle).
UiImage UiCaptureWindow(HWND hWnd);
bool UiSavePng(const UiImage& image, const std::string& path);
bool UiSaveScreenPng(const std::string& path);
bool UiSaveWindowPng(HWND hWnd, const std::string& path);
// Changes whenever anything on the screen may have changed.
unsigned long long UiScreenGeneration();

// Presents the terminal's one screen in this process: the screenshots and
// the display compose the windows of every living process of the root (each
// publishes its windows while some process presents), a tap on another
// process's window goes to that process, and keys go to the process whose
// window was activated last. The display window presents while it is open;
// UiResetForTest stops a test's presenting.
void UiPresentSharedScreen(bool bPresent);
// While this process presents: waits (in real time, at most nTimeoutMs)
// until every other living process of the root with windows has published
// them for it, each once its windows had taken the input sent before and
// turned idle. False on timeout (a process is busy or stuck) or when this
// process does not present; the screen then shows what was last published.
bool UiAwaitSharedScreen(unsigned nTimeoutMs = 5000);
// Turns this process's screen as a process of the root last turned it
// (nothing when none did): a process that presents the shared screen without
// windows of its own then composes it, and places the stylus, at the size
// and in the coordinates of the screen as it is now.
void UiFollowSharedScreenOrientation();

// Top-level windows, topmost first.
std::vector<HWND> UiTopLevelWindows();
// The first visible top-level window with this caption (or any caption when null).
HWND UiFindTopLevel(const wchar_t* pszCaption);
// A descendant with this text.
HWND UiFindChildByText(HWND hParent, const wchar_t* pszText);

// What of a window's layout a user cannot see or reach, one line each
// ("id 1008 \"Local\": 52 x 13 > 48 x 20 pixels"), over its visible
// controls and theirs: a caption that does not fit its control in the
// control's own font (push buttons and group boxes on one line within their
// borders, check boxes and radio buttons beside their box, static texts
// wrapped or not as their style says); the text the program put in a box
// the user does not type in (read-only or disabled edit boxes show all
// their lines or have a scroll bar, and the whole of each line that does
// not wrap), list box items and list view cells and headings within their
// width; a control lying over another by more than the two pixels dialog
// unit rounding gives neighbours (group boxes, frames, and text controls
// with no text kept as a picture's place, may lie under others); a control outside
// its window; and a window of its own lying off the screen. Empty when
// everything shows.
std::vector<std::wstring> UiCaptionOverflows(HWND hParent);

// The templates a module has registered so far (a library's may be gone
// with the library: ask for a module that is loaded).
std::vector<const DLGTEMPLATEDATA*> UiRegisteredDialogTemplates(HINSTANCE hModule);
// UiCaptionOverflows of a template as it stands, before a program fills it:
// made visible with every control as the template gives it, on the screen
// at the template's own place (a child panel in a host of the screen's
// size), each line beginning "dialog <id> \"<caption>\": ". A template
// whose controls' classes do not exist here cannot be made and says so.
std::vector<std::wstring> UiTemplateLayoutFaults(const DLGTEMPLATEDATA* pTemplate);

// Message boxes shown through MessageBox / AfxMessageBox / AfxMessageBoxEx.
struct UiRecordedBox {
    std::wstring text;
    std::wstring caption;
    UINT uType = 0;
    int nAnswer = 0;
};
// 0: boxes are shown and wait for a tap (the default). IDOK, IDCANCEL,
// IDYES, IDNO...: every box is answered so at once, without a window.
void UiSetMessageBoxAnswer(int nAnswer);
std::vector<UiRecordedBox> UiRecordedMessageBoxes(bool bClear = true);
void UiRecordMessageBox(const UiRecordedBox& box);

// Puts UtilBase's message boxes and progress window on the screen (a
// program's start does it; tests of dialogs that use them call it).
void UiInstallUtilBasePresenter();

// Runs a function on a new thread of its own (a program's UI thread).
class CUiThread
{
public:
    explicit CUiThread(std::function<void()> body);
    ~CUiThread();
    CUiThread(const CUiThread&) = delete;
    CUiThread& operator=(const CUiThread&) = delete;
    // Waits in real time until the body has returned; false on timeout.
    bool Join(unsigned nTimeoutMs = 10000);
    bool IsDone() const;
    DWORD ThreadId() const;

private:
    struct CImpl;
    CImpl* m_pImpl;
};

// Destroys every window and forgets the focus, capture and boxes: a fresh
// screen for the next test.
void UiResetForTest();

// Shows the screen in a window of the host's display (SDL) when DISPLAY is
// set and TERMINAL_DISPLAY is not "none"; the mouse is the stylus and the
// keyboard gives the terminal's keys. Returns whether a window opened.
bool UiStartDisplay();
void UiStopDisplay();
