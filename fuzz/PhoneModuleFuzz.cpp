// The simulated phone module's command parser: the lines a program writes
// to "SWI8:", cut at carriage returns as the module's port loop cuts them,
// answered against a terminal state that the commands themselves change.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "server/PhoneModule.h"
#include "server/TerminalState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    static CTerminalState state(fuzz::UseScratchRoot() / ".terminal" / "terminal.state");
    // Every input starts from a module with a ready SIM, a signal and a known PIN.
    state.Set("modem.sim", "ready");
    state.Set("modem.pin", "1234");
    state.SetLong("modem.signal", 20);
    state.Set("modem.dial", "answer");
    state.ClearLog();

    const std::string input(reinterpret_cast<const char*>(pData), cbData);
    bool bOnline = false;
    size_t nStart = 0;
    while (nStart <= input.size()) {
        size_t nEnd = input.find('\r', nStart);
        if (nEnd == std::string::npos) nEnd = input.size();
        std::string line = input.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        const size_t nFirst = line.find_first_not_of("\n ");
        if (nFirst == std::string::npos) continue;
        line.erase(0, nFirst);
        const std::string answer = PhoneModuleAnswer(line, state, bOnline);
        if (answer.size() > 4096) std::abort();
        bOnline = false;  // back to commands, as after the escape
    }
    return 0;
}
