#include "BtServiceKinds.h"

#include "bluetooth/Bluetooth.h"

namespace {
constexpr int KIND_HEADSET = 5;
constexpr int KIND_ASYNC = 6;
constexpr int KIND_HID = 7;
constexpr int KIND_PAN = 8;
constexpr int KIND_HANDSFREE = 9;

// {0350278F-3DCA-4E62-831D-A41165FF906C}
constexpr GUID ASYNC_UUID = {0x0350278F, 0x3DCA, 0x4E62, {0x83, 0x1D, 0xA4, 0x11, 0x65, 0xFF, 0x90, 0x6C}};

struct ServiceKind {
    BtKindRequest request;
    WORD nClassFilter;  // 0: any record
};

ServiceKind KindOf(int nKind)
{
    switch (nKind) {
    case 0: return {{0x1103, {}, 0x0004, 0x0004}, 0};                // MODEM
    case 1: return {{0x1101, {}, 0x0004, 0x0004}, 0};                // PRINTER
    case 2: return {{0x1102, {}, 0x0004, 0x0004}, 0};                // LAP
    case 3: return {{0x1106, {}, 0x0004, 0x0004}, 0};                // OBEX_FTP
    case 4: return {{0x1105, {}, 0x0004, 0x0004}, 0};                // OBEX_OPP
    case KIND_HEADSET: return {{0x1108, {}, 0x0001, 0x0004}, 0x1108};
    case KIND_ASYNC: return {{0, ASYNC_UUID, 0x0000, 0xFFFF}, 0};
    case KIND_HID: return {{0, SdpBaseUuid(0x1124), 0x0000, 0xFFFF}, 0};
    case KIND_PAN: return {{0x000F, {}, 0x0001, 0x0001}, 0};
    default: return {{0x111E, {}, 0x0001, 0x0004}, 0x111E};          // HANDSFREE
    }
}
}

std::optional<BYTE> LookUpServiceKind(int nKind, const BtKindLookUp& lookUp)
{
    if (nKind < 0 || nKind >= BT_KIND_COUNT) return std::nullopt;
    const ServiceKind kind = KindOf(nKind);
    const GUID filter = SdpBaseUuid(kind.nClassFilter);
    std::optional<BYTE> channel = lookUp(kind.request, kind.nClassFilter ? &filter : nullptr);
    // A device that refuses the vendor UUID may still offer a plain serial
    // port: the second request decides, whatever became of the first.
    if (nKind == KIND_ASYNC && channel.value_or(0) == 0)
        channel = lookUp(BtKindRequest{0x1101, {}, 0x0004, 0x0004}, nullptr);
    // HID and PAN run on L2CAP: their answers carry no RFCOMM channel to report.
    if (channel && (nKind == KIND_HID || nKind == KIND_PAN)) return BYTE(0);
    return channel;
}

GUID ServiceKindUuid(int nKind)
{
    return nKind == KIND_HEADSET || nKind == KIND_HANDSFREE ? SdpBaseUuid(KindOf(nKind).nClassFilter) : GUID{};
}
