/*
 * Checks the SDP data element code from both ends. Nested CSdpWriter objects build a response,
 * with each Sequence call wrapping another writer's bytes as one element. SdpParseResponse turns
 * the bytes back into records, whose attributes SdpFindAttribute looks up by ID. The second test
 * feeds hand-made byte strings and expects each malformed one to give an empty result, while an
 * empty top-level sequence still parses.
 */
#include <gtest/gtest.h>

#include "bluetooth/Bluetooth.h"

TEST(SdpTest, WrittenRecordsParseBackWithTheirValues)
{
    // Nesting runs response, top, record, then the classes and protocols lists, which gives one
    // record with three attributes.
    CSdpWriter classes, l2cap, rfcomm, protocols, record, top, response;
    classes.Uuid16(0x1101);
    classes.Uuid32(0x66500000);
    classes.Uuid128(SdpBaseUuid(0x1101));
    l2cap.Uuid16(0x0100);
    rfcomm.Uuid16(0x0003);
    rfcomm.UInt8(7);
    protocols.Sequence(l2cap);
    protocols.Sequence(rfcomm);
    record.UInt16(0x0001);
    record.Sequence(classes);
    record.UInt16(0x0004);
    record.Sequence(protocols);
    record.UInt16(0x0100);
    record.Text("SSA");
    top.Sequence(record);
    response.Sequence(top);

    auto records = SdpParseResponse(response.Bytes());
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    const SdpElement* pClasses = SdpFindAttribute((*records)[0], 0x0001);
    ASSERT_NE(pClasses, nullptr);
    ASSERT_EQ(pClasses->children.size(), 3u);
    // The 16-bit UUID keeps its width of 2 in cbValue, yet it compares equal to the 128-bit form
    // built from the same short value.
    EXPECT_EQ(pClasses->children[0].cbValue, 2);
    EXPECT_TRUE(SdpSameUuid(pClasses->children[0].uuid, SdpBaseUuid(0x1101)));
    // The 32-bit UUID is checked by the raw value the parser keeps in nValue.
    EXPECT_EQ(pClasses->children[1].nValue, 0x66500000u);
    EXPECT_TRUE(SdpSameUuid(pClasses->children[2].uuid, SdpBaseUuid(0x1101)));
    const SdpElement* pProtocols = SdpFindAttribute((*records)[0], 0x0004);
    ASSERT_NE(pProtocols, nullptr);
    // The second protocol entry is the rfcomm list, and its second child is the UInt8 written as
    // 7.
    EXPECT_EQ(pProtocols->children[1].children[1].nValue, 7u);
    EXPECT_EQ(std::string(SdpFindAttribute((*records)[0], 0x0100)->bytes.begin(),
                          SdpFindAttribute((*records)[0], 0x0100)->bytes.end()),
              "SSA");
    // An attribute ID that was never written gives nullptr rather than failing the parse.
    EXPECT_EQ(SdpFindAttribute((*records)[0], 0x0002), nullptr);
}

TEST(SdpTest, MalformedResponsesAreRefused)
{
    std::vector<BYTE> deep;  // well-formed, but nested beyond any record
    // Each pass prepends a header whose length byte is the size so far. Pass one gives 35 00 and
    // pass two gives 35 02 35 00. After 40 passes the data is 80 bytes and the outermost length is
    // 78, which still fits one byte.
    for (int i = 0; i < 40; ++i) {
        const BYTE cb = BYTE(deep.size());
        deep.insert(deep.begin(), {0x35, cb});
    }
    const std::vector<std::vector<BYTE>> cases = {
        {},                                // nothing
        {0x35, 0x05, 0x35, 0x03, 0x09},    // length runs past the data
        {0x35, 0x02, 0x35, 0x00, 0x00},    // bytes after the response
        {0x09, 0x00, 0x01},                // not a sequence
        {0x35, 0x03, 0x35, 0x01, 0x08},    // a truncated integer inside
        {0x35, 0x05, 0x35, 0x03, 0x09, 0x00, 0x01},  // an attribute without a value
        {0x35, 0x04, 0x35, 0x02, 0x18, 0x00},        // a one-byte UUID
        {0x35, 0x02, 0x35, 0x00, 0x4F},    // a reserved type
        deep,                              // nested beyond any record
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(SdpParseResponse(cases[i])) << "case " << i;
    // An empty top-level sequence is a valid answer with zero records, unlike the empty input
    // above.
    EXPECT_TRUE(SdpParseResponse(std::vector<BYTE>{0x35, 0x00}));  // no records at all
}
