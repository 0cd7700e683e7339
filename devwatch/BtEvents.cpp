// Reading the stack's 72-byte event records.
#include "BtEvents.h"

#include "UtilBase.h"
#include "core/ByteReader.h"

namespace {
// Byte offsets inside the 72-byte record. ParseBtEvent's size check keeps all of them in range.
constexpr size_t ADDRESS_OFFSET = 16;
constexpr size_t REASON_OFFSET = 14;
constexpr size_t ROLE_OFFSET = 24;
constexpr BYTE REASON_AUTH_FAILURE = 5;
constexpr BYTE REASON_PAIRING_NOT_ALLOWED = 24;

// Unknown ids give nullptr, which ParseBtEvent logs and otherwise ignores.
const WCHAR* EventName(DWORD dwId)
{
    switch (dwId) {
    case BTE_CONNECTION: return L"BTE_CONNECTION";
    case BTE_DISCONNECTION: return L"BTE_DISCONNECTION";
    case BTE_ROLE_SWITCH: return L"BTE_ROLE_SWITCH";
    case BTE_MODE_CHANGE: return L"BTE_MODE_CHANGE";
    case BTE_PAGE_TIMEOUT: return L"BTE_PAGE_TIMEOUT";
    case BTE_CONNECTION_AUTH_FAILURE: return L"BTE_CONNECTION_AUTH_FAILURE";
    case BTE_KEY_NOTIFY: return L"BTE_KEY_NOTIFY";
    case BTE_KEY_REVOKED: return L"BTE_KEY_REVOKED";
    case BTE_LOCAL_NAME: return L"BTE_LOCAL_NAME";
    case BTE_COD: return L"BTE_COD";
    case BTE_STACK_UP: return L"BTE_STACK_UP";
    case BTE_STACK_DOWN: return L"BTE_STACK_DOWN";
    case BTE_AVDTP_STATE: return L"BTE_AVDTP_STATE";
    default: return nullptr;
    }
}

// The address is two little-endian 32-bit words, low word first. For example, bytes 01 00 00 00 02
// 00 00 00 give 0x0000000200000001.
BT_ADDR AddressOf(std::span<const BYTE> record)
{
    CByteReader in(record.subspan(ADDRESS_OFFSET, 8));
    const uint64_t nLow = in.ReadU32LE().value_or(0);
    const uint64_t nHigh = in.ReadU32LE().value_or(0);
    return BT_ADDR(nHigh << 32 | nLow);
}
}

bool ParseBtEvent(BtEventState& state, std::span<const BYTE> record, int (*pfnRevokePin)(BT_ADDR* pAddress))
{
    if (record.size() < BT_EVENT_RECORD_SIZE) return false;
    CByteReader in(record);
    // The event id is the first four bytes, little-endian.
    const DWORD dwId = in.ReadU32LE().value_or(0);
    const WCHAR* pszName = EventName(dwId);
    if (pszName == nullptr) {
        RetailMsg(L"ParseBtEvent................UNKNOWN_%d", int(dwId));
        // An unknown id still counts as a parsed record.
        return true;
    }
    switch (dwId) {
    case BTE_CONNECTION:
        RetailMsg(L"ParseBtEvent................%s", pszName);
        state.lastAddress = AddressOf(record);
        break;
    case BTE_DISCONNECTION: {
        const BYTE reason = record[REASON_OFFSET];
        RetailMsg(L"ParseBtEvent..........BTE_DISCONNECTION...%d", reason);
        // A revoke leaves lastAddress and bKeyNotified as they are. Every other disconnection
        // forgets the device and the key flag, so the next connection starts fresh.
        if (state.lastAddress != 0 && !state.bKeyNotified &&
            (reason == REASON_AUTH_FAILURE || reason == REASON_PAIRING_NOT_ALLOWED)) {
            // The revoke call takes a non-const pointer, so it gets a local copy and not the state
            // field.
            BT_ADDR address = state.lastAddress;
            pfnRevokePin(&address);
        } else {
            state.lastAddress = 0;
            state.bKeyNotified = false;
        }
        break;
    }
    case BTE_ROLE_SWITCH:
        RetailMsg(L"ParseBtEvent................%s", pszName);
        // Only the lowest bit of the role byte is read; set means slave.
        RetailMsg(L"-- Role=%s\r\n", (record[ROLE_OFFSET] & 1) ? L"Slave" : L"Master");
        state.lastAddress = AddressOf(record);
        break;
    case BTE_CONNECTION_AUTH_FAILURE: {
        RetailMsg(L"ParseBtEvent................%s", pszName);
        BT_ADDR address = AddressOf(record);
        // An authentication failure revokes the PIN straight away, whatever the remembered state.
        pfnRevokePin(&address);
        break;
    }
    case BTE_KEY_NOTIFY:
        RetailMsg(L"ParseBtEvent................%s", pszName);
        // A notified link key marks the pairing as done, so a later disconnection with reason 5 or
        // 24 revokes nothing.
        state.bKeyNotified = true;
        break;
    default: RetailMsg(L"ParseBtEvent................%s", pszName); break;
    }
    return true;
}
