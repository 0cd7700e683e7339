// termctl: drives the simulated terminal of a root from scripts and by hand.
//   termctl [--root DIR] show | get KEY | set KEY VALUE | driver NAME normal|fail|vanish
//           | key CODE down|up | log [NAME] | clear-log | ping
// Plain text out, one value per line; exit code 1 when the terminal refused.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Terminal.h"
#include "core/TerminalRoot.h"
#include "ui/SharedScreen.h"

namespace {
// The virtual key of a key command's CODE: a lock key's name or a number;
// 0 for any other name (the power key has none).
int VirtualKeyOf(const std::string& code)
{
    static const std::map<std::string, int> names = {
        {"capslock", 0x14}, {"capital", 0x14}, {"numlock", 0x90}, {"scrolllock", 0x91}, {"scroll", 0x91}};
    if (auto it = names.find(code); it != names.end()) return it->second;
    if (code.empty() || code.size() > 3 || code.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int nVk = std::stoi(code);
    return nVk >= 1 && nVk <= 255 ? nVk : 0;
}

// A key pressed on the terminal's keyboard reaches the program whose window
// is in the foreground as its key message (the terminal has flipped a lock
// key's toggle already).
void DeliverKey(const std::string& code, const std::string& action)
{
    const int nVk = VirtualKeyOf(code);
    if (nVk == 0 || (action != "down" && action != "up")) return;
    ScreenTable* pTable = OpenScreenTable(HostStateFolder(), false);
    if (!pTable) return;
    const ProcessIdentity target = ForegroundScreenProcess(*pTable, nullptr);
    if (target.nPid == 0) return;
    const bool bDown = action == "down";
    PostScreenInput(*pTable, target, ScreenKeyInput(uint8_t(nVk), bDown, !bDown, false));
}
}

int main(int argc, char** argv)
{
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--root") == 0) {
        UseTerminalRoot(argv[i + 1]);
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--help") == 0) {
        std::printf("usage: termctl [--root DIR] show | get KEY | set KEY VALUE | driver NAME normal|fail|vanish\n"
                    "               | key CODE down|up | log [NAME] | clear-log | ping | service [load|unload]\n"
                    "key power down signals the power key; key capslock|numlock|scrolllock down toggles that\n"
                    "lock for every program (CODE may also be a virtual-key number) and sends the key to the\n"
                    "program in the foreground; setting usb.cable plugs\n"
                    "or pulls the PC cable\n"
                    "keys: model (identity id, or none), hwversion, battery.voltage (mV), battery.percent,\n"
                    "      battery.charging, battery.backup-voltage, battery.backup-percent, ac, usb.cable,\n"
                    "      power.flags, display.orientation, led.1, barcode.trigger, gprs.keeping,\n"
                    "      gprs.keep-state, gprs.hangup, gprs.poweroff, gprs.time-paused, rtc.record\n");
        return i >= argc ? 1 : 0;
    }
    const int i0 = i;
    std::string line;
    for (; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    const std::string answer = TerminalCommand(line);
    std::fputs(answer.c_str(), stdout);
    const bool bRefused = answer.rfind("error:", 0) == 0;
    if (!bRefused && std::strcmp(argv[i0], "key") == 0 && i0 + 2 < argc) DeliverKey(argv[i0 + 1], argv[i0 + 2]);
    return bRefused ? 1 : 0;
}
