// termctl: drives the simulated terminal of a root from scripts and by hand.
//   termctl [--root DIR] show | get KEY | set KEY VALUE | driver NAME normal|fail|vanish
//           | key CODE down|up | log [NAME] | clear-log | ping
// Plain text out, one value per line; exit code 1 when the terminal refused.
#include <cstdio>
#include <cstring>
#include <string>

#include "Terminal.h"
#include "core/TerminalRoot.h"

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
                    "lock for every program (CODE may also be a virtual-key number); setting usb.cable plugs\n"
                    "or pulls the PC cable\n"
                    "keys: model (identity id, or none), hwversion, battery.voltage (mV), battery.percent,\n"
                    "      battery.charging, battery.backup-voltage, battery.backup-percent, ac, usb.cable,\n"
                    "      power.flags, display.orientation, led.1, barcode.trigger, gprs.keeping,\n"
                    "      gprs.keep-state, gprs.hangup, gprs.poweroff, gprs.time-paused, rtc.record\n");
        return i >= argc ? 1 : 0;
    }
    std::string line;
    for (; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    const std::string answer = TerminalCommand(line);
    std::fputs(answer.c_str(), stdout);
    return answer.rfind("error:", 0) == 0 ? 1 : 0;
}
