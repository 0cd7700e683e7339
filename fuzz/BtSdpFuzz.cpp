// SDP service records as a remote device answers a service search: the
// element parser, the response parser over it, and the writer rebuilding
// what was read. Whatever parses must write back to bytes that parse again
// to the same records.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "bluetooth/Bluetooth.h"

namespace {
// Writes an element the writer has a form for; false for the others.
bool Rewrite(const SdpElement& element, CSdpWriter& out)
{
    switch (element.type) {
    case SdpType::UInt:
        if (element.cbValue == 1) out.UInt8(BYTE(element.nValue));
        else if (element.cbValue == 2) out.UInt16(WORD(element.nValue));
        else if (element.cbValue == 4) out.UInt32(DWORD(element.nValue));
        else return false;
        return true;
    case SdpType::Uuid:
        if (element.cbValue == 2) out.Uuid16(WORD(element.nValue));
        else if (element.cbValue == 4) out.Uuid32(DWORD(element.nValue));
        else out.Uuid128(element.uuid);
        return true;
    case SdpType::Text:
        out.Text(std::string_view(reinterpret_cast<const char*>(element.bytes.data()), element.bytes.size()));
        return true;
    case SdpType::Sequence: {
        CSdpWriter inner;
        for (const SdpElement& child : element.children)
            if (!Rewrite(child, inner)) return false;
        out.Sequence(inner);
        return true;
    }
    default: return false;
    }
}

bool SameElement(const SdpElement& a, const SdpElement& b)
{
    if (a.type != b.type || a.cbValue != b.cbValue || a.nValue != b.nValue || a.bytes != b.bytes ||
        !SdpSameUuid(a.uuid, b.uuid) || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!SameElement(a.children[i], b.children[i])) return false;
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::span<const BYTE> data(pData, cbData);

    size_t cbUsed = 0;
    if (auto element = SdpParseElement(data, &cbUsed)) {
        if (cbUsed == 0 || cbUsed > cbData) std::abort();
        CSdpWriter out;
        if (Rewrite(*element, out)) {
            size_t cbAgain = 0;
            auto again = SdpParseElement(out.Bytes(), &cbAgain);
            if (!again || cbAgain != out.Bytes().size() || !SameElement(*element, *again)) std::abort();
        }
    }

    if (auto records = SdpParseResponse(data)) {
        for (const SdpRecord& record : *records) {
            for (const SdpAttribute& attribute : record)
                if (SdpFindAttribute(record, attribute.nId) == nullptr) std::abort();
            (void)SdpFindAttribute(record, 0x0004);  // the protocol list a client looks for
        }
    }
    return 0;
}
