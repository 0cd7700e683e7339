// The Bluetooth monitor's reading of event records: a failed pairing
// revokes the stored PIN of the device.
#include <gtest/gtest.h>

#include <vector>

#include "BtEvents.h"

namespace {
// This collects every address handed to revocation, in call order. SetUp clears it before each
// test.
std::vector<BT_ADDR> s_revoked;
int RevokePin(BT_ADDR* pAddress)
{
    s_revoked.push_back(*pAddress);
    return 1;
}

constexpr BT_ADDR DEVICE = 0x0000'1122'3344'5566ull;
constexpr BT_ADDR OTHER = 0x0000'A0B0'C0D0'E0F0ull;

// The record is built with the id as little-endian bytes 0 to 3, the reason in byte 14, the
// address as little-endian bytes 16 to 23 and the role OR-ed into byte 24. Every other byte is
// zero.
std::vector<BYTE> Record(DWORD dwId, BT_ADDR address = 0, BYTE reason = 0, BYTE role = 0)
{
    std::vector<BYTE> record(BT_EVENT_RECORD_SIZE, 0);
    for (int i = 0; i < 4; ++i) record[size_t(i)] = BYTE(dwId >> (8 * i));
    for (int i = 0; i < 8; ++i) record[size_t(16 + i)] = BYTE(address >> (8 * i));
    record[14] = reason;
    record[24] |= role;  // the role byte follows the address
    return record;
}

class BtEventsTest : public ::testing::Test
{
protected:
    void SetUp() override { s_revoked.clear(); }
    // Every record fed this way must parse. Only the short-record check calls ParseBtEvent
    // directly to see a false result.
    void Feed(const std::vector<BYTE>& record) { ASSERT_TRUE(ParseBtEvent(m_state, record, RevokePin)); }
    BtEventState m_state;
};
}

TEST_F(BtEventsTest, DisconnectionBeforeAnyKeyRevokesTheDevicesPin)
{
    // Reasons 5 and 24 both revoke. Reason 19 in the next test does not.
    for (BYTE reason : {5, 24}) {
        s_revoked.clear();
        // The state is reset each round, so the address from the first round cannot stand in for
        // the second.
        m_state = {};
        Feed(Record(BTE_CONNECTION, DEVICE));
        Feed(Record(BTE_DISCONNECTION, 0, reason));
        ASSERT_EQ(s_revoked.size(), 1u) << int(reason);
        EXPECT_EQ(s_revoked[0], DEVICE);
        EXPECT_EQ(m_state.lastAddress, DEVICE) << "kept after a revocation";
    }
}

TEST_F(BtEventsTest, DisconnectionAfterAKeyOrForAnotherReasonForgetsTheDevice)
{
    Feed(Record(BTE_CONNECTION, DEVICE));
    // A key notification between connection and disconnection means the pairing got its key, so
    // the disconnection does not revoke.
    Feed(Record(BTE_KEY_NOTIFY));
    Feed(Record(BTE_DISCONNECTION, 0, 5));
    EXPECT_TRUE(s_revoked.empty());
    EXPECT_EQ(m_state.lastAddress, 0u);
    EXPECT_FALSE(m_state.bKeyNotified);

    Feed(Record(BTE_CONNECTION, DEVICE));
    Feed(Record(BTE_DISCONNECTION, 0, 19));
    EXPECT_TRUE(s_revoked.empty());
    EXPECT_EQ(m_state.lastAddress, 0u);

    // After the device is forgotten, lastAddress is 0, and this disconnection has no device to
    // revoke.
    Feed(Record(BTE_DISCONNECTION, 0, 5));  // nothing remembered
    EXPECT_TRUE(s_revoked.empty());
}

TEST_F(BtEventsTest, RoleSwitchRemembersItsDeviceAndAuthFailureRevokesItsOwn)
{
    // A role switch records its own address, while the authentication failure revokes the address
    // in its own record and leaves lastAddress alone.
    Feed(Record(BTE_ROLE_SWITCH, OTHER, 0, 1));
    EXPECT_EQ(m_state.lastAddress, OTHER);
    Feed(Record(BTE_CONNECTION_AUTH_FAILURE, DEVICE));
    ASSERT_EQ(s_revoked.size(), 1u);
    EXPECT_EQ(s_revoked[0], DEVICE);
    EXPECT_EQ(m_state.lastAddress, OTHER);
}

TEST_F(BtEventsTest, ShortRecordsAndUnknownIdsChangeNothing)
{
    Feed(Record(BTE_CONNECTION, DEVICE));
    std::vector<BYTE> shortRecord = Record(BTE_DISCONNECTION, 0, 5);
    // A record one byte short is refused with false and leaves the state untouched.
    shortRecord.resize(BT_EVENT_RECORD_SIZE - 1);
    EXPECT_FALSE(ParseBtEvent(m_state, shortRecord, RevokePin));
    // Neither the unknown id 999 nor a stack-down record replaces the remembered DEVICE.
    Feed(Record(999, OTHER));
    Feed(Record(BTE_STACK_DOWN, OTHER));
    EXPECT_TRUE(s_revoked.empty());
    EXPECT_EQ(m_state.lastAddress, DEVICE);
}
