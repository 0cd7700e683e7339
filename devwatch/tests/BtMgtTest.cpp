// The service's Bluetooth monitor on the stack stand-in: it sees the links
// that come and go in the terminal and forgets the PIN of a failed pairing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "DevWatch.h"
#include "bluetooth/Bluetooth.h"
#include "core/Clock.h"
#include "core/TerminalRoot.h"
#include "core/testing/RetailLog.h"
#include "core/testing/TerminalFixture.h"
#include "core/testing/WaitUntil.h"
#include "devices/Terminal.h"

namespace {
constexpr BT_ADDR PHONE = 0x001A7DDA7113ull;

class BtMgtTest : public TerminalTest
{
protected:
    // The order matters: the radio is powered and the phone added before the library starts. SetUp
    // then waits until the monitor has subscribed, so no event in a test comes before it.
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The radio answers only while the terminal powers it.
        ASSERT_TRUE(TerminalSet("power.flags", 1));
        BthDevice phone;
        phone.address = PHONE;
        phone.name = L"Phone";
        phone.pin = "1234";
        phone.services = {{SdpBaseUuid(0x1101), 1}};
        ASSERT_TRUE(BthAddDevice(phone));
        // RTLD_LOCAL keeps the library's symbols to itself, so its entry points are fetched with
        // dlsym.
        m_pLibrary = dlopen((std::string(TVR_BIN_DIR) + "/libDevWatch.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pLibrary, nullptr) << dlerror();
        m_pfnDeinit = reinterpret_cast<decltype(&DMS_Deinit)>(dlsym(m_pLibrary, "DMS_Deinit"));
        auto pfnInit = reinterpret_cast<decltype(&DMS_Init)>(dlsym(m_pLibrary, "DMS_Init"));
        // DMS_Init is given 0 and must return 1.
        ASSERT_EQ(pfnInit(0), 1u);
        // The monitor has subscribed once its queue's socket is there.
        ASSERT_TRUE(WaitUntil([] {
            std::error_code ec;
            return !std::filesystem::is_empty(HostStateFolder() / "bluetooth" / "events", ec) && !ec;
        }));
    }
    void TearDown() override
    {
        if (m_pfnDeinit) {
            std::atomic<int> nResult{-1};
            // DMS_Deinit runs on its own thread while this one moves the terminal clock 100 ms
            // every 2 ms, so timed waits inside it can end. nResult stays -1 until it returns.
            std::thread stopper([&] { nResult = m_pfnDeinit(1); });
            while (nResult < 0) {
                TerminalClock::Advance(100);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            stopper.join();
        }
        // The library is closed only after the stopper thread has joined, once DMS_Deinit has
        // returned.
        if (m_pLibrary) dlclose(m_pLibrary);
        TerminalTest::TearDown();
    }
    void* m_pLibrary = nullptr;
    decltype(&DMS_Deinit) m_pfnDeinit = nullptr;
};
}

TEST_F(BtMgtTest, SeesALinkComeAndGoAndKeepsThePin)
{
    BT_ADDR phone = PHONE;
    unsigned char pin[] = "1234";
    // The stored PIN matches the phone's, so the link is set up without an authentication failure.
    ASSERT_EQ(BthStack::BthSetPIN(&phone, 4, pin), 0);
    const int fdListen = BthPeerListen(PHONE, 1);
    ASSERT_GE(fdListen, 0);
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    SOCKADDR_BTH address{};
    address.addressFamily = AF_BTH;
    address.btAddr = PHONE;
    address.port = 1;
    ASSERT_EQ(connect(s, &address, sizeof address), 0);
    const int fdPeer = BthPeerAccept(fdListen);
    // The link is closed from the terminal side, and the monitor then logs a disconnection with
    // reason 22.
    closesocket(s);
    WSACleanup();
    EXPECT_TRUE(WaitUntil([] { return RetailLog().find("BTE_DISCONNECTION...22") != std::string::npos; }));
    const std::string log = RetailLog();
    EXPECT_NE(log.find("BtMgt_Thread....Got event with id=100."), std::string::npos);
    EXPECT_NE(log.find("ParseBtEvent................BTE_CONNECTION"), std::string::npos);
    // A disconnection for reason 22 revokes nothing, so the phone's PIN is still stored.
    EXPECT_EQ(log.find("RevokePIN"), std::string::npos);
    EXPECT_EQ(BthStoredPin(PHONE), "1234");
    close(fdPeer);
    close(fdListen);
}

TEST_F(BtMgtTest, AFailedPairingForgetsTheDevicesPin)
{
    BT_ADDR phone = PHONE;
    // The stored 9999 differs from the phone's 1234, so the authenticated port fails to pair.
    unsigned char pin[] = "9999";
    ASSERT_EQ(BthStack::BthSetPIN(&phone, 4, pin), 0);
    const int fdListen = BthPeerListen(PHONE, 1);
    PORTEMUPortParams params{};
    params.device = PHONE;
    params.channel = 1;
    params.uiportflags = RFCOMM_PORT_FLAGS_AUTHENTICATE;
    // The authenticate flag forces pairing when the port opens. With the wrong PIN the
    // registration fails and returns null.
    EXPECT_EQ(RegisterDevice(L"COM", 5, L"btd.dll", reinterpret_cast<ULONG_PTR>(&params)), nullptr);
    EXPECT_TRUE(WaitUntil([] { return RetailLog().find("BTE_DISCONNECTION...5") != std::string::npos; }));
    EXPECT_NE(RetailLog().find("ParseBtEvent................BTE_CONNECTION_AUTH_FAILURE"), std::string::npos);
    // The PIN can still be there when the log line appears, so the test waits for it to go.
    EXPECT_TRUE(WaitUntil([] { return !BthStoredPin(PHONE); }));
    close(fdListen);
}
