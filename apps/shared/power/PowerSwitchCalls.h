// The calls the slow module switches make, behind one interface that each
// program's own call interface extends: module power, hanging up a dial-up
// entry, a wait on the terminal's clock, and the program's GPRS entry.
#pragma once

#include "core/WinTypes.h"

class CPowerSwitchCalls
{
public:
    virtual ~CPowerSwitchCalls() = default;
    // PW_MODULE_ID 2 GPRS modem, 3 Wi-Fi, 4 Bluetooth.
    virtual int OpenWirelessPower(int nModuleId, int bOn) = 0;
    virtual int HangupEntryConnection(const WCHAR* pszEntry) = 0;
    virtual void Wait(DWORD dwMilliseconds) = 0;
    // The dial-up entry whose connection goes down before the modem does.
    virtual const WCHAR* GprsEntryName() const = 0;
};
