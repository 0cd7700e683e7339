// Test support for the keyboards: a receive window on a UI thread of its
// own that logs the key events it gets, calls made on that thread, and
// taps that let the QWERTY keyboard's 200 ms magnifier pause run out on
// the virtual clock.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SoftKeys.h"
#include "ui/Afx.h"
#include "ui/testing/UiFixture.h"

// The window area the dialogs give their pop-up keyboard.
constexpr RECT KEYBOARD_RECT = {0, 190, 240, 320};

class KeyboardTest : public UiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fn on the UI thread and waits for it.
    void OnUi(const std::function<void()>& fn);
    // Creates a keyboard of that kind over the bottom of the screen, with
    // the receive window set, and shows it.
    void OpenKeyboard(KEY_KIND kind);
    // The key events received since the last call: "d65" key down, "u16"
    // key up.
    std::vector<std::string> TakeKeys();

    // Taps at a point of the screen and waits until the keyboard is done.
    void Tap(int x, int y);
    // Lets the UI thread finish, moving the clock past any sleep it is in.
    void Settle();

    HWND Receiver() const { return m_hReceiver; }
    CWnd* ReceiverWnd() const { return CWnd::FromHandle(m_hReceiver); }
    // The keyboard window (owned by the receiver, or its child), and its
    // magnifier (owned by the keyboard); null when there is none.
    HWND Keyboard() const;
    HWND Magnifier() const;
    // A client point of the keyboard in screen coordinates.
    POINT ScreenPoint(int x, int y) const;

public:
    // Filled by the receive window on the UI thread.
    static std::mutex s_lock;
    static std::vector<std::string> s_keys;

private:
    HWND m_hReceiver = nullptr;
};

// Builds a key log from key codes: plain key-downs, or Shift around one.
std::vector<std::string> Plain(int nKey);
std::vector<std::string> Shifted(int nKey);
