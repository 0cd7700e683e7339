// termctl: drives the simulated terminal of a root from scripts and by hand.
//   termctl [--root DIR] COMMAND [ARGUMENTS]   (termctl help lists the commands)
// Plain text out, one value per line; exit code 1 when the terminal refused.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Terminal.h"
#include "TermctlScreen.h"
#include "server/SceneImage.h"
#include "core/TerminalRoot.h"

namespace {
// Sends the line to the terminal and prints its answer; 1 when it refused.
int SendToTerminal(const std::string& line, const std::vector<std::string>&)
{
    const std::string answer = TerminalCommand(line);
    std::fputs(answer.c_str(), stdout);
    return answer.rfind("error:", 0) == 0 ? 1 : 0;
}

// The screen's commands (screenshot, tap, press, move, release, key) drive
// the root's shared screen from here.
int RunScreen(const std::string& line, const std::vector<std::string>& args)
{
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    const int nResult = RunScreenCommand(int(argv.size()), argv.data());
    return nResult >= 0 ? nResult : SendToTerminal(line, args);
}

// The commands that name an image file: a relative name that is a file
// here (as the shell's own completion gives it) is sent as its full host
// path, since the terminal resolves names from its own folder, or as paths
// of the terminal; any other name goes as it is.
int SendWithHostFile(const std::string& line, const std::vector<std::string>& args)
{
    // finger place FILE, camera source SENSOR FILE
    const size_t nWords = args.size() > 1 && args[1] == "place" ? 2 : args.size() > 2 && args[1] == "source" ? 3 : 0;
    if (nWords == 0 || args.size() <= nWords) return SendToTerminal(line, args);
    std::string name;
    for (size_t i = nWords; i < args.size(); ++i) name += (name.empty() ? "" : " ") + args[i];
    std::error_code ec;
    const std::filesystem::path file(name);
    // A file here that is no image file is refused before the terminal is
    // asked (it would refuse it too).
    struct stat st {};
    if (name != "scene" && name[0] != '\\' && stat(name.c_str(), &st) == 0) {
        if (const char* pszRefusal = SceneImageFileRefusal(st)) {
            std::printf("error: cannot %s %s: %s\n", nWords == 2 ? "place" : "use", name.c_str(), pszRefusal);
            return 1;
        }
    }
    if (name == "scene" || name[0] == '/' || name[0] == '\\' || !std::filesystem::is_regular_file(file, ec))
        return SendToTerminal(line, args);
    std::string sent;
    for (size_t i = 0; i < nWords; ++i) sent += args[i] + " ";
    sent += std::filesystem::absolute(file, ec).lexically_normal().string();
    return SendToTerminal(sent, args);
}

// set KEY VALUE: a value left out is refused rather than taken as empty
// (an empty one is given as '').
int SetValue(const std::string& line, const std::vector<std::string>& args)
{
    if (args.size() < 3) {
        std::puts("error: set KEY VALUE (an empty value as '')");
        return 1;
    }
    return SendToTerminal(line, args);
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
     SetValue},
    {"driver", "NAME normal|fail|vanish", "makes a driver answer, fail its requests or vanish", SendToTerminal},
    {"log", "[NAME]", "every request a driver saw (all drivers without NAME)", SendToTerminal},
    {"clear-log", "", "forgets the logged requests", SendToTerminal},
    {"ping", "", "starts the terminal when it is not running", SendToTerminal},
    {"service", "[load|unload]", "whether the device management service runs; starts or stops it", SendToTerminal},
    // The key names follow from TermctlScreen's table.
    {"key", "NAME [down|up]", "a key pressed and released (or held, or let go), the program in front gets all but power:",
     RunScreen},
    {"screenshot", "FILE.png", "saves the screen as the root's programs show it now (240x320, 320x240 turned)", RunScreen},
    {"tap", "X Y", "the stylus down and up at X Y on the screen", RunScreen},
    {"press", "X Y", "the stylus down at X Y", RunScreen},
    {"move", "X Y", "the stylus, held down, moved to X Y", RunScreen},
    {"release", "X Y", "the stylus up at X Y", RunScreen},
    {"finger", "place FILE | lift", "a finger on the fingerprint camera", SendWithHostFile},
    {"camera", "show | source face|finger|document|iris scene|FILE | mrz [LINE1 LINE2]", "what the cameras see",
     SendWithHostFile},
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
        std::string summary = command.pszSummary;
        if (std::strcmp(command.pszName, "key") == 0)
            summary += " power, " + TermctlKeyNames() + ", a letter, a digit, f1-f12 or a virtual-key number";
        std::printf("  %-28s  %s\n", call.c_str(), summary.c_str());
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
