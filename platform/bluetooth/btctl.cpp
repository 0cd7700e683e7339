// btctl: edits the Bluetooth scenery of a terminal root ($TERMINAL_ROOT):
// the remote devices in range, the local adapter, the PIN store, and posts
// stack events.
#include <cstdio>
#include <cstring>
#include <string>

#include "BthInternal.h"
#include "core/Strings.h"

namespace {
int Usage()
{
    fputs("usage: btctl list\n"
          "       btctl add ADDRESS [name=TEXT] [class=HEX] [pin=DIGITS] [service=UUID:CHANNEL]...\n"
          "       btctl remove ADDRESS\n"
          "       btctl local [address=ADDRESS] [name=TEXT]\n"
          "       btctl pin ADDRESS PIN | btctl revoke ADDRESS\n"
          "       btctl records\n"
          "       btctl stack up|down\n"
          "       btctl event ID [ADDRESS] [REASON]\n",
          stderr);
    return 2;
}

void PrintDevice(const BthDevice& device)
{
    printf("%s class=%06x pin=%s name=%s", BthAddressText(device.address).c_str(), unsigned(device.cod),
           device.pin.empty() ? "-" : device.pin.c_str(), Utf8FromWide(device.name).c_str());
    for (const auto& service : device.services) printf(" service=%s:%d", BthUuidText(service.uuid).c_str(), service.channel);
    printf("\n");
}
}

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "list") {
        for (const auto& device : BthLoadDevices()) PrintDevice(device);
        const BthLocalRadio radio = BthLoadLocalRadio();
        printf("local %s name=%s scan=%d auth=%d stack=%s\n", BthAddressText(radio.address).c_str(),
               Utf8FromWide(radio.name).c_str(), radio.scanMask, radio.authEnable, radio.bStackUp ? "up" : "down");
        return 0;
    }
    if (command == "add" && argc >= 3) {
        BthDevice device;
        auto address = BthParseAddress(argv[2]);
        if (!address) return Usage();
        device.address = *address;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            const size_t nEquals = arg.find('=');
            if (nEquals == std::string::npos) return Usage();
            const std::string key = arg.substr(0, nEquals), value = arg.substr(nEquals + 1);
            if (key == "name") {
                device.name = WideFromUtf8(value);
            } else if (key == "class") {
                device.cod = DWORD(strtoul(value.c_str(), nullptr, 16));
            } else if (key == "pin" && value.size() <= 16) {
                device.pin = value;
            } else if (key == "service") {
                const size_t nColon = value.rfind(':');
                auto uuid = BthParseUuid(value.substr(0, nColon == std::string::npos ? 0 : nColon));
                const int nChannel = nColon == std::string::npos ? -1 : atoi(value.c_str() + nColon + 1);
                if (!uuid || nChannel < 0 || nChannel > RFCOMM_MAX_CHANNEL) return Usage();
                device.services.push_back({*uuid, BYTE(nChannel)});
            } else {
                return Usage();
            }
        }
        return BthAddDevice(device) ? 0 : 1;
    }
    if (command == "remove" && argc == 3) {
        auto address = BthParseAddress(argv[2]);
        return address && BthRemoveDevice(*address) ? 0 : 1;
    }
    if (command == "local") {
        BthLocalRadio radio = BthLoadLocalRadio();
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.rfind("address=", 0) == 0) {
                auto address = BthParseAddress(arg.substr(8));
                if (!address) return Usage();
                radio.address = *address;
            } else if (arg.rfind("name=", 0) == 0) {
                radio.name = WideFromUtf8(arg.substr(5));
            } else {
                return Usage();
            }
        }
        return BthSaveLocalRadio(radio) ? 0 : 1;
    }
    if (command == "pin" && argc == 4) {
        auto address = BthParseAddress(argv[2]);
        const size_t cbPin = strlen(argv[3]);
        if (!address || cbPin == 0 || cbPin > 16) return Usage();
        return BthStorePin(*address, std::span(reinterpret_cast<const BYTE*>(argv[3]), cbPin)) ? 0 : 1;
    }
    if (command == "revoke" && argc == 3) {
        auto address = BthParseAddress(argv[2]);
        return address && BthForgetPin(*address) ? 0 : 1;
    }
    if (command == "records") {
        for (const auto& [nHandle, bytes] : BthLocalRecords()) {
            printf("%08lx", static_cast<unsigned long>(nHandle));
            for (BYTE b : bytes) printf(" %02x", b);
            printf("\n");
        }
        return 0;
    }
    if (command == "stack" && argc == 3 && (std::string(argv[2]) == "up" || std::string(argv[2]) == "down")) {
        BthLocalRadio radio = BthLoadLocalRadio();
        radio.bStackUp = std::string(argv[2]) == "up";
        if (!BthSaveLocalRadio(radio)) return 1;
        BthPostEvent(radio.bStackUp ? BTE_STACK_UP : BTE_STACK_DOWN, {});
        return 0;
    }
    if (command == "event" && argc >= 3) {
        const DWORD dwId = DWORD(strtoul(argv[2], nullptr, 10));
        const BT_ADDR address = argc >= 4 ? BthParseAddress(argv[3]).value_or(0) : 0;
        if (dwId == BTE_DISCONNECTION) {
            BthPostDisconnection(0, BYTE(argc >= 5 ? atoi(argv[4]) : BT_REASON_REMOTE_USER));
        } else if (dwId == BTE_CONNECTION || dwId == BTE_CONNECTION_AUTH_FAILURE) {
            BthPostConnection(dwId, address, 0);
        } else {
            BthPostEvent(dwId, {});
        }
        return 0;
    }
    return Usage();
}
