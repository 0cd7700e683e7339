// The terminal's screen from the control command: what the root's programs
// show (every process's windows in z-order, the service's pop-ups and live
// camera previews included), the stylus, and the terminal's keys. termctl
// presents the shared screen for the moment of a command: every program
// publishes its windows once they have settled, and input goes to the
// program whose window takes it.
#include "TermctlScreen.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Terminal.h"
#include "core/TerminalRoot.h"
#include "ui/SharedScreen.h"
#include "ui/UiTesting.h"

namespace {
// Real time a program is given to publish its windows.
constexpr unsigned SCREEN_WAIT_MS = 5000;

// The virtual key of a key's name: the terminal's keys by their names on
// the keypad, one letter or digit for that key, F1 to F12, or a virtual-key
// number (decimal, of two or three digits). 0 for a name that is no key
// (the power key has none).
const std::map<std::string, int>& KeyNames()
{
    static const std::map<std::string, int> names = {
        {"tab", 0x09},      {"left", 0x25},     {"up", 0x26},       {"right", 0x27},      {"down", 0x28},
        // The keypad's Esc key sends code 3; a PC keyboard's escape is 27.
        {"esc", 0x03},      {"escape", 0x1B},   {"enter", 0x0D},    {"return", 0x0D},     {"del", 0x08},
        {"backspace", 0x08}, {"delete", 0x2E},  {"alt", 0x12},      {"shift", 0x10},      {"ctrl", 0x11},
        {"space", 0x20},    {"sym", 0xFF},      {"home", 0x24},     {"end", 0x23},        {"capslock", 0x14},
        {"capital", 0x14},  {"numlock", 0x90},  {"scrolllock", 0x91}, {"scroll", 0x91}};
    return names;
}

int VirtualKeyOf(const std::string& code)
{
    const std::map<std::string, int>& names = KeyNames();
    std::string name;
    for (char c : code) name += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (auto it = names.find(name); it != names.end()) return it->second;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int n = std::atoi(name.c_str() + 1);
        return n >= 1 && n <= 12 ? 0x70 + n - 1 : 0;
    }
    if (name.size() < 2 || name.size() > 3 || name.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int nVk = std::atoi(name.c_str());
    return nVk >= 1 && nVk <= 255 ? nVk : 0;
}

// One key-down or key-up on the terminal's keyboard: the terminal sees it
// first (the power key, the lock keys' toggles), then it reaches the program
// whose window is in the foreground as its key message.
bool PressKey(const std::string& code, bool bDown)
{
    const std::string answer = TerminalCommand("key " + code + (bDown ? " down" : " up"));
    std::fputs(answer.c_str(), stdout);
    if (answer.rfind("error:", 0) == 0) return false;
    const int nVk = VirtualKeyOf(code);
    if (nVk == 0) return true;
    ScreenTable* pTable = OpenScreenTable(HostStateFolder(), false);
    if (!pTable) return true;
    const ProcessIdentity target = ForegroundScreenProcess(*pTable, nullptr);
    if (target.nPid == 0) return true;
    PostScreenInput(*pTable, target, ScreenKeyInput(uint8_t(nVk), bDown, !bDown, false));
    return true;
}

bool ParseCoordinate(const char* psz, int nLimit, int& n)
{
    char* pEnd = nullptr;
    const long v = std::strtol(psz, &pEnd, 10);
    if (pEnd == psz || *pEnd != '\0' || v < 0 || v >= nLimit) return false;
    n = int(v);
    return true;
}

// Presents the shared screen while it lives: the programs publish their
// windows for it.
class CPresenting
{
public:
    CPresenting()
    {
        UiPresentSharedScreen(true);
        m_bAnswered = UiAwaitSharedScreen(SCREEN_WAIT_MS);
        if (!m_bAnswered) std::fputs("warning: a program did not show its windows in time\n", stderr);
    }
    ~CPresenting() { UiPresentSharedScreen(false); }
    CPresenting(const CPresenting&) = delete;
    CPresenting& operator=(const CPresenting&) = delete;

private:
    bool m_bAnswered = false;
};

int Stylus(const std::string& command, int argc, char** argv)
{
    int x = 0, y = 0;
    if (argc != 3 || !ParseCoordinate(argv[1], GetSystemMetrics(SM_CXSCREEN), x) ||
        !ParseCoordinate(argv[2], GetSystemMetrics(SM_CYSCREEN), y)) {
        std::printf("error: %s X Y, with X and Y on the %dx%d screen\n", command.c_str(), GetSystemMetrics(SM_CXSCREEN),
                    GetSystemMetrics(SM_CYSCREEN));
        return 1;
    }
    CPresenting presenting;
    if (command == "tap" || command == "press") UiStylusDown(x, y);
    if (command == "move") UiStylusMove(x, y);
    if (command == "tap" || command == "release") UiStylusUp(x, y);
    std::printf("%s %d %d\n", command.c_str(), x, y);
    return 0;
}

int Screenshot(int argc, char** argv)
{
    if (argc != 2) {
        std::puts("error: screenshot FILE.png");
        return 1;
    }
    CPresenting presenting;
    if (!UiSaveScreenPng(argv[1])) {
        std::printf("error: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("screenshot %s\n", argv[1]);
    return 0;
}

int Key(int argc, char** argv)
{
    if (argc >= 2 && VirtualKeyOf(argv[1]) == 0 && std::string(argv[1]) != "power") {
        std::printf("error: unknown key %s\n", argv[1]);
        return 1;
    }
    if (argc == 2) return PressKey(argv[1], true) && PressKey(argv[1], false) ? 0 : 1;
    const std::string action = argc == 3 ? argv[2] : "";
    if (action != "down" && action != "up") {
        std::puts("error: key NAME [down|up]");
        return 1;
    }
    return PressKey(argv[1], action == "down") ? 0 : 1;
}
}

std::string TermctlKeyNames()
{
    std::string list;
    for (const auto& [name, nVk] : KeyNames()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

int RunScreenCommand(int argc, char** argv)
{
    if (argc < 1) return -1;
    const std::string command = argv[0];
    // The screen as it is now: turned by a program, it is composed, and the
    // stylus placed, at its turned size.
    if (command != "key") UiFollowSharedScreenOrientation();
    if (command == "screenshot") return Screenshot(argc, argv);
    if (command == "tap" || command == "press" || command == "move" || command == "release") return Stylus(command, argc, argv);
    if (command == "key") return Key(argc, argv);
    return -1;
}
