// The terminal's one screen: the windows of another process of the root
// composed over this process's, taps and keys sent on to the process whose
// window takes them, and an ended process's windows gone from the screen.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <png.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/Registry.h"
#include "core/Sync.h"
#include "devices/Display.h"
#include "devices/Terminal.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"
#include "ui/internal/Screen.h"
#include "ui/testing/UiFixture.h"

extern char** environ;

namespace {
constexpr COLORREF PARENT_COLOR = RGB(200, 30, 30);
constexpr COLORREF POPUP_COLOR = RGB(30, 180, 60);
constexpr RECT POPUP{40, 100, 200, 220};
constexpr int BUTTON_ID = 101;
const wchar_t* const SHOWN_EVENT = L"SharedScreenTest.Shown";
const wchar_t* const KEY_EVENT = L"SharedScreenTest.Key";
const wchar_t* const TAPPED_EVENT = L"SharedScreenTest.Tapped";

std::atomic<int> s_nLastKey{0};
std::atomic<int> s_nTaps{0};

// The events both processes hold for the whole test: a named event lives
// only while some process has a handle to it.
struct CEvents {
    CEvents()
    {
        for (const wchar_t* pszName : {SHOWN_EVENT, KEY_EVENT, TAPPED_EVENT})
            handles.push_back(CreateEvent(nullptr, TRUE, FALSE, pszName));
    }
    ~CEvents()
    {
        for (HANDLE h : handles) CloseHandle(h);
    }
    std::vector<HANDLE> handles;
};

void Signal(const wchar_t* pszName)
{
    HANDLE h = OpenEvent(EVENT_ALL_ACCESS, FALSE, pszName);
    SetEvent(h);
    CloseHandle(h);
}

// Waits in real time for a named event set by the other process, pumping
// this process's windows meanwhile.
bool WaitSignal(const wchar_t* pszName, unsigned nTimeoutMs = 30000)
{
    HANDLE h = OpenEvent(EVENT_ALL_ACCESS, FALSE, pszName);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    bool bSet = false;
    while (!(bSet = WaitForSingleObject(h, 0) == WAIT_OBJECT_0) && std::chrono::steady_clock::now() < deadline)
        UiWaitIdle(20);
    CloseHandle(h);
    return bSet;
}

LRESULT CALLBACK ScreenWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_KEYDOWN:
        s_nLastKey = int(wParam);
        if (std::getenv("SHARED_SCREEN_CHILD")) Signal(KEY_EVENT);
        return 0;
    case WM_LBUTTONDOWN: ++s_nTaps; return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == BUTTON_ID && HIWORD(wParam) == BN_CLICKED) Signal(TAPPED_EVENT);
        return 0;
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}

HWND MakeWindow(COLORREF color, RECT rc, DWORD dwExStyle)
{
    static const wchar_t* const CLASS_NAME = L"SharedScreenTestWindow";
    WNDCLASSW wc{};
    wc.lpfnWndProc = ScreenWndProc;
    wc.lpszClassName = CLASS_NAME;
    wc.hbrBackground = CreateSolidBrush(color);
    RegisterClassW(&wc);  // once per colour is enough: the brush is the class's
    std::wstring name = std::wstring(CLASS_NAME) + std::to_wstring(color);
    wc.lpszClassName = name.c_str();
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(dwExStyle, name.c_str(), L"", WS_POPUP, rc.left, rc.top, rc.right - rc.left,
                             rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    return h;
}

using SharedScreenTest = UiTest;
}

// Run by the test below in a second process of the same root: a topmost
// pop-up with a button, shown until the button is tapped.
TEST(SharedScreenChild, ShowsAPopUpUntilItsButtonIsTapped)
{
    if (std::getenv("SHARED_SCREEN_CHILD") == nullptr) GTEST_SKIP() << "run by SharedScreenTest";
    CEvents events;
    HWND hPopup = MakeWindow(POPUP_COLOR, POPUP, WS_EX_TOPMOST);
    ASSERT_NE(hPopup, nullptr);
    HWND hButton = CreateWindowExW(0, L"button", L"Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 60, 120, 30, hPopup,
                                   reinterpret_cast<HMENU>(BUTTON_ID), nullptr, nullptr);
    ASSERT_NE(hButton, nullptr);
    ASSERT_TRUE(UiWaitIdle());
    Signal(SHOWN_EVENT);
    EXPECT_TRUE(WaitSignal(TAPPED_EVENT));
    EXPECT_EQ(s_nLastKey, 'K');
    // Ends with its pop-up still up: the screen must drop it with the process.
}

