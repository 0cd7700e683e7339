// A program for the key-state tests, run on the test's terminal:
//   KeyStateChild press VK | read VK
// "press" sends a key-down and a key-up of VK; either way it ends with 10
// plus the key's toggle bit as GetKeyState reads it, plus 2 when
// GetAsyncKeyState agrees that it is on.
#include <cstdlib>
#include <cstring>

#include "ui/WinUser.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 1;
    const int nVk = std::atoi(argv[2]);
    if (nVk <= 0 || nVk > 255) return 2;
    if (std::strcmp(argv[1], "press") == 0) {
        keybd_event(BYTE(nVk), 0, 0, 0);
        keybd_event(BYTE(nVk), 0, KEYEVENTF_KEYUP, 0);
    } else if (std::strcmp(argv[1], "read") != 0) {
        return 3;
    }
    return 10 + (GetKeyState(nVk) & 1) + ((GetAsyncKeyState(nVk) & 1) ? 2 : 0);
}
