// Key state: held keys are each thread's own, the lock keys' toggles the
// terminal's, shared with every process of the root.
#include <gtest/gtest.h>

#include <string>

#include "core/Shell.h"
#include "core/Sync.h"
#include "ui/WinUser.h"
#include "ui/testing/UiFixture.h"

namespace {
using KeyStateTest = UiTest;

// Runs the helper program on this terminal; its exit code, or -1.
int RunChild(const std::wstring& parameters)
{
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = L"\\Windows\\KeyStateChild.exe";
    info.lpParameters = parameters.c_str();
    info.nShow = 1;
    if (!ShellExecuteEx(&info) || info.hProcess == nullptr) return -1;
    DWORD dwCode = 0;
    const bool bEnded = WaitForSingleObject(info.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        GetExitCodeProcess(info.hProcess, &dwCode);
    CloseHandle(info.hProcess);
    return bEnded ? int(dwCode) : -1;
}

void Press(BYTE bVk)
{
    keybd_event(bVk, 0, 0, 0);
    keybd_event(bVk, 0, KEYEVENTF_KEYUP, 0);
}

// The character the current thread's translation makes of a key-down.
WPARAM CharOf(BYTE bVk)
{
    MSG key{};
    key.message = WM_KEYDOWN;
    key.wParam = bVk;
    if (!TranslateMessage(&key)) return 0;
    MSG ch{};
    return PeekMessageW(&ch, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE) ? ch.wParam : 0;
}

constexpr int OFF = 10, ON = 13;  // the child's answers: toggle bit + 2 x async toggle bit
}

TEST_F(KeyStateTest, ALockKeyPressedInOneProcessIsToggledInAnother)
{
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
    EXPECT_EQ(RunChild(L"press 20"), ON);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1) << "toggled, not held, here";
    EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL), 1);
    EXPECT_EQ(CharOf('Q'), WPARAM('Q')) << "typing here follows the other process's Caps Lock";

    Press(VK_CAPITAL);
    EXPECT_EQ(RunChild(L"read 20"), OFF);
    EXPECT_EQ(CharOf('Q'), WPARAM('q'));

    Press(VK_NUMLOCK);
    Press(VK_SCROLL);
    EXPECT_EQ(RunChild(L"read 144"), ON);
    EXPECT_EQ(RunChild(L"press 145"), OFF) << "the child's press turned Scroll Lock back off";
    EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 0);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1);
}

TEST_F(KeyStateTest, HeldLockKeyRepeatsDoNotToggleAndHeldStateStaysThisProcesss)
{
    keybd_event(VK_CAPITAL, 0, 0, 0);
    keybd_event(VK_CAPITAL, 0, 0, 0);  // auto-repeat
    EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL), SHORT(0x8001));
    EXPECT_EQ(RunChild(L"read 20"), ON) << "held here, only the toggle is seen there";
    keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL), 1);

    // Other keys keep their toggles per thread, out of other processes' sight.
    Press('A');
    EXPECT_EQ(RunChild(L"read 65"), OFF);
}
