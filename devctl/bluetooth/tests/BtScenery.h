// What the Bluetooth tests share: the devices in range, a scan run to its
// end with every event it reported, and a remote device's channel.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevCtl.h"
#include "bluetooth/Bluetooth.h"
#include "core/testing/HostThread.h"
#include "core/testing/WaitUntil.h"
#include "devctl/tests/DevCtlLibrary.h"

constexpr BT_ADDR PHONE = 0x001A7DDA7113ull;
constexpr BT_ADDR HEADSET = 0x00000000ABCDull;
constexpr BT_ADDR KEYBOARD = 0x00C0FFEE0001ull;

// A phone with a serial port, object push and HID; a nameless headset with
// hands-free; a keyboard with HID alone.
inline void PutDevicesInRange()
{
    BthDevice phone;
    phone.address = PHONE;
    phone.name = L"Phone";
    phone.services = {{SdpBaseUuid(0x1101), 1}, {SdpBaseUuid(0x1105), 9}, {SdpBaseUuid(0x1124), 0}};
    BthDevice headset;
    headset.address = HEADSET;
    headset.services = {{SdpBaseUuid(0x1108), 3}, {SdpBaseUuid(0x111E), 4}};
    BthDevice keyboard;
    keyboard.address = KEYBOARD;
    keyboard.name = L"Keyboard";
    keyboard.services = {{SdpBaseUuid(0x1124), 0}};
    ASSERT_TRUE(BthSaveDevices({phone, headset, keyboard}));
}

struct ScanEventRecord {
    int nEvent;
    std::wstring text;  // 1002: name(high low); 1003: kind/channel
    bool operator==(const ScanEventRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ScanEventRecord& r)
{
    return out << r.nEvent << ":" << std::string(r.text.begin(), r.text.end());
}

// The scan threads of this process still running.
inline int RunningScans() { return HostThreadsNamed("BtScan"); }

// Collects a scan's events; the stop flag can be raised at a chosen event.
class CScanRecorder
{
public:
    CScanRecorder()
    {
        s_pCurrent = this;
        m_param.callback = &CScanRecorder::Callback;
        m_param.pStop = &m_nStop;
    }
    ~CScanRecorder() { s_pCurrent = nullptr; }

    BT_SCAN_PARAM* Param() { return &m_param; }
    // Waits (real time) for 1005 or 1001.
    std::vector<ScanEventRecord> WaitForEnd()
    {
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard lock(m_lock);
                if (!m_events.empty() && (m_events.back().nEvent == 1005 || m_events.back().nEvent == 1001)) return m_events;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the scan did not end";
        std::lock_guard lock(m_lock);
        return m_events;
    }
    int m_nStopAtService = 0;  // raise the stop flag at this service event (1-based); 0 never
    int m_nLastError = 0;
    std::vector<BT_SERVICE_INFO> m_services;

private:
    static void Callback(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData)
    {
        CScanRecorder& self = *s_pCurrent;
        std::lock_guard lock(self.m_lock);
        if (nError) self.m_nLastError = nError;
        std::wstring text;
        if (nEvent == 1002) text = std::wstring(pDevice->szName) + L"(" + pDevice->szAddressHigh + L" " + pDevice->szAddressLow + L")";
        if (nEvent == 1003) {
            const auto* pService = static_cast<const BT_SERVICE_INFO*>(pData);
            text = std::to_wstring(pService->kind) + L"/" + std::to_wstring(pService->channel);
            self.m_services.push_back(*pService);
            if (++self.m_nServices == self.m_nStopAtService) self.m_nStop = 1;
        }
        self.m_events.push_back({nEvent, text});
    }

    static inline CScanRecorder* s_pCurrent = nullptr;
    BT_SCAN_PARAM m_param{};
    int m_nStop = 0;
    int m_nServices = 0;
    std::mutex m_lock;
    std::vector<ScanEventRecord> m_events;
};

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
        nMs = 50;
    }
}

inline void SendText(int fd, const std::string& text)
{
    ASSERT_EQ(::send(fd, static_cast<const void*>(text.data()), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}
