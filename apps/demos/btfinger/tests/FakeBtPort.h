// The terminal's side of a Bluetooth serial port with a scripted peer at the
// far end: what the terminal writes reaches the peer whole, one write at a
// time; what the peer sends waits for the terminal's reader.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "btfinger/BtFingerDemo.h"
#include "devices/Serial.h"

class CFakeBtPort : public CBtFingerDemoCalls
{
public:
    using Bytes = std::vector<BYTE>;
    static constexpr int PORT_HANDLE = 7;

    // Module power: the state the radio reports, the switches asked for.
    int m_nPowerState = 1;
    std::vector<int> m_powerOns;
    // The service: null fails with m_nServerStatus; the servers asked for
    // (port, channel) and those closed.
    HANDLE m_hServer = reinterpret_cast<HANDLE>(0x5150);
    int m_nServerStatus = 7;
    std::vector<std::pair<int, int>> m_servers;
    std::vector<HANDLE> m_closedServers;
    // The port: -1 when it does not open.
    int m_hOpenResult = PORT_HANDLE;
    std::vector<std::wstring> m_opens;
    int m_nCloses = 0;
    std::atomic<DWORD> m_dwMask{0};
    // The peer: sees every write; by default it acknowledges every packet.
    std::function<void(CFakeBtPort&, const Bytes&)> m_peer = [](CFakeBtPort& port, const Bytes& written) {
        if (written.size() > 1) port.Send({0x06});
    };

    int GetWirelessPowerState(int nModuleId) override { return nModuleId == 4 ? m_nPowerState : 0; }
    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        if (bOn) m_powerOns.push_back(nModuleId);
        return 1;
    }
    HANDLE CreateSerialPortServer(int nPort, int nChannel, int* pnStatus) override
    {
        m_servers.emplace_back(nPort, nChannel);
        *pnStatus = m_hServer ? 0 : m_nServerStatus;
        return m_hServer;
    }
    int CloseVirtualComPort(HANDLE hDevice) override
    {
        m_closedServers.push_back(hDevice);
        return 1;
    }
    int OpenPort(const WCHAR* pszName) override
    {
        std::lock_guard lock(m_lock);
        m_opens.push_back(pszName);
        m_bOpen = m_hOpenResult != -1;
        return m_hOpenResult;
    }
    int WritePort(int hPort, const BYTE* pData, int cbData) override
    {
        if (hPort != PORT_HANDLE || cbData < 0) return 0;
        Bytes written(pData, pData + cbData);
        {
            std::lock_guard lock(m_lock);
            if (!m_bOpen) return 0;
            m_written.push_back(written);
        }
        if (m_peer) m_peer(*this, written);
        return cbData;
    }
    int ClosePort(int hPort) override
    {
        std::lock_guard lock(m_lock);
        if (hPort != PORT_HANDLE || !m_bOpen) return 0;
        ++m_nCloses;
        m_bOpen = false;
        m_changed.notify_all();
        return 1;
    }
    BOOL SetPortMask(int, DWORD dwMask) override
    {
        m_dwMask = dwMask;
        return TRUE;
    }
    BOOL WaitPortEvent(int, DWORD* pdwEvent) override
    {
        std::unique_lock lock(m_lock);
        m_bReaderWaits = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_bOpen || !m_toTerminal.empty(); });
        m_bReaderWaits = false;
        if (!m_bOpen) return FALSE;
        *pdwEvent = EV_RXCHAR;
        return TRUE;
    }
    int ReadPort(int, BYTE* pBuffer, int cbBuffer) override
    {
        std::lock_guard lock(m_lock);
        int cbRead = 0;
        for (; cbRead < cbBuffer && !m_toTerminal.empty(); ++cbRead) {
            pBuffer[cbRead] = m_toTerminal.front();
            m_toTerminal.pop_front();
        }
        return cbRead;
    }

    // The peer sends bytes to the terminal.
    void Send(const Bytes& bytes)
    {
        std::lock_guard lock(m_lock);
        m_toTerminal.insert(m_toTerminal.end(), bytes.begin(), bytes.end());
        m_changed.notify_all();
    }
    // Waits in real time (at most nTimeoutMs) until the reader has taken
    // everything the peer sent and waits for more: it has handled it.
    bool WaitUntilRead(unsigned nTimeoutMs)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                                  [this] { return m_toTerminal.empty() && m_bReaderWaits; });
    }
    std::vector<Bytes> Written()
    {
        std::lock_guard lock(m_lock);
        return m_written;
    }
    void ClearWritten()
    {
        std::lock_guard lock(m_lock);
        m_written.clear();
    }
    bool IsOpen()
    {
        std::lock_guard lock(m_lock);
        return m_bOpen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bOpen = false;
    bool m_bReaderWaits = false;
    std::deque<BYTE> m_toTerminal;
    std::vector<Bytes> m_written;
};
