// Binding the stack and scanning the devices in range.
#include "BtScenery.h"
#include "core/testing/TerminalFixture.h"
#include "devices/Terminal.h"

namespace {
// Each test starts with the radio powered, the three devices in range and a fresh library that has
// not bound the stack; TearDown releases the binding whether or not the test made it.
class BluetoothTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        PutDevicesInRange();
        m_devctl = std::make_unique<CDevCtlLibrary>();
    }
    void TearDown() override
    {
        m_devctl->Call<int>("BT_ExitService");
        // A scan's thread goes on for a moment after its last event, in the
        // library about to be unloaded.
        EXPECT_TRUE(WaitUntil([] { return RunningScans() == 0; }));
        m_devctl.reset();
        TerminalTest::TearDown();
    }
    std::unique_ptr<CDevCtlLibrary> m_devctl;
};
}

TEST_F(BluetoothTest, BindingIsSharedAndScansNeedIt)
{
    CScanRecorder scan;
    // Before BT_InitService a scan answers 0, and BT_EnableScanVisible answers 0 too.
    EXPECT_EQ(m_devctl->Call<int>("BT_StartScanDevice", scan.Param()), 0) << "nothing bound yet";
    EXPECT_EQ(m_devctl->Call<int>("BT_EnableScanVisible", 1), 0);
    EXPECT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    EXPECT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    // Visible sets the radio's scan mask to 3 and invisible sets it to 0; both calls answer 1
    // while bound.
    EXPECT_EQ(m_devctl->Call<int>("BT_EnableScanVisible", 1), 1);
    EXPECT_EQ(BthLoadLocalRadio().scanMask, 3);
    EXPECT_EQ(m_devctl->Call<int>("BT_EnableScanVisible", 0), 1);
    EXPECT_EQ(BthLoadLocalRadio().scanMask, 0);
    // Both BT_ExitService calls answer 1; after them the stack is unbound, as EnableScanVisible's
    // 0 shows.
    EXPECT_EQ(m_devctl->Call<int>("BT_ExitService"), 1);
    EXPECT_EQ(m_devctl->Call<int>("BT_ExitService"), 1);
    EXPECT_EQ(m_devctl->Call<int>("BT_EnableScanVisible", 1), 0);
}

TEST_F(BluetoothTest, ScanReportsEachDeviceWithTheChannelsOfItsServiceKinds)
{
    ASSERT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    CScanRecorder scan;
    // Each device opens with event 1002 and closes with 1004, and the scan ends with 1005; each
    // 1003 between is kind/channel, so "6/1" is ASYNC on channel 1.
    ASSERT_EQ(m_devctl->Call<int>("BT_StartScanDevice", scan.Param()), 1);
    // The phone's serial port answers both the printer search and the
    // asynchronous search's second request; HID never gives a channel.
    const std::vector<ScanEventRecord> expected = {
        {1002, L"Phone(001a 7dda7113)"}, {1003, L"1/1"}, {1003, L"4/9"}, {1003, L"6/1"}, {1004, L""},
        {1002, L"(0000 abcd)"},          {1003, L"5/3"}, {1003, L"9/4"}, {1004, L""},
        {1002, L"Keyboard(00c0 ffee0001)"}, {1004, L""}, {1005, L""}};
    EXPECT_EQ(scan.WaitForEnd(), expected);
    // Five services: the phone's three, then the headset's two, so index 3 is HEADSET and index 4
    // HANDSFREE.
    ASSERT_EQ(scan.m_services.size(), 5u);
    // Headset and hands-free carry their class UUIDs; the others none.
    const GUID headset = SdpBaseUuid(0x1108), handsfree = SdpBaseUuid(0x111E), none{};
    EXPECT_EQ(memcmp(&scan.m_services[3].uuid, &headset, sizeof(GUID)), 0);
    EXPECT_EQ(memcmp(&scan.m_services[4].uuid, &handsfree, sizeof(GUID)), 0);
    EXPECT_EQ(memcmp(&scan.m_services[0].uuid, &none, sizeof(GUID)), 0);
}

TEST_F(BluetoothTest, StopFlagEndsTheDeviceAndTheScan)
{
    ASSERT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    CScanRecorder scan;
    // Raising the stop flag at the first service event skips the phone's other kinds and both
    // remaining devices; the phone still gets its 1004 and the scan its 1005.
    scan.m_nStopAtService = 1;
    ASSERT_EQ(m_devctl->Call<int>("BT_StartScanDevice", scan.Param()), 1);
    const std::vector<ScanEventRecord> expected = {
        {1002, L"Phone(001a 7dda7113)"}, {1003, L"1/1"}, {1004, L""}, {1005, L""}};
    EXPECT_EQ(scan.WaitForEnd(), expected);
}

TEST_F(BluetoothTest, ScanWithoutACallbackStartsNothingButStillSwitchesAuthenticationOff)
{
    ASSERT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    BthLocalRadio radio = BthLoadLocalRadio();
    radio.authEnable = 1;
    ASSERT_TRUE(BthSaveLocalRadio(radio));
    // A parameter block without a callback and a null pointer both refuse to start, yet
    // authentication, switched on just before, is found off afterwards.
    BT_SCAN_PARAM param{nullptr, nullptr};
    EXPECT_EQ(m_devctl->Call<int>("BT_StartScanDevice", &param), 0);
    EXPECT_EQ(m_devctl->Call<int>("BT_StartScanDevice", static_cast<BT_SCAN_PARAM*>(nullptr)), 0);
    EXPECT_EQ(BthLoadLocalRadio().authEnable, 0);
}

TEST_F(BluetoothTest, AnInquiryThatCannotStartIsReportedOnceWithItsError)
{
    ASSERT_EQ(m_devctl->Call<int>("BT_InitService"), 1);
    BthLocalRadio radio = BthLoadLocalRadio();
    // With the stack down the inquiry cannot begin: the only event is 1001, carrying WSAENETDOWN
    // as its error.
    radio.bStackUp = false;
    ASSERT_TRUE(BthSaveLocalRadio(radio));
    CScanRecorder scan;
    ASSERT_EQ(m_devctl->Call<int>("BT_StartScanDevice", scan.Param()), 1);
    EXPECT_EQ(scan.WaitForEnd(), (std::vector<ScanEventRecord>{{1001, L""}}));
    // Once the scan's thread has gone, nothing can follow.
    for (int i = 0; i < 3000 && RunningScans() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RunningScans(), 0);
    EXPECT_EQ(scan.WaitForEnd().size(), 1u) << "nothing follows, not even 1005";
    EXPECT_EQ(scan.m_nLastError, WSAENETDOWN);
}
