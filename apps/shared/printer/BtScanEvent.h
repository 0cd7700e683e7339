// One report of a Bluetooth scan, copied out of the stack's record on the
// stack's own thread so that the dialog can take it on its thread later.
#pragma once

#include <cwchar>
#include <iterator>
#include <mutex>
#include <vector>

#include "DevCtl.h"
#include "ui/Afx.h"

// A scan's parameters with a stop flag of its own. The stack's scan thread
// reads them for as long as it runs, which may be after the dialog that
// started it is gone (or after the next dialog has started a scan of its
// own): every record lives for the rest of the process and is never reused.
struct BtScanRecord {
    BT_SCAN_PARAM param{};
    int nStop = 0;
    // Tells the scan reading this record to end at its next look.
    void Stop();
};
BtScanRecord& NewBtScanRecord(BT_SCAN_CALLBACK callback);

struct BtScanEvent {
    int nEvent = 0;
    BT_ADDR address = 0;
    CString strName;
    CString strAddressHigh;
    CString strAddressLow;
};

inline BtScanEvent BtScanEventOf(int nEvent, const BT_DEVICE_INFO* pDevice)
{
    BtScanEvent event;
    event.nEvent = nEvent;
    if (pDevice) {
        event.address = pDevice->address;
        // The stack's texts are fixed arrays: never read past them.
        event.strName = CString(pDevice->szName, int(wcsnlen(pDevice->szName, std::size(pDevice->szName))));
        event.strAddressHigh =
            CString(pDevice->szAddressHigh, int(wcsnlen(pDevice->szAddressHigh, std::size(pDevice->szAddressHigh))));
        event.strAddressLow =
            CString(pDevice->szAddressLow, int(wcsnlen(pDevice->szAddressLow, std::size(pDevice->szAddressLow))));
    }
    return event;
}

// Hands a dialog's scan reports from the stack's thread to the dialog's own
// thread. The stack may report after the dialog is gone: a report that finds
// no window open is dropped.
class CBtScanMailbox
{
public:
    // From now on reports go to this window, each batch announced by the
    // message; what an earlier window left untaken is dropped.
    void Open(HWND hWnd, UINT nMessage);
    // No window takes reports any more.
    void Close();
    // On the stack's thread.
    void Post(int nEvent, const BT_DEVICE_INFO* pDevice);
    // On the window's thread, once the message has come.
    std::vector<BtScanEvent> Take();

private:
    std::mutex m_lock;
    HWND m_hWnd = nullptr;
    UINT m_nMessage = 0;
    std::vector<BtScanEvent> m_events;
};
