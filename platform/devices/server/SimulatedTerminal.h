// The simulated terminal as one object: its state, its drivers, and the
// threads that play its hardware (the dial-up links, the peripherals on the
// serial lines). Its end stops and joins every one of those threads before
// the state they use goes. The serial lines and their peripherals are the
// process's: one terminal at a time per process.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Drivers.h"
#include "TerminalState.h"

class CSimulatedTerminal
{
public:
    explicit CSimulatedTerminal(const std::filesystem::path& stateFile);
    ~CSimulatedTerminal();
    CSimulatedTerminal(const CSimulatedTerminal&) = delete;
    CSimulatedTerminal& operator=(const CSimulatedTerminal&) = delete;

    CTerminalState& State() { return m_state; }
    // By name without the colon ("PWI1").
    std::map<std::string, std::unique_ptr<CDriver>>& Drivers() { return m_drivers; }

private:
    CTerminalState m_state;
    std::map<std::string, std::unique_ptr<CDriver>> m_drivers;
};
