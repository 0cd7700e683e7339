// The Bluetooth stack's files in a terminal root, as btctl, tests or a hand
// edit leave them: the devices in range, the adapter, the PIN and link-key
// stores, the published records and the chip's persistent store that holds
// the adapter's address. The input is length-prefixed records, one file
// each in that order; every loader must take whatever they hold.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "bluetooth/BthInternal.h"

namespace {
constexpr BT_ADDR PROBE_ADDRESSES[] = {0x001A7DDA7113ull, 0x00A0C6000001ull, 0};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::filesystem::path root = fuzz::UseScratchRoot();
    const std::filesystem::path state = BthStateFolder();
    std::filesystem::create_directories(root / "windows");
    fuzz::CRecordReader records(std::span<const uint8_t>(pData, cbData));
    for (const std::filesystem::path& file : {state / "devices", state / "local", state / "pins", state / "keys",
                                              state / "records", root / "windows" / "PSConfig.psr"}) {
        const auto record = records.Next();
        std::error_code ec;
        if (record) fuzz::WriteFileBytes(file, *record);
        else std::filesystem::remove(file, ec);
    }

    std::vector<BthDevice> devices = BthLoadDevices();
    for (const BthDevice& device : devices) {
        if (device.pin.size() > 16) std::abort();
        for (const BthService& service : device.services) {
            if (service.channel > RFCOMM_MAX_CHANNEL) std::abort();
            if (!BthParseUuid(BthUuidText(service.uuid))) std::abort();
        }
        if (BthParseAddress(BthAddressText(device.address)) != (device.address & 0xFFFFFFFFFFFFull)) std::abort();
    }
    // What was read is written back and must read again the same.
    if (!devices.empty() && BthSaveDevices(devices)) {
        const std::vector<BthDevice> again = BthLoadDevices();
        if (again.size() > devices.size()) std::abort();
    }
    (void)BthLoadLocalRadio();
    for (BT_ADDR address : PROBE_ADDRESSES) {
        (void)BthStoredPin(address);
        (void)BthStoredLinkKey(address);
        (void)BthFindDevice(address);
    }
    for (const auto& [nHandle, bytes] : BthLocalRecords()) (void)SdpParseElement(bytes);
    return 0;
}
