// The hook that names which peripheral plays which serial port: one line per
// peripheral, each defined in a file of its own.
#include <map>

#include "PhoneModule.h"
#include "SerialPeripheral.h"

// Each peripheral's maker and state values, in its own file.
std::unique_ptr<CSerialPeripheral> MakeGpsReceiver(CTerminalState& state);
const std::vector<SerialPeripheralKey>& GpsReceiverKeys();
std::unique_ptr<CSerialPeripheral> MakeScanEngines(CTerminalState& state);
const std::vector<SerialPeripheralKey>& ScanEngineKeys();
std::unique_ptr<CSerialPeripheral> MakeStripeReader(CTerminalState& state);
const std::vector<SerialPeripheralKey>& StripeReaderKeys();
std::unique_ptr<CSerialPeripheral> MakeContactReader(CTerminalState& state);
std::unique_ptr<CSerialPeripheral> MakeContactlessReader(CTerminalState& state);
const std::vector<SerialPeripheralKey>& ChipReaderKeys();

namespace {
struct PeripheralEntry {
    const char* pszPort;
    std::unique_ptr<CSerialPeripheral> (*pfnMake)(CTerminalState& state);
    const std::vector<SerialPeripheralKey>& (*pfnKeys)();
};

const std::vector<SerialPeripheralKey>& NoKeys()
{
    static const std::vector<SerialPeripheralKey> NONE;
    return NONE;
}

// The phone module keeps its own loop (its values are the terminal's own).
class CPhoneModulePeripheral final : public CSerialPeripheral
{
public:
    explicit CPhoneModulePeripheral(CTerminalState& state) : CSerialPeripheral("SWI8", state) {}
    void Serve(CSerialLine& line) override { RunPhoneModule(line, m_state); }
};
std::unique_ptr<CSerialPeripheral> MakePhoneModule(CTerminalState& state)
{
    return std::make_unique<CPhoneModulePeripheral>(state);
}

const PeripheralEntry PERIPHERALS[] = {
    {"SWI8", MakePhoneModule, NoKeys},             // phone module, AT commands
    {"GPS1", MakeGpsReceiver, GpsReceiverKeys},    // GPS receiver, NMEA
    {"COM1", MakeScanEngines, ScanEngineKeys},     // barcode engine and CRX MRZ reader
    {"SWC1", MakeStripeReader, StripeReaderKeys},  // magnetic-stripe reader
    {"ICC1", MakeContactReader, ChipReaderKeys},   // contact chip-card reader
    {"RFC1", MakeContactlessReader, NoKeys},       // contactless reader (keys with the contact reader's)
};

std::mutex s_lock;
std::map<std::string, std::unique_ptr<CSerialPeripheral>> s_made;

// Made once per terminal, for the one terminal state it holds.
void MakeAll(CTerminalState& state)
{
    if (!s_made.empty()) return;
    for (const auto& entry : PERIPHERALS) s_made.emplace(entry.pszPort, entry.pfnMake(state));
}
}

CSerialPeripheral* SerialPeripheralOf(const std::string& port, CTerminalState& state)
{
    std::lock_guard lock(s_lock);
    MakeAll(state);
    auto it = s_made.find(port);
    return it == s_made.end() ? nullptr : it->second.get();
}

void ForgetSerialPeripherals()
{
    std::lock_guard lock(s_lock);
    s_made.clear();
}

const std::vector<SerialPeripheralKey>& SerialPeripheralKeys()
{
    static const std::vector<SerialPeripheralKey> ALL = [] {
        std::vector<SerialPeripheralKey> keys;
        for (const auto& entry : PERIPHERALS) {
            const auto& own = entry.pfnKeys();
            keys.insert(keys.end(), own.begin(), own.end());
        }
        return keys;
    }();
    return ALL;
}

std::string SerialPeripheralCommand(const std::string& command, const std::string& arguments, CTerminalState& state)
{
    {
        std::lock_guard lock(s_lock);
        MakeAll(state);
    }
    for (const auto& entry : PERIPHERALS) {
        std::string answer = s_made.at(entry.pszPort)->Command(command, arguments);
        if (!answer.empty()) return answer;
    }
    return {};
}
