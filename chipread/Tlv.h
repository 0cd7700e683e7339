// BER-TLV as the passport's files and the secure-messaging data objects use
// it: tags of one or two bytes, lengths of up to four bytes.
#pragma once

#include <cstddef>
#include <span>

#include "core/ByteWriter.h"
#include "core/WinTypes.h"

constexpr int TLV_ERR_BER = -22;     // a malformed element, or one that does not fit
constexpr int TLV_ERR_LENGTH = -34;  // more than four length bytes

struct TlvView {
    DWORD dwTag = 0;                // first byte, or the first two big-endian
    std::span<const BYTE> element;  // header and value
    std::span<const BYTE> value;
    std::span<const BYTE> after;    // what follows inside the region it was read from
};

// The element at the start of bytes: 1, TLV_ERR_BER or TLV_ERR_LENGTH.
int TlvRead(std::span<const BYTE> bytes, TlvView& view);
// The element at the start of the parent's value.
int TlvFirstChild(const TlvView& parent, TlvView& child);
// The element after current in its parent; TLV_ERR_BER when current is the
// last one, which ends every walk over children.
int TlvNextSibling(const TlvView& current, TlvView& next);

// Writes the header of a one-byte tag; its size, or TLV_ERR_BER for a tag of
// 256 or more.
int TlvWriteHeader(CByteWriter& out, DWORD dwTag, size_t cbLength);