TEST_F(SharedScreenTest, AnotherProcesssPopUpIsComposedTakesItsTapsAndKeysAndLeavesWithIt)
{
    s_nLastKey = 0;
    s_nTaps = 0;
    CEvents events;
    UiPresentSharedScreen(true);
    HWND hMain = MakeWindow(PARENT_COLOR, RECT{0, 0, 240, 320}, 0);
    ASSERT_NE(hMain, nullptr);
    Idle();

    std::string rootVariable = "TERMINAL_ROOT=" + Root().string();
    std::string childVariable = "SHARED_SCREEN_CHILD=1";
    std::string displayVariable = "TERMINAL_DISPLAY=none";
    std::vector<char*> environment = {rootVariable.data(), childVariable.data(), displayVariable.data()};
    for (char** p = environ; *p; ++p)
        if (std::strncmp(*p, "TERMINAL_ROOT=", 14) != 0 && std::strncmp(*p, "TERMINAL_DISPLAY=", 17) != 0)
            environment.push_back(*p);
    environment.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=SharedScreenChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environment.data()), 0);
    ASSERT_TRUE(WaitSignal(SHOWN_EVENT));

    // The pop-up over this process's window, which shows everywhere else.
    UiImage screen = UiCaptureScreen();
    EXPECT_EQ(screen.At(POPUP.left + 5, POPUP.top + 5), POPUP_COLOR);
    EXPECT_EQ(screen.At(POPUP.right - 5, POPUP.bottom - 5), POPUP_COLOR);
    EXPECT_NE(screen.At(POPUP.left + 80, POPUP.top + 75), POPUP_COLOR) << "its button";
    EXPECT_EQ(screen.At(POPUP.left - 1, POPUP.top), PARENT_COLOR);
    EXPECT_EQ(screen.At(10, 10), PARENT_COLOR);
    EXPECT_EQ(screen.At(POPUP.left + 5, POPUP.bottom + 1), PARENT_COLOR);

    // The pop-up was activated last: a key goes to its process; a tap beside
    // it stays here; a tap on its button reaches the other process.
    UiKey('K');
    EXPECT_TRUE(WaitSignal(KEY_EVENT));
    EXPECT_EQ(s_nLastKey, 0) << "the key was not this process's";
    UiTap(10, 10);
    Idle();
    EXPECT_EQ(s_nTaps, 1);
    UiTap(POPUP.left + 80, POPUP.top + 75);
    EXPECT_TRUE(WaitSignal(TAPPED_EVENT));
    EXPECT_EQ(s_nTaps, 1);

    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);

    // Its process ended with the pop-up up: the pop-up leaves the screen, and keys come back here.
    screen = UiCaptureScreen();
    EXPECT_EQ(screen.At(POPUP.left + 5, POPUP.top + 5), PARENT_COLOR);
    EXPECT_EQ(screen.At(POPUP.left + 80, POPUP.top + 75), PARENT_COLOR);
    UiKey('J');
    Idle();
    EXPECT_EQ(s_nLastKey, 'J');
    DestroyWindow(hMain);
}

