// The device control and clock calls the command line makes, behind one
// interface so the order of calls and waits can be followed from a test.
#pragma once

#include "DevCtl.h"

class CRadioCalls
{
public:
    virtual ~CRadioCalls() = default;
    virtual int OpenWirelessPower(int nModuleId, int bOn) = 0;
    virtual int GetWirelessPowerState(int nModuleId) = 0;
    virtual HRASCONN GetEntryConnection(const WCHAR* pszEntry) = 0;
    virtual int HangupConnection(HRASCONN hConnection) = 0;
    virtual int Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword) = 0;
    virtual void Wait(DWORD dwMilliseconds) = 0;
};

// The real ones: DevCtl and the terminal's clock.
class CDevCtlCalls final : public CRadioCalls
{
public:
    int OpenWirelessPower(int nModuleId, int bOn) override;
    int GetWirelessPowerState(int nModuleId) override;
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override;
    int HangupConnection(HRASCONN hConnection) override;
    int Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword) override;
    void Wait(DWORD dwMilliseconds) override;
};
