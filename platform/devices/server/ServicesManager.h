// The services manager of the simulated terminal: loads the services that
// have an entry under HKEY_LOCAL_MACHINE "\Services" with a "Dll" value
// into the terminal's process, starts them through their stream interface
// and routes requests on their device names to them. The one service the
// system has is the device management service, prefix "DMS", index 1:
// while it is not loaded, "DMS1:" keeps answering from the terminal's state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CServicesManager
{
public:
    static CServicesManager& Instance();

    // Loads and starts the service of the "\Services\DevWatch" entry; the
    // answer says what happened ("loaded", "not registered", ...). Must not
    // be called with the server's lock held: the service's libraries talk
    // to the terminal while they load.
    std::string Load();
    // Stops and unloads it; true when it stopped within the time given.
    bool Unload(int nRealWaitMs);
    bool IsLoaded() const;

    // A control request on "DMS1:": whether the service accepted it, or
    // nullopt when no service is loaded (or one is being loaded or stopped).
    std::optional<bool> IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::vector<uint8_t>& output);

private:
    CServicesManager() = default;
};
