// NetSock against a real TCP server on the loopback interface: the events
// a window receives, the bytes waiting and taken, sending, and a refused
// connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "LocalTcpServer.h"
#include "NetSock.h"
#include "ui/testing/UiFixture.h"

namespace {
std::vector<std::pair<WPARAM, SOCKET>> s_events;

LRESULT SinkProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_ESOCK_NOTIFY) {
        s_events.emplace_back(wParam, *reinterpret_cast<const SOCKET*>(lParam));
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class NetSockTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        s_events.clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = SinkProc;
        wc.lpszClassName = L"NetSockSink";
        RegisterClassW(&wc);
        m_hSink = CreateWindowExW(0, L"NetSockSink", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hSink, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(m_hSink);
        UiTest::TearDown();
    }
    // Handles this thread's messages until the sink has seen nCount events.
    bool PumpUntil(size_t nCount)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s_events.size() < nCount && std::chrono::steady_clock::now() < deadline) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return s_events.size() >= nCount;
    }
    HWND m_hSink = nullptr;
};
}

TEST_F(NetSockTest, EventsBytesAndClosingOverARealConnection)
{
    CLocalTcpServer server;
    const SOCKET s = ESOCK_Connect(m_hSink, "127.0.0.1", server.Port());
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(s_events[0], std::make_pair(WPARAM(ESOCK_EVT_CONNECTED), s));
    ASSERT_TRUE(server.WaitForClient());

    EXPECT_EQ(ESOCK_Send(s, "ping", 4), 4);
    EXPECT_EQ(server.WaitForBytes(4), (std::vector<unsigned char>{'p', 'i', 'n', 'g'}));

    ASSERT_TRUE(server.Send("hello world"));
    while (ESOCK_GetDataLength(s) < 11 && PumpUntil(s_events.size() + 1)) {}
    // The bytes can be waiting before their event has been handled.
    ASSERT_TRUE(PumpUntil(2));
    EXPECT_EQ(s_events[1], std::make_pair(WPARAM(ESOCK_EVT_DATA), s));
    char buffer[16] = {};
    EXPECT_EQ(ESOCK_GetData(s, buffer, 5, 11), 5);   // the room bounds the copy
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(ESOCK_GetDataLength(s), 6);
    EXPECT_EQ(ESOCK_GetData(s, buffer, 16, 3), 3);   // so does the length asked for
    EXPECT_EQ(ESOCK_GetData(s, buffer, 16, 16), 3);
    EXPECT_EQ(std::memcmp(buffer, "rld", 3), 0);

    server.HangUp();
    // A data event still queued may come first; the close is the last one.
    while (s_events.back().first != ESOCK_EVT_CLOSED && PumpUntil(s_events.size() + 1)) {}
    EXPECT_EQ(s_events.back(), std::make_pair(WPARAM(ESOCK_EVT_CLOSED), s));
    ESOCK_CloseSocket(s);
    EXPECT_EQ(ESOCK_GetDataLength(s), 0);
    EXPECT_EQ(ESOCK_Send(s, "x", 1), -1);
    ESOCK_CloseSocket(s);   // unknown now: nothing happens
}

TEST_F(NetSockTest, RefusedConnectionAndBadAddresses)
{
    unsigned short nPort;
    {
        CLocalTcpServer server;   // a port that was just free again
        nPort = server.Port();
    }
    const SOCKET s = ESOCK_Connect(m_hSink, "127.0.0.1", nPort);
    ASSERT_NE(s, INVALID_SOCKET);
    ASSERT_TRUE(PumpUntil(1));
    EXPECT_EQ(s_events[0], std::make_pair(WPARAM(ESOCK_EVT_CLOSED), s));
    ESOCK_CloseSocket(s);
    for (const char* pszAddress : {"", "127.0.0", "localhost", "1.2.3.256"})
        EXPECT_EQ(ESOCK_Connect(m_hSink, pszAddress, 5002), INVALID_SOCKET) << pszAddress;
    EXPECT_EQ(ESOCK_Connect(m_hSink, nullptr, 5002), INVALID_SOCKET);
}
