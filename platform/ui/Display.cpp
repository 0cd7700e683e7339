// The screen in a window of the host's display: SDL2, loaded at run time so
// that nothing needs it on a terminal without a display.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "core/Sync.h"
#include "ui/UiTesting.h"
#include "ui/internal/WindowSystem.h"

namespace {
// The few SDL2 entry points the window uses, bound by name.
struct CSdl {
    void* pLib = nullptr;
    int (*Init)(uint32_t) = nullptr;
    void* (*CreateWin)(const char*, int, int, int, int, uint32_t) = nullptr;
    void* (*CreateRenderer)(void*, int, uint32_t) = nullptr;
    void* (*CreateTexture)(void*, uint32_t, int, int, int) = nullptr;
    int (*UpdateTexture)(void*, const void*, const void*, int) = nullptr;
    int (*RenderClear)(void*) = nullptr;
    int (*RenderCopy)(void*, void*, const void*, const void*) = nullptr;
    void (*RenderPresent)(void*) = nullptr;
    int (*WaitEventTimeout)(void*, int) = nullptr;
    void (*DestroyTexture)(void*) = nullptr;
    void (*DestroyRenderer)(void*) = nullptr;
    void (*DestroyWin)(void*) = nullptr;
    void (*Quit)() = nullptr;
    void (*SetWindowSize)(void*, int, int) = nullptr;

    bool Load()
    {
        // RTLD_NOW resolves the library's own symbols at open time and RTLD_LOCAL keeps them out
        // of the global namespace; a failed open makes Load return false before any entry point is
        // bound.
        pLib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!pLib) return false;
        auto bind = [&](auto& fn, const char* name) {
            // The cast takes the exact function-pointer type of the field passed in, so one lambda
            // binds every entry point.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(pLib, name));
            return fn != nullptr;
        };
        // The && chain stops at the first name dlsym cannot find: fields bound before it keep
        // their pointers, later ones stay null, and UiStartDisplay then gives up.
        return bind(Init, "SDL_Init") && bind(CreateWin, "SDL_CreateWindow") &&
               bind(CreateRenderer, "SDL_CreateRenderer") && bind(CreateTexture, "SDL_CreateTexture") &&
               bind(UpdateTexture, "SDL_UpdateTexture") && bind(RenderClear, "SDL_RenderClear") &&
               bind(RenderCopy, "SDL_RenderCopy") && bind(RenderPresent, "SDL_RenderPresent") &&
               bind(WaitEventTimeout, "SDL_WaitEventTimeout") && bind(DestroyTexture, "SDL_DestroyTexture") &&
               bind(DestroyRenderer, "SDL_DestroyRenderer") && bind(DestroyWin, "SDL_DestroyWindow") &&
               bind(Quit, "SDL_Quit") && bind(SetWindowSize, "SDL_SetWindowSize");
    }
};

// SDL2's event layout for the few events read here (from its public ABI).
constexpr uint32_t SDL_INIT_VIDEO = 0x20;
constexpr uint32_t SDL_QUIT = 0x100;
constexpr uint32_t SDL_KEYDOWN = 0x300;
constexpr uint32_t SDL_KEYUP = 0x301;
constexpr uint32_t SDL_MOUSEMOTION = 0x400;
constexpr uint32_t SDL_MOUSEBUTTONDOWN = 0x401;
constexpr uint32_t SDL_MOUSEBUTTONUP = 0x402;
constexpr uint32_t SDL_PIXELFORMAT_ARGB8888 = 0x16362004;
constexpr int SDL_TEXTUREACCESS_STREAMING = 1;
constexpr uint32_t SDL_WINDOW_SHOWN = 0x4;
// The window is drawn at twice the screen's size in each direction, and pointer positions are
// divided back by the same factor.
constexpr int SCALE = 2;

// The flag is shared between the caller and the display thread: UiStartDisplay sets it, and
// UiStopDisplay or a quit event clears it to end Run's loop.
std::atomic<bool> s_bRunning{false};
std::thread s_thread;

