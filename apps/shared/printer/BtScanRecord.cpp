// The scan records handed to the Bluetooth stack.
#include <atomic>
#include <deque>
#include <mutex>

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
