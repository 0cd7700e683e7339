// Datagrams of the terminal's device protocol, both ways: a request as the
// simulated terminal decodes it and hands it to a driver (split into input
// and output as the server splits it), and an answer as a process decodes
// it. Whatever decodes must encode back into the same bytes. The terminal
// lives as long as the process: its threads (a dial-up link, the peripheral
// on the modem's line) end with it, before its state goes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "../platform/devices/CameraProtocol.h"
#include "DeviceProtocol.h"
#include "FuzzSupport.h"
#include "server/SimulatedTerminal.h"

namespace {

struct Terminal {
    CSimulatedTerminal terminal{fuzz::UseScratchRoot() / ".terminal" / "terminal.state"};
    CTerminalState& state = terminal.State();
    std::vector<CDriver*> byIndex;
    Terminal()
    {
        for (auto& [name, pDriver] : terminal.Drivers()) byIndex.push_back(pDriver.get());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > DEVICE_MESSAGE_MAX) return 0;
    const std::span<const uint8_t> bytes(pData, cbData);

    if (auto answer = DecodeAnswer(bytes)) {
        if (EncodeAnswer(*answer) != std::vector<uint8_t>(bytes.begin(), bytes.end())) std::abort();
    }
    auto request = DecodeRequest(bytes);
    if (!request) {
        if (cbData >= DEVICE_HEADER_BYTES) std::abort();  // every datagram with a whole header decodes
        return 0;
    }
    if (EncodeRequest(*request) != std::vector<uint8_t>(bytes.begin(), bytes.end())) std::abort();

    static Terminal terminal;
    static unsigned s_nRequests = 0;
    if (++s_nRequests % 1024 == 0) terminal.state.ClearLog();  // the log only grows otherwise
    CDriver& driver = *terminal.byIndex[request->handle % terminal.byIndex.size()];
    switch (request->op) {
    case DEVOP_IOCTL: {
        // The server's split: arg2 bytes of input, then arg1 bytes standing for the output buffer.
        if (request->arg2 > request->payload.size() || request->payload.size() - request->arg2 != request->arg1) break;
        if (request->code == IOCTL_CAMERA_CAPTURE) break;  // renders a whole frame: no decoding in it
        const std::span<const uint8_t> all(request->payload);
        const DriverAnswer answer = driver.IoControl(request->code, all.first(request->arg2), all.subspan(request->arg2));
        (void)EncodeAnswer(DeviceAnswer{answer.bOk ? 1u : 0u, answer.dwError, answer.output});
        break;
    }
    case DEVOP_READ: (void)driver.Read(std::min<uint32_t>(request->arg1, DEVICE_MESSAGE_MAX - 64)); break;
    case DEVOP_WRITE: (void)driver.Write(request->payload); break;
    default: break;
    }
    return 0;
}