BYTE VirtualKeyFromSdl(int32_t sym)
{
    // Lowercase letters map to their uppercase codes, as with 'a' (97) becoming 65. Digits keep
    // their own codes.
    if (sym >= 'a' && sym <= 'z') return BYTE(sym - 32);
    if (sym >= '0' && sym <= '9') return BYTE(sym);
    switch (sym) {
    case 13: return VK_RETURN;
    case 27: return VK_ESCAPE;
    case 8: return VK_BACK;
    case 9: return VK_TAB;
    case 32: return VK_SPACE;
    case 127: return VK_DELETE;
    case ';': return VK_OEM_1;
    case '=': return VK_OEM_PLUS;
    case ',': return VK_OEM_COMMA;
    case '-': return VK_OEM_MINUS;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    case 0x4000004F: return VK_RIGHT;
    case 0x40000050: return VK_LEFT;
    case 0x40000051: return VK_DOWN;
    case 0x40000052: return VK_UP;
    case 0x400000E1:
    case 0x400000E5: return VK_SHIFT;
    case 0x400000E0:
    case 0x400000E4: return VK_CONTROL;
    case 0x400000E2:
    case 0x400000E6: return VK_MENU;
    case 0x40000039: return VK_CAPITAL;
    case 0x4000004A: return VK_HOME;
    case 0x4000004D: return VK_END;
    default:
        // The twelve keycodes in this range map in order onto consecutive function keys, so
        // 0x4000003A + 2 gives VK_F1 + 2, which is VK_F3.
        if (sym >= 0x4000003A && sym <= 0x40000045) return BYTE(VK_F1 + (sym - 0x4000003A));
        return 0;
    }
}

