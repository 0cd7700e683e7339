// The Bluetooth event monitor's worker: binds the stack through DevCtl,
// subscribes a message queue to the stack's notifications and parses every
// event record that arrives.
#include "BtEvents.h"
#include "Monitor.h"
#include "Monitors.h"
#include "UtilBase.h"
#include "bluetooth/MsgQueue.h"

namespace {
// The notification classes the queue receives; any other event class never reaches ParseBtEvent.
constexpr DWORD NOTIFY_CLASSES = BTE_CLASS_CONNECTIONS | BTE_CLASS_PAIRING | BTE_CLASS_DEVICE | BTE_CLASS_STACK;
// The queue holds up to ten messages of one record each. Reads wait at most 10 ms because the
// queue handle was already signalled.
constexpr DWORD QUEUE_MESSAGES = 10;
constexpr DWORD READ_TIMEOUT_MS = 10;

CMonitor s_monitor;
BtEventState s_state;

// Waits for the thread event or the queue until the service quits or the
// queue fails.
void WatchQueue(HANDLE hQueue)
{
    // The index of each handle decides the result: WAIT_OBJECT_0 is the thread event and
    // WAIT_OBJECT_0 + 1 is the queue.
    const HANDLE handles[2] = {s_monitor.ThreadEvent(), hQueue};
    for (;;) {
        const DWORD dwWait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0) {
            RetailMsg(L"BtMgt_Thread...............BtEvent");
            // The thread event only wakes the loop to check for quitting; otherwise waiting goes
            // on.
            if (IsServiceQuitting()) return;
        } else if (dwWait == WAIT_OBJECT_0 + 1) {
            RetailMsg(L"BtMgt_Thread...............MsgQ");
            BYTE record[BT_EVENT_RECORD_SIZE] = {};
            DWORD cbRead = 0, dwFlags = 0;
            if (!ReadMsgQueue(hQueue, record, sizeof record, &cbRead, READ_TIMEOUT_MS, &dwFlags)) {
                RetailMsg(L"BtMgt_Thread....Failed to read message from queue!");
                // A failed read ends the watch, and the thread then stops notifications and closes
                // the queue.
                return;
            }
            // Decoded here only for the log; ParseBtEvent reads the id again.
            const DWORD dwId = DWORD(record[0]) | DWORD(record[1]) << 8 | DWORD(record[2]) << 16 | DWORD(record[3]) << 24;
            RetailMsg(L"BtMgt_Thread....Got event with id=%d.\r\n", int(dwId));
            // Only the cbRead bytes received are passed on, so a short message is rejected by
            // ParseBtEvent without any effect on the state.
            ParseBtEvent(s_state, std::span<const BYTE>(record, cbRead), BT_RevokePIN);
            if (IsServiceQuitting()) return;
        } else {
            RetailMsg(L"BtMgt_Thread....Unexpected return value from WaitForMultipleObjects!");
            return;
        }
    }
}

DWORD BtMgt_Thread(void*)
{
    if (!BT_InitService()) {
        RetailMsg(L"BtMgt_Thread...... BT_InitService Failed");
        // The quit signal is sent on this early exit just as at the normal end of the thread.
        s_monitor.SignalQuit();
        return 0;
    }
    // Fields in order: structure size, no flags, ten messages, one record per message, read
    // access.
    const MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, QUEUE_MESSAGES, BT_EVENT_RECORD_SIZE, TRUE};
    HANDLE hQueue = CreateMsgQueue(nullptr, &options);
    HANDLE hNotifications = nullptr;
    if (hQueue == nullptr) {
        RetailMsg(L"BtMgt_Thread...... CreateMsgQueue Failed");
    } else if ((hNotifications = RequestBluetoothNotifications(NOTIFY_CLASSES, hQueue)) == nullptr) {
        RetailMsg(L"Error in call to RequestBluetoothNotifications");
    } else {
        WatchQueue(hQueue);
    }
    // Teardown runs in reverse order of setup, and each step happens only if its setup succeeded.
    if (hNotifications && !StopBluetoothNotifications(hNotifications))
        RetailMsg(L"BtMgt_Thread....Warning! StopBluetoothNotifications returned FALSE.");
    if (hQueue) CloseMsgQueue(hQueue);
    BT_ExitService();
    s_monitor.SignalQuit();
    RetailMsg(L"BtMgt_Thread.......................End");
    return 0;
}
}

void bluetoothInit()
{
    // Each init starts without a remembered device or key notification.
    s_state = BtEventState{};
    if (!s_monitor.CreateEvents(L"BluetoothMgtThreadEvent", L"BluetoothMgtThreadQuitEvent")) return;
    s_monitor.StartThread(BtMgt_Thread, nullptr);
}

void bluetoothStop() { s_monitor.Stop(); }
void bluetoothWaitExit() { s_monitor.WaitExit(); }
