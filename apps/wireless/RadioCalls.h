// The device control and clock calls the program makes, behind one
// interface: the program binds them to DevCtl, and tests follow the order of
// calls and waits or bind them to a copy of DevCtl loaded for one test.
#pragma once

#include "DevCtl.h"
#include "PowerSwitchCalls.h"

class CRadioCalls : public CPowerSwitchCalls
{
public:
    ~CRadioCalls() override = default;
    // Module power (PW_MODULE_ID 1 GPS, 2 GPRS modem, 3 Wi-Fi, 4 Bluetooth).
    int OpenWirelessPower(int nModuleId, int bOn) override = 0;
    virtual int GetWirelessPowerState(int nModuleId) = 0;
    virtual int CanOpenModulePower(int nModuleId) = 0;
    virtual int GetModel() = 0;
    // The dial-up entry and link keeping.
    virtual HRASCONN GetEntryConnection(const WCHAR* pszEntry) = 0;
    virtual int HangupConnection(HRASCONN hConnection) = 0;
    int HangupEntryConnection(const WCHAR* pszEntry) override = 0;
    virtual int Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword) = 0;
    virtual int StopConnMgtSvc(int bHangUp, int bPowerOff) = 0;
    // The power buttons hang up this entry before the modem goes off.
    const WCHAR* GprsEntryName() const override { return L"GPRS"; }
    // Wi-Fi configuration service.
    virtual int WifiInitService() = 0;
    virtual int WifiExitService() = 0;
    virtual int WifiGetWirelessCardName(WCHAR* pszCard, int nIndex) = 0;
    // DevCtl's information dialogs.
    virtual void ShowGpsInfo() = 0;
    virtual void ShowBluetoothInfo() = 0;
    virtual void ShowGprsInfo() = 0;
    virtual void ShowWifiInfo() = 0;
    // A wait on the terminal's clock.
    void Wait(DWORD dwMilliseconds) override = 0;
};

// The real ones: DevCtl and the terminal's clock.
class CDevCtlCalls final : public CRadioCalls
{
public:
    int OpenWirelessPower(int nModuleId, int bOn) override;
    int GetWirelessPowerState(int nModuleId) override;
    int CanOpenModulePower(int nModuleId) override;
    int GetModel() override;
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override;
    int HangupConnection(HRASCONN hConnection) override;
    int HangupEntryConnection(const WCHAR* pszEntry) override;
    int Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword) override;
    int StopConnMgtSvc(int bHangUp, int bPowerOff) override;
    int WifiInitService() override;
    int WifiExitService() override;
    int WifiGetWirelessCardName(WCHAR* pszCard, int nIndex) override;
    void ShowGpsInfo() override;
    void ShowBluetoothInfo() override;
    void ShowGprsInfo() override;
    void ShowWifiInfo() override;
    void Wait(DWORD dwMilliseconds) override;
};
