// Parsing the data groups the reader needs.
#include "DataGroups.h"

#include "Tlv.h"

namespace {

struct DataGroupTag {
    BYTE nTag;
    int nBit;
};

// Maps each file tag to its bit in the data-group mask. Bit n stands for data group n+1, as
// DG_MASK_DG1 and DG_MASK_DG2 show.
constexpr DataGroupTag DATA_GROUP_TAGS[] = {
    {0x61, 0},  {0x75, 1},  {0x63, 2},  {0x76, 3},  {0x65, 4},  {0x66, 5},  {0x67, 6},  {0x68, 7},
    {0x69, 8},  {0x6A, 9},  {0x6B, 10}, {0x6C, 11}, {0x6D, 12}, {0x6E, 13}, {0x6F, 14}, {0x70, 15}};

// Reads the file's outer element and checks its tag.
int ReadOuter(std::span<const BYTE> file, DWORD dwTag, TlvView& outer)
{
    if (int n = TlvRead(file, outer); n < 0) return n;
    // A well-formed element with any other tag also counts as a BER error.
    return outer.dwTag == dwTag ? 0 : TLV_ERR_BER;
}

}  // namespace

std::optional<int> DataGroupBitOfTag(BYTE nTag)
{
    for (const auto& entry : DATA_GROUP_TAGS)
        if (entry.nTag == nTag) return entry.nBit;
    return std::nullopt;
}

int ParseEfCom(std::span<const BYTE> file, WORD& wMask)
{
    // The mask is cleared first, so a failure at the outer element returns an empty mask.
    wMask = 0;
    TlvView outer;
    if (int n = ReadOuter(file, 0x60, outer); n < 0) return n;
    for (std::span<const BYTE> rest = outer.value; !rest.empty();) {
        TlvView child;
        if (int n = TlvRead(rest, child); n < 0) return n;
        if (child.dwTag == 0x5C) {
            // Each tag-list element replaces the mask, so when several appear only the last one
            // counts. Tags without a data-group bit are skipped.
            wMask = 0;
            for (BYTE nTag : child.value)
                if (auto nBit = DataGroupBitOfTag(nTag)) wMask = WORD(wMask | (1u << *nBit));
        }
        rest = child.after;
    }
    return 0;
}

int CheckDg1(std::span<const BYTE> file)
{
    TlvView outer;
    if (int n = ReadOuter(file, 0x61, outer); n < 0) return n;
    for (std::span<const BYTE> rest = outer.value; !rest.empty();) {
        TlvView child;
        // Only whether each child parses is checked; the children's contents are not looked at.
        if (int n = TlvRead(rest, child); n < 0) return n;
        rest = child.after;
    }
    return 0;
}

int FindBiometricBlock(std::span<const BYTE> file, int nDataGroup, std::span<const BYTE>& block)
{
    static constexpr BYTE OUTER_TAGS[] = {0x75, 0x63, 0x76};  // DG2, DG3, DG4
    // This is checked before indexing OUTER_TAGS, which has entries only for data groups 2 to 4.
    if (nDataGroup < 2 || nDataGroup > 4) return TLV_ERR_BER;
    TlvView outer, group, count, templ, header, data;
    if (int n = ReadOuter(file, OUTER_TAGS[nDataGroup - 2], outer); n < 0) return n;
    // The path is fixed: the group template, its count element, the information template after it,
    // that template's header and the data block right after the header. Any other tag or order
    // fails.
    if (TlvFirstChild(outer, group) < 0 || group.dwTag != 0x7F61) return TLV_ERR_BER;
    if (TlvFirstChild(group, count) < 0 || count.dwTag != 0x02) return TLV_ERR_BER;
    if (TlvNextSibling(count, templ) < 0 || templ.dwTag != 0x7F60) return TLV_ERR_BER;
    if (TlvFirstChild(templ, header) < 0 || header.dwTag != 0xA1) return TLV_ERR_BER;
    if (TlvNextSibling(header, data) < 0 || (data.dwTag != 0x5F2E && data.dwTag != 0x7F2E)) return TLV_ERR_BER;
    block = data.value;
    return 0;
}
