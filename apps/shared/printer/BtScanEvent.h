// One report of a Bluetooth scan, copied out of the stack's record on the
// stack's own thread so that the dialog can take it on its thread later.
#pragma once

#include <cwchar>
#include <iterator>

#include "DevCtl.h"
#include "ui/Afx.h"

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
