// The Bluetooth stack's event records and what the service makes of them:
// a connection that ends with reason 5 or 24 before any link key was
// notified is a failed pairing, and the PIN stored for that device is
// revoked so the next attempt asks for one again.
#pragma once

#include <array>
#include <span>

#include "DevCtl.h"
#include "core/WinTypes.h"

constexpr size_t BT_EVENT_RECORD_SIZE = 72;

enum BT_EVENT_ID : DWORD {
    BTE_CONNECTION = 100,
    BTE_DISCONNECTION = 101,
    BTE_ROLE_SWITCH = 102,
    BTE_MODE_CHANGE = 103,
    BTE_PAGE_TIMEOUT = 104,
    BTE_CONNECTION_AUTH_FAILURE = 105,
    BTE_KEY_NOTIFY = 200,
    BTE_KEY_REVOKED = 201,
    BTE_LOCAL_NAME = 300,
    BTE_COD = 301,
    BTE_STACK_UP = 400,
    BTE_STACK_DOWN = 401,
    BTE_AVDTP_STATE = 500,
};

struct BtEventState {
    BT_ADDR lastAddress = 0;  // zero when no device is remembered
    bool bKeyNotified = false;
};

// Parses one record read from the notification queue; false (nothing done)
// when it is shorter than a record.
bool ParseBtEvent(BtEventState& state, std::span<const BYTE> record, int (*pfnRevokePin)(BT_ADDR* pAddress));
