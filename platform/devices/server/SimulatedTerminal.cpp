#include "SimulatedTerminal.h"

#include "SerialPorts.h"

CSimulatedTerminal::CSimulatedTerminal(const std::filesystem::path& stateFile)
    : m_state(stateFile), m_drivers(MakeDrivers(m_state))
{
}

CSimulatedTerminal::~CSimulatedTerminal()
{
    // The dial-up links hang up over the modem's line: they end first,
    // while its peripheral still answers, and may ask for a line until then.
    m_drivers.clear();
    // Then the peripherals on the serial lines, which use the state too.
    StopSerialLines();
}
