// Shared pieces of the stand-in's tests: a scenery device and a remote
// device's channel played on a thread.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "bluetooth/Bluetooth.h"

constexpr BT_ADDR PHONE = 0x001A7DDA7113ull;

inline BthDevice PhoneDevice(std::string pin = {})
{
    BthDevice device;
    device.address = PHONE;
    device.cod = 0x5A020C;
    device.pin = std::move(pin);
    device.name = L"Phone";
    device.services = {{SdpBaseUuid(0x1101), 1}, {SdpBaseUuid(0x1105), 9}, {SdpBaseUuid(0x1124), 0}};
    return device;
}

// Reads what a host socket receives within nMs.
inline std::string ReceiveFor(int fd, int nMs)
{
    std::string received;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, nMs) <= 0) return received;
        char buffer[256];
        const ssize_t n = ::recv(fd, static_cast<void*>(buffer), sizeof buffer, 0);
        if (n <= 0) return received;
        received.append(buffer, size_t(n));
        nMs = 50;  // what follows comes at once
    }
}

inline void SendText(int fd, const std::string& text)
{
    ASSERT_EQ(::send(fd, static_cast<const void*>(text.data()), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// A queue subscribed to every stack event; Next answers the next event id (0 when none came).
class CEventQueue
{
public:
    CEventQueue()
    {
        MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 10, BTEVENT_SIZE, TRUE};
        m_hQueue = CreateMsgQueue(nullptr, &options);
        m_hNotify = RequestBluetoothNotifications(15, m_hQueue);
    }
    ~CEventQueue()
    {
        StopBluetoothNotifications(m_hNotify);
        CloseMsgQueue(m_hQueue);
    }
    DWORD Next(BYTE* pRecord = nullptr)
    {
        BYTE record[BTEVENT_SIZE];
        DWORD cbRead = 0, dwFlags = 0;
        if (!ReadMsgQueue(m_hQueue, record, sizeof record, &cbRead, 2000, &dwFlags)) return 0;
        if (pRecord) memcpy(pRecord, record, sizeof record);
        return DWORD(record[0] | record[1] << 8);
    }
    HANDLE m_hQueue = nullptr;
    HANDLE m_hNotify = nullptr;
};
