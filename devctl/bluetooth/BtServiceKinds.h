// The ten service kinds of a device scan: which SDP request each one sends,
// and how its channel is decided from the answers. No stack here, so the
// rule is tested alone with a lookup the test plays.
#pragma once

#include <functional>
#include <optional>

#include "DevCtl.h"

// One SDP service search with one attribute range: a 16-bit UUID, or the
// 128-bit one when nUuid16 is 0.
struct BtKindRequest {
    WORD nUuid16;
    GUID uuid128;
    WORD nMinAttribute, nMaxAttribute;
};

// Runs one request: the channel of the answer (0 none), or nullopt when the
// stack refused to begin or to answer.
using BtKindLookUp = std::function<std::optional<BYTE>(const BtKindRequest& request, const GUID* pClassFilter)>;

constexpr int BT_KIND_COUNT = 10;

// The kind's channel on the device (0 none), or nullopt when its lookup
// failed, which ends the device's service search.
std::optional<BYTE> LookUpServiceKind(int nKind, const BtKindLookUp& lookUp);

// The class UUID a reported service carries: HEADSET's and HANDSFREE's, zero
// for the others.
GUID ServiceKindUuid(int nKind);
