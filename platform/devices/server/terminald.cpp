// terminald [--foreground] [ROOT]: the simulated terminal of a terminal root.
// Programs start it on demand; run it by hand with --foreground to keep it up.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "TerminalServer.h"
#include "core/TerminalRoot.h"

int main(int argc, char** argv)
{
    bool bForeground = false;
    std::filesystem::path root;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--foreground") == 0) bForeground = true;
        else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: terminald [--foreground] [ROOT]\n");
            return 0;
        } else root = argv[i];
    }
    if (root.empty()) root = TerminalRoot();
    return RunTerminalServer(std::filesystem::absolute(root), bForeground ? 0 : 1500);
}
