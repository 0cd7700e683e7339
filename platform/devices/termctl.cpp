// termctl: drives the simulated terminal of a root from scripts and by hand.
//   termctl [--root DIR] show | get KEY | set KEY VALUE | driver NAME normal|fail|vanish
//           | key NAME [down|up] | log [NAME] | clear-log | ping
//           | screenshot FILE.png | tap X Y | press X Y | move X Y | release X Y
// Plain text out, one value per line; exit code 1 when the terminal refused.
#include <cstdio>
#include <cstring>
#include <string>

#include "Terminal.h"
#include "TermctlScreen.h"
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
                    "               | log [NAME] | clear-log | ping | service [load|unload]\n"
                    "setting usb.cable plugs or pulls the PC cable\n"
                    "keys: model (identity id, or none), hwversion, battery.voltage (mV), battery.percent,\n"
                    "      battery.charging, battery.backup-voltage, battery.backup-percent, ac, usb.cable,\n"
                    "      power.flags, display.orientation, led.1, barcode.trigger, gprs.keeping,\n"
                    "      gprs.keep-state, gprs.hangup, gprs.poweroff, gprs.time-paused, rtc.record\n"
                    "the screen:\n%s",
                    SCREEN_COMMANDS_HELP);
        return i >= argc ? 1 : 0;
    }
    if (const int nScreen = RunScreenCommand(argc - i, argv + i); nScreen >= 0) return nScreen;
    std::string line;
    for (; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    const std::string answer = TerminalCommand(line);
    std::fputs(answer.c_str(), stdout);
    return answer.rfind("error:", 0) == 0 ? 1 : 0;
}
