// termctl: drives the simulated terminal of a root from scripts and by hand.
//   termctl [--root DIR] COMMAND [ARGUMENTS]   (termctl help lists the commands)
// Plain text out, one value per line; exit code 1 when the terminal refused.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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


// Sends the line to the terminal and prints its answer; 1 when it refused.
int SendToTerminal(const std::string& line, const std::vector<std::string>&)
{
    const std::string answer = TerminalCommand(line);
    std::fputs(answer.c_str(), stdout);
    return answer.rfind("error:", 0) == 0 ? 1 : 0;
}

int SendKey(const std::string& line, const std::vector<std::string>& args)
{
    const int nResult = SendToTerminal(line, args);
    if (nResult == 0 && args.size() >= 3) DeliverKey(args[1], args[2]);
    return nResult;
}

int PrintHelp(const std::string&, const std::vector<std::string>&);

// Every command of termctl, one row each: what `termctl help` lists and what
// runs it (most are the terminal's own and go to it as they are).
struct TermctlCommand {
    const char* pszName;
    const char* pszArguments;
    const char* pszSummary;
    int (*pfnRun)(const std::string& line, const std::vector<std::string>& args);
};
const TermctlCommand COMMANDS[] = {
    {"help", "", "this list", PrintHelp},
    {"show", "", "every state value, each module's power (module.gps=on) and each driver's mode", SendToTerminal},
    {"get", "KEY", "one state value (module.gps, module.gprs, module.wifi, module.bluetooth too)", SendToTerminal},
    {"set", "KEY VALUE", "sets a state value; the rest of the line is the value (usb.cable plugs the PC cable)",
     SendToTerminal},
    {"driver", "NAME normal|fail|vanish", "makes a driver answer, fail its requests or vanish", SendToTerminal},
    {"log", "[NAME]", "every request a driver saw (all drivers without NAME)", SendToTerminal},
    {"clear-log", "", "forgets the logged requests", SendToTerminal},
    {"ping", "", "starts the terminal when it is not running", SendToTerminal},
    {"service", "[load|unload]", "whether the device management service runs; starts or stops it", SendToTerminal},
    {"key", "CODE down|up",
     "a key (power, capslock, numlock, scrolllock or a virtual-key number), also sent to the program in front", SendKey},
    {"finger", "place FILE | lift", "a finger on the fingerprint camera", SendToTerminal},
    {"camera", "show | source face|finger|document scene|FILE | mrz [LINE1 LINE2]", "what the cameras see",
     SendToTerminal},
    {"serial", "PORT", "the pseudo-terminal the terminal holds for a serial port (COM1, GPS1, SWC1...)", SendToTerminal},
    {"swipe", "", "passes a card with card.track1-3 through the stripe reader on SWC1:", SendToTerminal},
    {"scan", "", "pulls the barcode engine's trigger: it reads barcode.code", SendToTerminal},
    {"mrz", "LINE1 LINE2 [LINE3]", "passes a document through the MRZ reader on COM1:", SendToTerminal},
};

int PrintHelp(const std::string&, const std::vector<std::string>&)
{
    std::printf("usage: termctl [--root DIR] COMMAND [ARGUMENTS]\n");
    for (const TermctlCommand& command : COMMANDS) {
        std::string call = command.pszName;
        if (*command.pszArguments) call += std::string(" ") + command.pszArguments;
        std::printf("  %-28s  %s\n", call.c_str(), command.pszSummary);
    }
    std::printf("The state keys and their values are what `termctl show` lists.\n");
    return 0;
}
}

int main(int argc, char** argv)
{
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--root") == 0) {
        UseTerminalRoot(argv[i + 1]);
        i += 2;
    }
    if (i >= argc) {
        PrintHelp({}, {});
        return 1;
    }
    std::vector<std::string> args(argv + i, argv + argc);
    if (args[0] == "--help") args[0] = "help";
    std::string line;
    for (const auto& arg : args) line += (line.empty() ? "" : " ") + arg;
    for (const TermctlCommand& command : COMMANDS)
        if (args[0] == command.pszName) return command.pfnRun(line, args);
    // A command this list does not know yet may still be the terminal's.
    return SendToTerminal(line, args);
}
