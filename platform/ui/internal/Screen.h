// The screen shared by every process of the root (Screen.cpp): stamps that
// order windows across processes, this process's layers, the other
// processes' layers, and input sent on to the process whose window takes it.
#pragma once

#include <climits>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/SharedState.h"
#include "ui/WinUser.h"

struct CWindowRec;

// A rising stamp, ordered across the processes of the root: a top-level
// window gets one when it comes to the top, and another when activated.
uint64_t NextScreenStamp();

// One of this process's visible top-level windows on the shared screen, with
// its key in the root's z-order (higher is nearer the top, topmost windows
// above all others). Lock of the window system held.
struct COwnLayer {
    CWindowRec* w = nullptr;
    uint64_t nKey = 0;
    bool bTopmost = false;
};
std::vector<COwnLayer> OwnLayers();  // top first

// Another process's window as it published it: pixels of its rectangle, the
// ones outside its region transparent.
struct CRemoteWindow {
    uint64_t nHwnd = 0;
    RECT rc{};
    bool bTopmost = false;
    bool bEnabled = true;
    uint64_t nKey = 0;
    int cx = 0;
    int cy = 0;
    std::vector<uint32_t> px;  // 0xFF in the top byte: the window's pixel
    bool Covers(int x, int y) const
    {
        if (x < rc.left || y < rc.top || x >= rc.right || y >= rc.bottom) return false;
        return (px[size_t(y - rc.top) * size_t(cx) + size_t(x - rc.left)] >> 24) != 0;
    }
};
struct CRemoteLayer {
    ProcessIdentity process;
    std::filesystem::path file;
    std::vector<CRemoteWindow> windows;
};
using CRemoteLayers = std::vector<CRemoteLayer>;
// A layer file's bytes, checked against their counts; nothing when malformed.
std::optional<CRemoteLayer> ParseScreenLayer(std::span<const BYTE> bytes);

// This process has top-level windows: it takes its slot in the root's screen
// table (and starts the thread that publishes and takes input sent here).
void ScreenNoteTopLevel();
// The foreground window changed (lock of the window system held).
void ScreenNoteForeground();
bool ScreenIsPresenting();
void ScreenSetDisplayPresenting(bool bPresent);
// This process turned the screen: the root's table keeps it for the
// processes that present the screen. Lock of the window system not held.
void ScreenNoteOrientation(DWORD dwOrientation, bool bLandscape);
// How a process of the root last turned the screen; false when none did.
bool ScreenSharedOrientation(DWORD* pdwOrientation, bool* pbLandscape);
// The other living processes' windows while this process presents, else null.
std::shared_ptr<const CRemoteLayers> ScreenRemoteLayers();
// Changes whenever the other processes' windows may have changed.
uint64_t ScreenRemoteGeneration();
// Publishes this process's windows now when another process presents.
void ScreenPublishIfShared();
// Sends the stylus or a key on to the process whose window takes it; false
// when it is this process's (or the screen is not shared here). Lock of the
// window system not held.
bool ScreenForwardStylus(UINT kind, int x, int y, bool bButtonDown);
bool ScreenForwardKey(UINT msg, BYTE bVk, LPARAM lParam);
void ScreenResetForTest();

// Waits (real time) until every thread with windows has handled its
// messages and waits for more (Testing.cpp); false on timeout. After
// nBlockedGraceMs, a thread asleep in a wait of the platform (on the clock,
// an event) counts as through as well: only time or another thread wakes it.
bool WaitWindowsIdle(unsigned nTimeoutMs, unsigned nBlockedGraceMs = UINT_MAX);

// Input sent here by another process, queued as this process's own (Input.cpp).
void QueueStylusInput(UINT kind, int x, int y);
void QueueKeyInput(UINT msg, BYTE bVk, LPARAM lParam);
