/*
 * Maps each module's bit in `power.flags` to an "on" or "off" value keyed "module." plus its name.
 */
#include "ModulePower.h"

namespace {
struct ModuleBit {
    const char* pszName;
    long nBit;  // in the flag byte of "PWI1:"
};
constexpr ModuleBit MODULES[] = {{"bluetooth", 0x01}, {"gps", 0x02}, {"wifi", 0x04}, {"gprs", 0x08}};
}

std::map<std::string, std::string> ModulePowerValues(const CTerminalState& state)
{
    const long nFlags = state.GetLong("power.flags");
    std::map<std::string, std::string> values;
    // Example: flags 0x06 gives gps and wifi on, bluetooth and gprs off.
    for (const auto& module : MODULES) values[std::string("module.") + module.pszName] = (nFlags & module.nBit) ? "on" : "off";
    return values;
}
