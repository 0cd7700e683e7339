// BER-TLV reading and header writing.
#include <gtest/gtest.h>

#include "OpenSslOracle.h"
#include "Tlv.h"

// Result 1 means one element was read, and in every accepted case its element span covers the
// whole input. A first tag byte with its low five bits all set takes one more tag byte, and a
// second tag byte with its high bit set is refused. Length 80 reads as zero and 81 to 84 give that
// many length bytes; longer forms are TLV_ERR_LENGTH, and anything running past the input is
// TLV_ERR_BER.
TEST(ChipReadTlv, ReadsTagsAndLengthsAndRefusesWhatDoesNotFit)
{
    const struct {
        const char* pszBytes;
        int nResult;
        DWORD dwTag;
        size_t cbValue;
    } cases[] = {
        {"61 02 AABB", 1, 0x61, 2},
        {"5F1F 03 414243", 1, 0x5F1F, 3},
        {"7F61 81 01 00", 1, 0x7F61, 1},
        {"75 82 0001 00", 1, 0x75, 1},
        {"75 84 00000001 00", 1, 0x75, 1},  // four length bytes are accepted
        {"75 80 ", 1, 0x75, 0},             // no length bytes: length 0
        {"75 85 0000000001 00", TLV_ERR_LENGTH, 0, 0},
        {"75 FF", TLV_ERR_LENGTH, 0, 0},
        {"75 84 000000", TLV_ERR_BER, 0, 0},  // length bytes beyond the end
        {"75 03 0102", TLV_ERR_BER, 0, 0},     // value beyond the end
        {"75 84 FFFFFFFF 00", TLV_ERR_BER, 0, 0},
        {"5F", TLV_ERR_BER, 0, 0},             // second tag byte missing
        {"5F 9F 01 01 00", TLV_ERR_BER, 0, 0}, // three-byte tag
        {"61", TLV_ERR_BER, 0, 0},             // no length
        {"", TLV_ERR_BER, 0, 0},
    };
    for (const auto& c : cases) {
        const Bytes bytes = FromHex(c.pszBytes);
        TlvView view;
        ASSERT_EQ(TlvRead(bytes, view), c.nResult) << c.pszBytes;
        if (c.nResult != 1) continue;
        EXPECT_EQ(view.dwTag, c.dwTag) << c.pszBytes;
        EXPECT_EQ(view.value.size(), c.cbValue) << c.pszBytes;
        EXPECT_EQ(view.element.size(), bytes.size()) << c.pszBytes;
    }
}

// The parent's length 07 stops before the stray FF, so the walk ends at the parent's end instead
// of reading FF as a third child.
TEST(ChipReadTlv, ChildrenEndAtTheirParent)
{
    const Bytes bytes = FromHex("60 07 01 01 AA 02 02 BBCC  FF");  // a stray byte after the parent
    TlvView parent, first, second, third;
    ASSERT_EQ(TlvRead(bytes, parent), 1);
    ASSERT_EQ(TlvFirstChild(parent, first), 1);
    EXPECT_EQ(first.dwTag, 0x01u);
    ASSERT_EQ(TlvNextSibling(first, second), 1);
    EXPECT_EQ(second.dwTag, 0x02u);
    EXPECT_EQ(TlvNextSibling(second, third), TLV_ERR_BER);  // the last child: the walk ends

    // The parent's length 04 holds only 01 05 AA BB, and the child's length 05 exceeds it.
    const Bytes overlong = FromHex("60 04 01 05 AA BB");  // child claims more than its parent holds
    ASSERT_EQ(TlvRead(overlong, parent), 1);
    EXPECT_EQ(TlvFirstChild(parent, first), TLV_ERR_BER);
}

// TlvWriteHeader returns how many header bytes it wrote. 0x7F is the largest length that fits in
// one byte, and each further length byte is added only when the value needs it; the two-byte tag
// 0x5F1F is refused.
TEST(ChipReadTlv, WritesHeadersInTheShortestForm)
{
    const struct {
        size_t cbLength;
        const char* pszHeader;
    } cases[] = {
        {0x00, "87 00"},     {0x7F, "87 7F"},           {0x80, "87 81 80"},           {0xFF, "87 81 FF"},
        {0x100, "87 82 0100"}, {0xFFFF, "87 82 FFFF"},  {0x10000, "87 83 010000"},   {0x1000000, "87 84 01000000"},
    };
    for (const auto& c : cases) {
        CByteWriter out;
        const Bytes expected = FromHex(c.pszHeader);
        EXPECT_EQ(TlvWriteHeader(out, 0x87, c.cbLength), int(expected.size())) << c.cbLength;
        EXPECT_EQ(out.Bytes(), expected) << c.cbLength;
    }
    CByteWriter out;
    EXPECT_EQ(TlvWriteHeader(out, 0x5F1F, 1), TLV_ERR_BER);
}
