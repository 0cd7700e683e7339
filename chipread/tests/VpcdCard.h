// The card side of the virtual reader driver's socket: each message is a
// two-byte big-endian length and a payload; one-byte payloads are power
// off (0), power on (1), reset (2) and ATR request (4), longer ones APDUs.
#pragma once

#include "VirtualPassport.h"

// The answer to reset of a contactless ISO/IEC 14443-4 card without
// historical bytes, as PC/SC readers report it.
inline const Bytes CONTACTLESS_ATR = {0x3B, 0x80, 0x80, 0x01, 0x01};

// Serves the driver on a connected socket until it closes; false on a
// broken message.
bool ServeVirtualReader(int fdSocket, CVirtualPassport& passport);