void Run(CSdl sdl, std::promise<bool>* pStarted)
{
    // One window shows the root's screen: the first process to open one holds
    // the root's display mutex for as long as it shows it (an ended holder's
    // mutex comes back abandoned); the others stay headless and publish.
    HANDLE hDisplay = CreateMutex(nullptr, FALSE, L"TerminalScreenDisplay");
    // A zero timeout tries to take the mutex without blocking. An abandoned result still hands
    // ownership to this thread, so it counts as taken.
    const DWORD dwHeld = hDisplay ? WaitForSingleObject(hDisplay, 0) : WAIT_FAILED;
    if (dwHeld != WAIT_OBJECT_0 && dwHeld != WAIT_ABANDONED) {
        if (hDisplay) CloseHandle(hDisplay);
        // False makes UiStartDisplay clear the running flag and join this thread.
        pStarted->set_value(false);
        return;
    }
    // The window, its events and its drawing stay on this one thread.
    if (sdl.Init(SDL_INIT_VIDEO) != 0) {
        // The mutex is released so that another process can take the display after SDL fails to
        // start here.
        ReleaseMutex(hDisplay);
        CloseHandle(hDisplay);
        pStarted->set_value(false);
        return;
    }
    ScreenSetDisplayPresenting(true);
    // The promise lives on UiStartDisplay's stack and is gone once that function returns, so
    // pStarted must not be touched after this call.
    pStarted->set_value(true);
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The window is SCALE times the screen's size, so a 320x240 screen gives a 640x480 window. The
    // texture stays at screen size, and RenderCopy with null rectangles stretches it to fill the
    // window.
    void* pWindow = sdl.CreateWin("Terminal", 0x2FFF0000, 0x2FFF0000, cx * SCALE, cy * SCALE, SDL_WINDOW_SHOWN);
    void* pRenderer = pWindow ? sdl.CreateRenderer(pWindow, -1, 0) : nullptr;
    void* pTexture = pRenderer ? sdl.CreateTexture(pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, cx, cy) : nullptr;
    // All-ones makes the first pass redraw. It is set again after a resize, so each pass that
    // differs from the current generation redraws.
    unsigned long long nShown = ~0ull;
    alignas(8) unsigned char event[64];
    // The loop also ends if the texture was never created or a resize fails to recreate it.
    // Teardown below copes with each null.
    while (s_bRunning && pTexture) {
        const int ncx = GetSystemMetrics(SM_CXSCREEN), ncy = GetSystemMetrics(SM_CYSCREEN);
        if (ncx != cx || ncy != cy) {
            cx = ncx;
            cy = ncy;
            sdl.DestroyTexture(pTexture);
            pTexture = sdl.CreateTexture(pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, cx, cy);
            sdl.SetWindowSize(pWindow, cx * SCALE, cy * SCALE);
            nShown = ~0ull;
        }
        if (UiScreenGeneration() != nShown) {
            nShown = UiScreenGeneration();
            CSurface screen;
            ComposeScreen(screen);
            // The pitch is bytes per row at four bytes per ARGB8888 pixel, so a 320-pixel row
            // spans 1280 bytes.
            sdl.UpdateTexture(pTexture, nullptr, screen.px.data(), screen.cx * 4);
            sdl.RenderClear(pRenderer);
            sdl.RenderCopy(pRenderer, pTexture, nullptr, nullptr);
            sdl.RenderPresent(pRenderer);
        }
        // The display is the host's: its refresh runs on host time.
        while (sdl.WaitEventTimeout(event, 30)) {
            uint32_t type;
            std::memcpy(&type, event, 4);
            if (type == SDL_QUIT) {
                // Clearing the flag ends the outer loop after this break. The top-level window is
                // asked to close so the program follows the window's close button.
                s_bRunning = false;
                if (HWND h = UiFindTopLevel(nullptr)) PostMessageW(h, WM_CLOSE, 0, 0);
                break;
            }
            if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEMOTION) {
                int32_t x, y;
                std::memcpy(&x, event + (type == SDL_MOUSEMOTION ? 20 : 20), 4);
                std::memcpy(&y, event + 24, 4);
                // Window coordinates are divided back to screen pixels, so a click at window x 101
                // lands on screen x 50.
                x /= SCALE;
                y /= SCALE;
                if (type == SDL_MOUSEBUTTONDOWN) UiStylusDown(x, y);
                else if (type == SDL_MOUSEBUTTONUP) UiStylusUp(x, y);
                else UiStylusMove(x, y);
            } else if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
                int32_t sym;
                std::memcpy(&sym, event + 20, 4);  // keysym.sym follows the scancode
                // A key with no mapping returns 0 and is dropped. Up and down both pass through,
                // with the key-up flag set only for releases.
                if (BYTE vk = VirtualKeyFromSdl(sym)) keybd_event(vk, 0, type == SDL_KEYUP ? KEYEVENTF_KEYUP : 0, 0);
            }
        }
    }
    // Each object is destroyed before the one it was created from, and only then is SDL shut down.
    if (pTexture) sdl.DestroyTexture(pTexture);
    if (pRenderer) sdl.DestroyRenderer(pRenderer);
    if (pWindow) sdl.DestroyWin(pWindow);
    sdl.Quit();
    ScreenSetDisplayPresenting(false);
    // Presenting is switched off before the mutex goes back, so a process that takes the display
    // next starts from that state.
    ReleaseMutex(hDisplay);
    CloseHandle(hDisplay);
}
}

bool UiStartDisplay()
{
    // A second start while the thread runs reports success without loading anything.
    if (s_bRunning) return true;
    const char* pszDisplay = std::getenv("DISPLAY");
    const char* pszMode = std::getenv("TERMINAL_DISPLAY");
    // Without a non-empty DISPLAY, or with TERMINAL_DISPLAY set to "none", SDL is never loaded and
    // the caller stays headless.
    if (!pszDisplay || !*pszDisplay || (pszMode && std::strcmp(pszMode, "none") == 0)) return false;
    CSdl sdl;
    if (!sdl.Load()) return false;
    // The flag is set before the thread starts, because Run's loop tests it and would otherwise
    // end at once.
    s_bRunning = true;
    std::promise<bool> started;
    auto fStarted = started.get_future();
    s_thread = std::thread(Run, sdl, &started);
    // This blocks until Run reports whether it took the display and started SDL.
    if (!fStarted.get()) {
        s_bRunning = false;
        s_thread.join();
        return false;
    }
    return true;
}

void UiStopDisplay()
{
    // A thread that ended itself on a quit event leaves the flag false but is still joinable, so
    // it is still joined here.
    if (!s_bRunning && !s_thread.joinable()) return;
    s_bRunning = false;
    if (s_thread.joinable()) s_thread.join();
}
