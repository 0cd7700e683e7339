// The scan records handed to the Bluetooth stack, and the way back of what
// the scan reports.
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "BtScanEvent.h"

void BtScanRecord::Stop() { std::atomic_ref<int>(nStop).store(1); }

BtScanRecord& NewBtScanRecord(BT_SCAN_CALLBACK callback)
{
    static std::mutex s_lock;
    // A deque keeps its elements where they are as it grows.
    static std::deque<BtScanRecord> s_records;
    std::lock_guard lock(s_lock);
    BtScanRecord& record = s_records.emplace_back();
    record.param.callback = callback;
    record.param.pStop = &record.nStop;
    return record;
}

void CBtScanMailbox::Open(HWND hWnd, UINT nMessage)
{
    std::lock_guard lock(m_lock);
    m_hWnd = hWnd;
    m_nMessage = nMessage;
    m_events.clear();
}

void CBtScanMailbox::Close()
{
    std::lock_guard lock(m_lock);
    m_hWnd = nullptr;
    m_events.clear();
}

void CBtScanMailbox::Post(int nEvent, const BT_DEVICE_INFO* pDevice)
{
    BtScanEvent event = BtScanEventOf(nEvent, pDevice);
    std::lock_guard lock(m_lock);
    if (m_hWnd == nullptr) return;
    m_events.push_back(std::move(event));
    ::PostMessageW(m_hWnd, m_nMessage, 0, 0);
}

std::vector<BtScanEvent> CBtScanMailbox::Take()
{
    std::vector<BtScanEvent> events;
    std::lock_guard lock(m_lock);
    events.swap(m_events);
    return events;
}
