// The debug lines the library wrote in this test's root.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "core/TerminalRoot.h"

inline std::string RetailLog()
{
    std::ifstream in(HostStateFolder() / "RetailMsg.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
