// The Bluetooth event monitor's worker: binds the stack through DevCtl and
// parses the stack's event records.
#include "BtEvents.h"
#include "Monitor.h"
#include "Monitors.h"
#include "UtilBase.h"

namespace {
CMonitor s_monitor;
BtEventState s_state;

DWORD BtMgt_Thread(void*)
{
    if (!BT_InitService()) {
        RetailMsg(L"BtMgt_Thread...... BT_InitService Failed");
        s_monitor.SignalQuit();
        return 0;
    }
    // FIXME: the platform has no point-to-point message queue for the stack's
    // notifications yet, so no event record reaches ParseBtEvent; the worker
    // takes the queue-failure path and unbinds the stack.
    RetailMsg(L"BtMgt_Thread...... CreateMsgQueue Failed");
    BT_ExitService();
    s_monitor.SignalQuit();
    RetailMsg(L"BtMgt_Thread.......................End");
    return 0;
}
}

void bluetoothInit()
{
    if (!s_monitor.CreateEvents(L"BluetoothMgtThreadEvent", L"BluetoothMgtThreadQuitEvent")) return;
    s_monitor.StartThread(BtMgt_Thread, nullptr);
}

void bluetoothStop() { s_monitor.Stop(); }
void bluetoothWaitExit() { s_monitor.WaitExit(); }
