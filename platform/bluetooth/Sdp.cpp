// SDP data elements: the parser the stack offers its callers and the writer
// its own records are built with. Responses come from remote devices, so
// every length is checked against what is left and nesting is bounded.
#include <cstring>

#include "bluetooth/Bluetooth.h"
#include "core/ByteReader.h"

namespace {
// Top-level elements are at depth 0. Nesting deeper than 16 levels is rejected, which bounds the
// recursion of ParseElement.
constexpr int MAX_DEPTH = 16;
// The eight trailing bytes that SdpBaseUuid puts into Data4.
constexpr BYTE BASE_UUID_TAIL[8] = {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

std::optional<SdpElement> ParseElement(CByteReader& in, int nDepth)
{
    if (nDepth > MAX_DEPTH) return std::nullopt;
    auto header = in.ReadU8();
    if (!header) return std::nullopt;
    SdpElement element;
    const BYTE type = *header >> 3, sizeIndex = *header & 7;
    if (type > BYTE(SdpType::Url)) return std::nullopt;
    element.type = SdpType(type);
    // Nil must use size index 0 and carries no value bytes.
    if (element.type == SdpType::Nil) return sizeIndex == 0 ? std::optional(element) : std::nullopt;

    size_t cbValue;
    // For example, header 0x09 gives type 1 (UInt) and index 1, so a 2-byte value.
    if (sizeIndex <= 4) {
        cbValue = size_t(1) << sizeIndex;
    } else {
        std::optional<DWORD> length;
        if (sizeIndex == 5) length = in.ReadU8();
        else if (sizeIndex == 6) length = in.ReadU16BE();
        else length = in.ReadU32BE();
        if (!length) return std::nullopt;
        cbValue = *length;
    }
    auto value = in.ReadBytes(cbValue);
    if (!value) return std::nullopt;
    CByteReader body(*value);

    switch (element.type) {
    case SdpType::UInt:
    case SdpType::Int:
    case SdpType::Bool:
        // Integers must use the fixed sizes; the length-prefixed forms are rejected.
        if (sizeIndex > 4) return std::nullopt;
        element.cbValue = BYTE(cbValue);
        // 128-bit integers keep their low 64 bits.
        for (size_t i = 0; i < cbValue; ++i) element.nValue = element.nValue << 8 | (*value)[i];
        break;
    case SdpType::Uuid:
        // A 2 or 4-byte UUID keeps its short value in nValue and is widened with SdpBaseUuid. A
        // 16-byte one is read big-endian into the GUID fields. Other sizes are rejected.
        if (cbValue == 2 || cbValue == 4) {
            DWORD n = 0;
            for (BYTE b : *value) n = n << 8 | b;
            element.nValue = n;
            element.uuid = SdpBaseUuid(n);
        } else if (cbValue == 16) {
            const auto& b = *value;
            element.uuid.Data1 = DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
            element.uuid.Data2 = WORD(b[4] << 8 | b[5]);
            element.uuid.Data3 = WORD(b[6] << 8 | b[7]);
            memcpy(element.uuid.Data4, b.data() + 8, 8);
        } else {
            return std::nullopt;
        }
        element.cbValue = BYTE(cbValue);
        break;
    case SdpType::Text:
    case SdpType::Url:
        // Text, URLs and sequences must use the length-prefixed forms.
        if (sizeIndex < 5) return std::nullopt;
        element.bytes.assign(value->begin(), value->end());
        break;
    case SdpType::Sequence:
    case SdpType::Alternative:
        if (sizeIndex < 5) return std::nullopt;
        // Children are parsed from the parent's value bytes only, so no child can run past the
        // parent's end.
        while (!body.AtEnd()) {
            auto child = ParseElement(body, nDepth + 1);
            if (!child) return std::nullopt;
            element.children.push_back(std::move(*child));
        }
        break;
    default: return std::nullopt;
    }
    return element;
}

// Always writes a length prefix, in the smallest of the 1, 2 or 4-byte forms. For example, 300
// bytes give index 6 followed by 0x01 0x2C.
void Header(std::vector<BYTE>& out, SdpType type, size_t cbValue)
{
    const BYTE t = BYTE(BYTE(type) << 3);
    if (cbValue <= 0xFF) {
        out.push_back(t | 5);
        out.push_back(BYTE(cbValue));
    } else if (cbValue <= 0xFFFF) {
        out.push_back(t | 6);
        out.push_back(BYTE(cbValue >> 8));
        out.push_back(BYTE(cbValue));
    } else {
        out.push_back(t | 7);
        for (int nShift = 24; nShift >= 0; nShift -= 8) out.push_back(BYTE(cbValue >> nShift));
    }
}
}

// Parses one element from the front of data. Trailing bytes are not an error here, and *pcbUsed is
// set only on success.
std::optional<SdpElement> SdpParseElement(std::span<const BYTE> data, size_t* pcbUsed)
{
    CByteReader in(data);
    auto element = ParseElement(in, 0);
    if (element && pcbUsed) *pcbUsed = in.Position();
    return element;
}

// The whole input must be one sequence of records, each a sequence of id/value pairs with 2-byte
// UInt ids. An odd count or a wrong id rejects everything; the values are moved out of the parsed
// tree.
std::optional<std::vector<SdpRecord>> SdpParseResponse(std::span<const BYTE> data)
{
    size_t cbUsed = 0;
    auto top = SdpParseElement(data, &cbUsed);
    if (!top || top->type != SdpType::Sequence || cbUsed != data.size()) return std::nullopt;
    std::vector<SdpRecord> records;
    for (auto& child : top->children) {
        if (child.type != SdpType::Sequence || child.children.size() % 2) return std::nullopt;
        SdpRecord record;
        for (size_t i = 0; i < child.children.size(); i += 2) {
            const SdpElement& id = child.children[i];
            if (id.type != SdpType::UInt || id.cbValue != 2) return std::nullopt;
            record.push_back({WORD(id.nValue), std::move(child.children[i + 1])});
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Linear search that returns the first match, or nullptr when the id is absent.
const SdpElement* SdpFindAttribute(const SdpRecord& record, WORD nId)
{
    for (const auto& attribute : record)
        if (attribute.nId == nId) return &attribute.value;
    return nullptr;
}

// Puts the short value in Data1 under fixed Data2, Data3 and Data4, the inverse of the widening in
// ParseElement.
GUID SdpBaseUuid(DWORD nValue)
{
    GUID uuid{};
    uuid.Data1 = nValue;
    uuid.Data2 = 0x0000;
    uuid.Data3 = 0x1000;
    memcpy(uuid.Data4, BASE_UUID_TAIL, 8);
    return uuid;
}

// Compares field by field, so any padding inside GUID plays no part.
bool SdpSameUuid(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && memcmp(a.Data4, b.Data4, 8) == 0;
}

// Fixed headers, type << 3 | size index: 0x08/0x09/0x0A are UInt of 1/2/4 bytes and 0x19/0x1A/0x1C
// are UUID of 2/4/16 bytes. All values are big-endian.
void CSdpWriter::UInt8(BYTE n) { m_bytes.insert(m_bytes.end(), {0x08, n}); }
void CSdpWriter::UInt16(WORD n) { m_bytes.insert(m_bytes.end(), {0x09, BYTE(n >> 8), BYTE(n)}); }
void CSdpWriter::UInt32(DWORD n)
{
    m_bytes.insert(m_bytes.end(), {0x0A, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)});
}
void CSdpWriter::Uuid16(WORD n) { m_bytes.insert(m_bytes.end(), {0x19, BYTE(n >> 8), BYTE(n)}); }
void CSdpWriter::Uuid32(DWORD n)
{
    m_bytes.insert(m_bytes.end(), {0x1A, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)});
}
// Data1..Data3 are written big-endian and Data4 as it is, the layout ParseElement reads back.
void CSdpWriter::Uuid128(const GUID& uuid)
{
    m_bytes.insert(m_bytes.end(), {0x1C, BYTE(uuid.Data1 >> 24), BYTE(uuid.Data1 >> 16), BYTE(uuid.Data1 >> 8),
                                   BYTE(uuid.Data1), BYTE(uuid.Data2 >> 8), BYTE(uuid.Data2), BYTE(uuid.Data3 >> 8),
                                   BYTE(uuid.Data3)});
    m_bytes.insert(m_bytes.end(), uuid.Data4, uuid.Data4 + 8);
}
void CSdpWriter::Text(std::string_view text)
{
    Header(m_bytes, SdpType::Text, text.size());
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}
// Wraps a copy of inner's bytes in a sequence header; inner is unchanged.
void CSdpWriter::Sequence(const CSdpWriter& inner)
{
    Header(m_bytes, SdpType::Sequence, inner.m_bytes.size());
    m_bytes.insert(m_bytes.end(), inner.m_bytes.begin(), inner.m_bytes.end());
}
