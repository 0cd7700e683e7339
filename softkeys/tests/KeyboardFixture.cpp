// Test support for the keyboards.
#include "KeyboardFixture.h"

std::mutex KeyboardTest::s_lock;
std::vector<std::string> KeyboardTest::s_keys;

namespace {
constexpr UINT WM_RUN_ON_UI = WM_APP + 1;

LRESULT CALLBACK ReceiverProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
        std::lock_guard lock(KeyboardTest::s_lock);
        KeyboardTest::s_keys.push_back((msg == WM_KEYDOWN ? "d" : "u") + std::to_string(wParam));
        return 0;
    }
    case WM_RUN_ON_UI: (*reinterpret_cast<const std::function<void()>*>(lParam))(); return 0;
    default: return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
}
}

void KeyboardTest::SetUp()
{
    UiTest::SetUp();
    {
        std::lock_guard lock(s_lock);
        s_keys.clear();
    }
    RunOnUiThread([] {
        WNDCLASSW wc{};
        if (!GetClassInfoW(nullptr, L"KeyReceiver", &wc)) {
            wc.lpfnWndProc = ReceiverProc;
            wc.lpszClassName = L"KeyReceiver";
            RegisterClassW(&wc);
        }
        HWND hReceiver = CreateWindowExW(0, L"KeyReceiver", L"Receiver", WS_POPUP | WS_VISIBLE, 0, 0, 240, 190,
                                         nullptr, nullptr, nullptr, nullptr);
        SetFocus(hReceiver);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        KEY_CloseKeyboard();
        KEY_SetTextFont(nullptr);
        DestroyWindow(hReceiver);
    });
    m_hReceiver = WaitForWindow(L"Receiver");
    ASSERT_NE(m_hReceiver, nullptr);
}

void KeyboardTest::TearDown()
{
    Settle();
    if (m_hReceiver) OnUi([] { PostQuitMessage(0); });
    EXPECT_TRUE(Finish());
    UiTest::TearDown();
}

void KeyboardTest::OnUi(const std::function<void()>& fn)
{
    SendMessageW(m_hReceiver, WM_RUN_ON_UI, 0, reinterpret_cast<LPARAM>(&fn));
}

void KeyboardTest::OpenKeyboard(KEY_KIND kind)
{
    BOOL bCreated = FALSE;
    OnUi([&] {
        bCreated = KEY_CreateKeyboard(kind, ReceiverWnd(), &KEYBOARD_RECT, TRUE, 0);
        // Caps and the hide permission belong to the library's keyboard
        // objects and outlive a test's window: start each test from the
        // state a fresh library has.
        KEY_SetKeyboardMode(0);
        KEY_DisableKeyboardHide(FALSE);
        KEY_SetReceiveWindow(ReceiverWnd());
        KEY_ShowKeyboard(TRUE);
    });
    ASSERT_TRUE(bCreated);
    Settle();
}

std::vector<std::string> KeyboardTest::TakeKeys()
{
    Settle();
    std::lock_guard lock(s_lock);
    std::vector<std::string> keys;
    keys.swap(s_keys);
    return keys;
}

void KeyboardTest::Settle()
{
    // A thread asleep on the virtual clock never looks idle: move the clock
    // on, each step once it is idle or asleep, until it is back in its
    // message loop. A step taken while it is merely slow would let time run
    // ahead of it.
    EXPECT_TRUE(AdvanceUntilIdle(5000));
}

void KeyboardTest::Tap(int x, int y)
{
    UiStylusDown(x, y);
    Settle();
    UiStylusUp(x, y);
    Settle();
}

HWND KeyboardTest::Keyboard() const
{
    if (HWND hChild = GetWindow(m_hReceiver, GW_CHILD)) return hChild;
    for (HWND h : UiTopLevelWindows())
        if (GetWindow(h, GW_OWNER) == m_hReceiver) return h;
    return nullptr;
}

HWND KeyboardTest::Magnifier() const
{
    HWND hKeyboard = Keyboard();
    if (hKeyboard == nullptr) return nullptr;
    for (HWND h : UiTopLevelWindows())
        if (GetWindow(h, GW_OWNER) == hKeyboard) return h;
    return nullptr;
}

POINT KeyboardTest::ScreenPoint(int x, int y) const
{
    POINT pt{x, y};
    ClientToScreen(Keyboard(), &pt);
    return pt;
}

std::vector<std::string> Plain(int nKey) { return {"d" + std::to_string(nKey)}; }

std::vector<std::string> Shifted(int nKey) { return {"d16", "d" + std::to_string(nKey), "u16"}; }
