/*
 * Drives the emulated Bluetooth stack through its Winsock-style namespace calls against devices
 * the fixture adds. It covers inquiry through BthNsLookupServiceBegin/Next/End and SDP service
 * searches whose answers SdpParseResponse checks. It also covers PIN storage, local record
 * publishing through BthNsSetService, the btctl tool writing devices that the library then finds,
 * and the adapter address read from a file under the terminal root. Lookups are opened with Begin,
 * read with Next and closed with End.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "BthTestSupport.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

using namespace BthStack;

namespace {
class StackTest : public TerminalTest
{
protected:
    // Two devices are added, the phone from PhoneDevice and one with only an address, so inquiry
    // can show how a device without a name is reported.
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        ASSERT_TRUE(BthAddDevice(PhoneDevice()));
        BthDevice nameless;
        nameless.address = 0x0000C0FFEE01ull;
        ASSERT_TRUE(BthAddDevice(nameless));
    }

    // A service search for one UUID; the parsed records, or nullopt when the lookup failed.
    std::optional<std::vector<SdpRecord>> Search(BT_ADDR address, WORD nUuid, WORD nMin, WORD nMax)
    {
        // The restriction asks for one 16-bit UUID and one attribute range from nMin to nMax. The
        // remote address travels in a CSADDR_INFO and the restriction in the query's blob.
        BTHNS_RESTRICTIONBLOB restriction{};
        restriction.type = SDP_SERVICE_SEARCH_ATTRIBUTE_REQUEST;
        restriction.uuids[0].uuidType = SDP_ST_UUID16;
        restriction.uuids[0].u.uuid16 = nUuid;
        restriction.numRange = 1;
        restriction.pRange[0] = {nMin, nMax};
        BLOB blob{sizeof restriction, reinterpret_cast<BYTE*>(&restriction)};
        SOCKADDR_BTH remote{};
        remote.addressFamily = AF_BTH;
        remote.btAddr = address;
        CSADDR_INFO csAddr{};
        csAddr.RemoteAddr.lpSockaddr = &remote;
        WSAQUERYSET query{};
        query.dwSize = sizeof query;
        query.dwNameSpace = NS_BTH;
        query.lpcsaBuffer = &csAddr;
        query.dwNumberOfCsAddrs = 1;
        query.lpBlob = &blob;
        HANDLE hLookup = nullptr;
        if (BthNsLookupServiceBegin(&query, 0, &hLookup) != 0) return std::nullopt;
        // Aligned to 8 because Next fills it as a WSAQUERYSET, whose pointer fields need that
        // alignment.
        alignas(8) BYTE buffer[5000];
        DWORD cbBuffer = sizeof buffer;
        const int nResult = BthNsLookupServiceNext(hLookup, 0, &cbBuffer, reinterpret_cast<WSAQUERYSET*>(buffer));
        // End runs before the result is checked, so the lookup handle is closed even when Next
        // failed.
        EXPECT_EQ(BthNsLookupServiceEnd(hLookup), 0);
        if (nResult != 0) return std::nullopt;
        const BLOB* pBlob = reinterpret_cast<WSAQUERYSET*>(buffer)->lpBlob;
        // An empty optional here means the bytes were not a valid response, which is different
        // from a valid answer with no records.
        return SdpParseResponse(std::span<const BYTE>(pBlob->pBlobData, pBlob->cbSize));
    }
};
}

TEST_F(StackTest, InquiryReportsEveryDeviceInRangeWithNameAndAddress)
{
    WSAQUERYSET query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    HANDLE hLookup = nullptr;
    // LUP_CONTAINERS with no blob enumerates the devices in range instead of searching services.
    ASSERT_EQ(BthNsLookupServiceBegin(&query, LUP_CONTAINERS, &hLookup), 0);
    alignas(8) BYTE buffer[5000];
    auto* pResult = reinterpret_cast<WSAQUERYSET*>(buffer);
    std::vector<std::pair<BT_ADDR, std::wstring>> found;
    for (;;) {
        // Reset on each pass because Next writes back into the size, as the small-buffer case
        // below shows.
        DWORD cbBuffer = sizeof buffer;
        // A nonzero result ends the enumeration and is the only way out of the loop.
        if (BthNsLookupServiceNext(hLookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &cbBuffer, pResult) != 0) break;
        ASSERT_NE(pResult->lpcsaBuffer, nullptr);
        // A device without a name may come back with a null instance name, which is recorded as an
        // empty string.
        found.emplace_back(pResult->lpcsaBuffer->RemoteAddr.lpSockaddr->btAddr,
                           pResult->lpszServiceInstanceName ? pResult->lpszServiceInstanceName : L"");
    }
    EXPECT_EQ(BthNsLookupServiceEnd(hLookup), 0);
    // Both devices appear in the order SetUp added them, and the nameless one has an empty name.
    EXPECT_EQ(found, (std::vector<std::pair<BT_ADDR, std::wstring>>{{PHONE, L"Phone"}, {0x0000C0FFEE01ull, L""}}));

    // A buffer too small is refused with the size it needs, and the device is not skipped.
    ASSERT_EQ(BthNsLookupServiceBegin(&query, LUP_CONTAINERS, &hLookup), 0);
    // Sixteen bytes cannot hold the result, so Next fails with WSAEFAULT and raises cbSmall to the
    // size it needs.
    DWORD cbSmall = 16;
    EXPECT_EQ(BthNsLookupServiceNext(hLookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &cbSmall, pResult), WSAEFAULT);
    EXPECT_GT(cbSmall, 16u);
    DWORD cbBuffer = sizeof buffer;
    // The retry returns the phone, which is the first device, so the failed call did not move past
    // it.
    ASSERT_EQ(BthNsLookupServiceNext(hLookup, LUP_RETURN_ADDR, &cbBuffer, pResult), 0);
    EXPECT_EQ(pResult->lpcsaBuffer->RemoteAddr.lpSockaddr->btAddr, PHONE);
    EXPECT_EQ(BthNsLookupServiceEnd(hLookup), 0);
}

TEST_F(StackTest, ServiceSearchAnswersTheMatchingRecordsOfTheDevice)
{
    auto records = Search(PHONE, 0x1105, 0x0004, 0x0004);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    // The range 0x0004 to 0x0004 cuts each matching record down to that single attribute.
    ASSERT_EQ((*records)[0].size(), 1u);  // only the attribute of the range
    const SdpElement* pProtocols = SdpFindAttribute((*records)[0], 0x0004);
    ASSERT_NE(pProtocols, nullptr);
    // This is the second value of the second protocol entry, which is 9 in this device's record.
    EXPECT_EQ(pProtocols->children.at(1).children.at(1).nValue, 9u);

    records = Search(PHONE, 0x1108, 0x0001, 0x0004);  // no headset: an empty answer, not a failure
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    records = Search(PHONE, 0x0100, 0x0000, 0xFFFF);  // every record runs over L2CAP
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 3u);
    EXPECT_FALSE(Search(0x00112233AAAAull, 0x1101, 4, 4));  // out of range: the lookup fails
}

TEST_F(StackTest, PinStoreAndPublishedRecordsLastInTheRoot)
{
    BT_ADDR address = PHONE;
    unsigned char pin[] = "7096";
    ASSERT_EQ(BthSetPIN(&address, 4, pin), 0);
    EXPECT_EQ(BthStoredPin(PHONE), "7096");
    // A PIN length of 17 is refused, while a length of 4 was accepted above.
    EXPECT_NE(BthSetPIN(&address, 17, pin), 0);
    ASSERT_EQ(BthRevokePIN(&address), 0);
    EXPECT_FALSE(BthStoredPin(PHONE));

    CSdpWriter classes, record;
    classes.Uuid16(0x1101);
    record.UInt16(0x0001);
    record.Sequence(classes);
    CSdpWriter sequence;
    sequence.Sequence(record);
    const auto& bytes = sequence.Bytes();
    // BTHNS_SETBLOB carries the record bytes inline from pRecord onward, so the blob is the header
    // up to that field followed by the record.
    std::vector<BYTE> blob(offsetof(BTHNS_SETBLOB, pRecord) + bytes.size());
    ULONG nVersion = 1, nHandle = 0;
    BTHNS_SETBLOB header{};
    // Version and handle are passed by pointer, and registration writes the new record's handle
    // into nHandle.
    header.pSdpVersion = &nVersion;
    header.pRecordHandle = &nHandle;
    header.ulRecordLength = ULONG(bytes.size());
    // Only the header fields before pRecord are copied, and the record bytes follow them.
    memcpy(blob.data(), &header, offsetof(BTHNS_SETBLOB, pRecord));
    memcpy(blob.data() + offsetof(BTHNS_SETBLOB, pRecord), bytes.data(), bytes.size());
    BLOB wrapper{ULONG(blob.size()), blob.data()};
    WSAQUERYSET query{};
    query.dwSize = sizeof query;
    query.dwNameSpace = NS_BTH;
    query.lpBlob = &wrapper;
    ASSERT_EQ(BthNsSetService(&query, RNRSERVICE_REGISTER, 0), 0);
    ASSERT_NE(nHandle, 0u);
    auto records = BthLocalRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, nHandle);
    // BthLocalRecords pairs each published handle with the exact record bytes.
    EXPECT_EQ(records[0].second, bytes);
    ASSERT_EQ(BthNsSetService(&query, RNRSERVICE_DELETE, 0), 0);
    EXPECT_TRUE(BthLocalRecords().empty());
    EXPECT_NE(BthNsSetService(&query, RNRSERVICE_DELETE, 0), 0);  // already gone

    // A record that is not one whole sequence is refused.
    blob.back() ^= 0xFF;
    // The last record byte is flipped and a stray byte is appended, so the data no longer forms
    // one whole sequence.
    blob.push_back(0x09);
    header.ulRecordLength = ULONG(bytes.size() + 1);
    // The header is copied in again so that its stated length covers the appended byte.
    memcpy(blob.data(), &header, offsetof(BTHNS_SETBLOB, pRecord));
    // push_back may have moved the vector's storage, so the BLOB is rebuilt with the current
    // pointer and size.
    wrapper = {ULONG(blob.size()), blob.data()};
    EXPECT_NE(BthNsSetService(&query, RNRSERVICE_REGISTER, 0), 0);
}

TEST_F(StackTest, SceneryFileRoundTripsThroughBtctl)
{
    const std::string btctl = std::string(TVR_BIN_DIR) + "/btctl";
    // TERMINAL_ROOT points btctl at this test's root, so the devices it writes are the ones
    // BthFindDevice reads here.
    const std::string env = "TERMINAL_ROOT='" + Root().string() + "' ";
    // Adds a device with a name, a PIN and two services: a 16-bit UUID on channel 3 and a 128-bit
    // UUID on channel 4.
    ASSERT_EQ(system((env + btctl + " add 00:0B:0C:0D:0E:0F name='Printer Two' pin=0000 service=1101:3"
                                    " service=0350278f-3dca-4e62-831d-a41165ff906c:4 > /dev/null")
                         .c_str()),
              0);
    auto device = BthFindDevice(0x000B0C0D0E0Full);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name, L"Printer Two");
    EXPECT_EQ(device->pin, "0000");
    ASSERT_EQ(device->services.size(), 2u);
    EXPECT_EQ(device->services[1].channel, 4);
    // The 128-bit UUID reads back in the same lowercase text form it was given.
    EXPECT_EQ(BthUuidText(device->services[1].uuid), "0350278f-3dca-4e62-831d-a41165ff906c");
    // An address btctl cannot parse makes it exit with a nonzero status.
    EXPECT_NE(system((env + btctl + " add nonsense 2> /dev/null").c_str()), 0);
    // remove accepts the address without colons and takes only that device, so the phone from
    // SetUp stays.
    ASSERT_EQ(system((env + btctl + " remove 000b0c0d0e0f").c_str()), 0);
    EXPECT_FALSE(BthFindDevice(0x000B0C0D0E0Full));
    EXPECT_TRUE(BthFindDevice(PHONE));
}

TEST_F(StackTest, TheAdapterTakesItsAddressFromTheChipsPersistentStore)
{
    BT_ADDR address = 0;
    ASSERT_EQ(BthReadLocalAddr(&address), 0);
    // With no store file the default address is reported.
    EXPECT_EQ(address, 0x00A0C6000001ull) << "no store: the default";
    std::filesystem::create_directories(Root() / "Windows");
    // Key &0001 with four words supplies the address asserted next.
    std::ofstream(Root() / "Windows" / "PSConfig.psr", std::ios::binary) << "&0001 = 0040 0102 5b2c 00a0\r\n";
    ASSERT_EQ(BthReadLocalAddr(&address), 0);
    EXPECT_EQ(address, 0x00A02C400102ull);
    // Rewriting truncates the file to a record missing its last words, and the address falls back
    // to the default.
    std::ofstream(Root() / "Windows" / "PSConfig.psr", std::ios::binary) << "&0001 = 0040 01";
    ASSERT_EQ(BthReadLocalAddr(&address), 0);
    EXPECT_EQ(address, 0x00A0C6000001ull) << "a record cut short is no address";
}
