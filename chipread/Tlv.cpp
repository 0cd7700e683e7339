// BER-TLV reading and header writing.
#include "Tlv.h"

#include "core/ByteReader.h"

int TlvRead(std::span<const BYTE> bytes, TlvView& view)
{
    CByteReader in(bytes);
    auto first = in.ReadU8();
    if (!first) return TLV_ERR_BER;
    DWORD dwTag = *first;
    // Low five bits all set mean a second tag byte, so 5F 1F reads as 0x5F1F. A second byte with
    // its high bit set would announce a third and is refused.
    if ((*first & 0x1F) == 0x1F) {
        auto second = in.ReadU8();
        if (!second || (*second & 0x80) != 0) return TLV_ERR_BER;  // three-byte tags do not occur
        dwTag = (dwTag << 8) | *second;
    }

    auto lengthByte = in.ReadU8();
    if (!lengthByte) return TLV_ERR_BER;
    uint64_t cbValue = *lengthByte;
    // In the long form the low seven bits count the length bytes that follow: 82 01 00 is 256.
    if (*lengthByte >= 0x80) {
        const int nBytes = *lengthByte & 0x7F;
        if (nBytes > 4) return TLV_ERR_LENGTH;
        cbValue = 0;
        for (int i = 0; i < nBytes; ++i) {
            auto next = in.ReadU8();
            if (!next) return TLV_ERR_BER;
            cbValue = (cbValue << 8) | *next;
        }
    }
    // The value must fit in what remains, so element never runs past bytes.
    if (cbValue > in.Remaining()) return TLV_ERR_BER;

    const size_t cbHeader = in.Position();
    view.dwTag = dwTag;
    view.element = bytes.first(cbHeader + size_t(cbValue));
    view.value = view.element.subspan(cbHeader);
    view.after = bytes.subspan(view.element.size());
    return 1;
}

int TlvFirstChild(const TlvView& parent, TlvView& child)
{
    return TlvRead(parent.value, child);
}

int TlvNextSibling(const TlvView& current, TlvView& next)
{
    // An empty remainder is reported as an error, which is how walks over children stop.
    if (current.after.empty()) return TLV_ERR_BER;
    return TlvRead(current.after, next);
}

int TlvWriteHeader(CByteWriter& out, DWORD dwTag, size_t cbLength)
{
    if (dwTag >= 0x100) return TLV_ERR_BER;
    out.WriteU8(BYTE(dwTag));
    // Short form below 0x80, else the fewest big-endian bytes. 0x85 gives 81 85 and returns 3; 300
    // gives 82 01 2C and returns 4.
    if (cbLength < 0x80) {
        out.WriteU8(BYTE(cbLength));
        return 2;
    }
    int nBytes = 4;
    if (cbLength <= 0xFF)
        nBytes = 1;
    else if (cbLength <= 0xFFFF)
        nBytes = 2;
    else if (cbLength <= 0xFFFFFF)
        nBytes = 3;
    out.WriteU8(BYTE(0x80 + nBytes));
    for (int i = nBytes - 1; i >= 0; --i) out.WriteU8(BYTE(uint64_t(cbLength) >> (8 * i)));
    return 2 + nBytes;
}