TEST_F(SharedScreenTest, TheTerminalsKeyReachesTheForegroundWindowAsAKeyMessage)
{
    s_nLastKey = 0;
    HWND hMain = MakeWindow(PARENT_COLOR, RECT{0, 0, 240, 320}, 0);
    Idle();
    const std::string termctl = std::string(TVR_BIN_DIR) + "/termctl --root '" + Root().string() + "' ";
    auto waitForKey = [](int nVk) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s_nLastKey != nVk && std::chrono::steady_clock::now() < deadline) UiWaitIdle(20);
        return s_nLastKey == nVk;
    };
    ASSERT_EQ(std::system((termctl + "key 65 down >/dev/null").c_str()), 0);
    EXPECT_TRUE(waitForKey('A'));
    ASSERT_EQ(std::system((termctl + "key 65 up >/dev/null").c_str()), 0);
    // A lock key is toggled once, by the terminal, and delivered as well.
    ASSERT_EQ(std::system((termctl + "key capslock down >/dev/null").c_str()), 0);
    EXPECT_TRUE(waitForKey(VK_CAPITAL));
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    ASSERT_EQ(std::system((termctl + "key capslock up >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((termctl + "key power down >/dev/null").c_str()), 0) << "a key without a message";
    Idle();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    DestroyWindow(hMain);
}

// The service's battery warning, shown by the terminal's own process, over a
// program's window on the screen this process presents.
TEST_F(SharedScreenTest, TheServicesBatteryWarningShowsOverAProgramsWindow)
{
    if (!std::filesystem::exists(std::filesystem::path(TVR_BIN_DIR) / "libDevWatch.so"))
        GTEST_SKIP() << "the service is not part of this build";
    UiPresentSharedScreen(true);
    HWND hMain = MakeWindow(PARENT_COLOR, RECT{0, 0, 240, 320}, 0);
    Idle();
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\Services\\DevWatch", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const WCHAR szDll[] = L"DevWatch.Dll";
    RegSetValueEx(hKey, L"Dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(szDll), sizeof szDll);
    RegCloseKey(hKey);
    ASSERT_EQ(TerminalCommand("service load"), "loaded\n");
    ASSERT_TRUE(TerminalSet("battery.voltage", 3600));

    // The monitor reads the battery every 3 s of the terminal's clock.
    bool bShown = false;
    for (int i = 0; i < 6000 && !bShown; ++i) {
        TerminalClock::Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bShown = UiCaptureScreen().At(120, 250) != PARENT_COLOR;
    }
    ASSERT_TRUE(bShown);
    const UiImage screen = UiCaptureScreen();
    EXPECT_EQ(screen.At(10, 10), PARENT_COLOR) << "the program's window around the warning";
    EXPECT_EQ(screen.At(230, 60), PARENT_COLOR);

    // Its OK button, tapped here, closes it there.
    UiTap(120, 289);
    bool bClosed = false;
    for (int i = 0; i < 6000 && !bClosed; ++i) {
        TerminalClock::Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bClosed = UiCaptureScreen().At(120, 250) == PARENT_COLOR;
    }
    EXPECT_TRUE(bClosed);

    // The service stops its monitors on the terminal's clock.
    std::atomic<bool> bDone{false};
    std::thread stopper([&] {
        TerminalCommand("service unload");
        bDone = true;
    });
    while (!bDone) {
        TerminalClock::Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stopper.join();
    DestroyWindow(hMain);
}

namespace {
// A PNG file's pixels (empty image when it cannot be read).
UiImage ReadPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    UiImage image;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return image;
    image.cx = int(png.width);
    image.cy = int(png.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) image.px.push_back(RGB(bytes[i], bytes[i + 1], bytes[i + 2]));
    return image;
}

// Runs the terminal's control on the root while this process keeps handling
// its windows; its exit code.
int RunTermctl(const std::filesystem::path& root, const std::string& args)
{
    const std::string command = std::string(TVR_BIN_DIR) + "/termctl --root '" + root.string() + "' " + args + " >/dev/null";
    auto done = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) UiWaitIdle(10);
    const int nStatus = done.get();
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}
}

// The terminal's control, run as another process while this one shows a
// program's window: its screenshot is the screen as composed here, its taps
// and presses reach the window under them, its keys the foreground window.
TEST_F(SharedScreenTest, TheTerminalsControlShowsTheScreenAndDrivesTheStylusAndKeys)
{
    s_nLastKey = 0;
    s_nTaps = 0;
    CEvents events;
    HWND hMain = MakeWindow(PARENT_COLOR, RECT{0, 0, 240, 320}, 0);
    HWND hButton = CreateWindowExW(0, L"button", L"Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 60, 120, 30, hMain,
                                   reinterpret_cast<HMENU>(BUTTON_ID), nullptr, nullptr);
    ASSERT_NE(hButton, nullptr);
    Idle();
    auto termctl = [&](const std::string& args) { return RunTermctl(Root(), args); };

    const std::string file = (Root() / "screen.png").string();
    ASSERT_EQ(termctl("screenshot '" + file + "'"), 0);
    const UiImage shot = ReadPng(file);
    const UiImage here = UiCaptureScreen();
    ASSERT_EQ(shot.cx, 240);
    ASSERT_EQ(shot.cy, 320);
    EXPECT_TRUE(shot.px == here.px) << "the screenshot differs from the screen";
    EXPECT_EQ(shot.At(5, 5), PARENT_COLOR);
    EXPECT_NE(shot.At(30, 75), PARENT_COLOR) << "the button";

    // A tap on the button clicks it; a press beside it holds the stylus down
    // until a later command lifts it.
    ASSERT_EQ(termctl("tap 80 75"), 0);
    EXPECT_TRUE(WaitSignal(TAPPED_EVENT));
    // Input sent here is taken by this process's screen thread: wait for it.
    auto waitUntil = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            UiWaitIdle(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_EQ(termctl("press 200 200"), 0);
    EXPECT_TRUE(waitUntil([] { return s_nTaps == 1; }));
    EXPECT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    ASSERT_EQ(termctl("release 200 220"), 0);
    EXPECT_TRUE(waitUntil([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; }));
    EXPECT_EQ(s_nTaps, 1);
    EXPECT_NE(termctl("tap 240 10"), 0) << "off the screen";
    EXPECT_NE(termctl("tap 10"), 0);

    // The terminal's keys by name, to the window with the focus.
    SetFocus(hMain);
    const struct {
        const char* pszName;
        int nVk;
    } KEYS[] = {{"enter", VK_RETURN}, {"esc", 3}, {"up", VK_UP}, {"f2", VK_F2}, {"q", 'Q'}, {"7", '7'}, {"Tab", VK_TAB}};
    for (const auto& key : KEYS) {
        s_nLastKey = 0;
        ASSERT_EQ(termctl(std::string("key ") + key.pszName), 0) << key.pszName;
        EXPECT_TRUE(waitUntil([&] { return s_nLastKey == key.nVk; })) << key.pszName << " gave " << s_nLastKey;
    }
    EXPECT_NE(termctl("key enter sideways"), 0);
    EXPECT_NE(termctl("key nosuchkey"), 0);
    DestroyWindow(hMain);
}

// A program turned the screen (as the display driver's rotation does): the
// control's screenshot is the turned screen, and its coordinates are that
// screenshot's, so a button only a wide screen has is tapped where it shows.
TEST_F(SharedScreenTest, TheTerminalsControlFollowsATurnedScreen)
{
    CEvents events;
    UiSetScreenOrientation(DMDO_90);  // a quarter turn from the fresh root's portrait angle of 0
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    HWND hMain = MakeWindow(PARENT_COLOR, RECT{0, 0, 320, 240}, 0);
    HWND hButton = CreateWindowExW(0, L"button", L"Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 250, 190, 60, 30, hMain,
                                   reinterpret_cast<HMENU>(BUTTON_ID), nullptr, nullptr);
    ASSERT_NE(hButton, nullptr);
    Idle();
    auto termctl = [&](const std::string& args) { return RunTermctl(Root(), args); };

    const std::string file = (Root() / "turned.png").string();
    ASSERT_EQ(termctl("screenshot '" + file + "'"), 0);
    const UiImage shot = ReadPng(file);
    ASSERT_EQ(shot.cx, 320);
    ASSERT_EQ(shot.cy, 240);
    EXPECT_TRUE(shot.px == UiCaptureScreen().px) << "the screenshot differs from the screen";
    EXPECT_EQ(shot.At(300, 5), PARENT_COLOR);
    EXPECT_NE(shot.At(255, 205), PARENT_COLOR) << "the button";

    ASSERT_EQ(termctl("tap 280 205"), 0);
    EXPECT_TRUE(WaitSignal(TAPPED_EVENT));
    EXPECT_NE(termctl("tap 10 250"), 0) << "below the turned screen";

    // Turned back, the control is upright again.
    DestroyWindow(hMain);
    UiSetScreenPortrait();
    Idle();
    ASSERT_EQ(termctl("screenshot '" + file + "'"), 0);
    EXPECT_EQ(ReadPng(file).cx, 240);
    EXPECT_NE(termctl("tap 280 10"), 0) << "beyond the upright screen";
}

TEST(SharedScreenLayer, MalformedLayersAreRefused)
{
    // A layer of one 2 x 1 window, then every shorter or inflated form of it.
    std::vector<BYTE> bytes;
    auto put32 = [&](uint32_t n) {
        for (int i = 0; i < 4; ++i) bytes.push_back(BYTE(n >> (8 * i)));
    };
    for (uint32_t n : {0x594C5354u, 1u, 1234u, 5u, 0u, 1u}) put32(n);               // magic, version, pid, start, count
    for (uint32_t n : {7u, 0u, 10u, 20u, 2u, 9u, 0u, 2u, 1u}) put32(n);              // hwnd, left, top, flags, key, cx, cy
    for (uint32_t n : {0xFF112233u, 0x00000000u}) put32(n);                          // one covered pixel, one not
    const auto layer = ParseScreenLayer(bytes);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->process.nPid, 1234);
    ASSERT_EQ(layer->windows.size(), 1u);
    const CRemoteWindow& w = layer->windows[0];
    EXPECT_EQ(w.rc.left, 10);
    EXPECT_EQ(w.rc.right, 12);
    EXPECT_EQ(w.nKey, 9u);
    EXPECT_TRUE(w.bEnabled);
    EXPECT_TRUE(w.Covers(10, 20));
    EXPECT_FALSE(w.Covers(11, 20));
    EXPECT_FALSE(w.Covers(12, 20));

    for (size_t cb = 0; cb < bytes.size(); ++cb)
        EXPECT_FALSE(ParseScreenLayer(std::span(bytes.data(), cb))) << cb << " bytes";
    struct {
        size_t nOffset;
        uint32_t nValue;
    } const BAD[] = {{0, 0x12345678u}, {20, 0xFFFFFFFFu}, {52, 0x40000000u}, {56, 0x40000000u}, {56, 3u}, {32, 0x80000000u}};
    for (const auto& bad : BAD) {
        std::vector<BYTE> copy = bytes;
        for (int i = 0; i < 4; ++i) copy[bad.nOffset + size_t(i)] = BYTE(bad.nValue >> (8 * i));
        EXPECT_FALSE(ParseScreenLayer(copy)) << "offset " << bad.nOffset;
    }
}
