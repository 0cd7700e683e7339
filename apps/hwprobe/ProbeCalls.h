// The device, camera and clock calls of the test tool behind one interface:
// the program binds them to the linked DevCtl and CamHub, the tests to
// copies of the libraries loaded on their own terminal root (the libraries
// read the terminal model once, when they load).
#pragma once

#include <vector>

#include "CamHub.h"
#include "DevCtl.h"
#include "devices/Power.h"
#include "PowerSwitchCalls.h"
#include "bluetooth/BluetoothTests.h"
#include "device/DeviceTests.h"
#include "modem/ModemTests.h"
#include "printer/PrinterTests.h"
#include "wifi/PanelWinsock.h"
#include "wifi/WifiTests.h"

class CProbeCalls : public CPowerSwitchCalls
{
public:
    ~CProbeCalls() override = default;

    virtual int GetModel() = 0;
    // Module power (PW_MODULE_ID) and the batteries.
    int OpenWirelessPower(int nModuleId, int bOn) override = 0;
    virtual int GetWirelessPowerState(int nModuleId) = 0;
    virtual int GetModulePowerState(MODULE_POWER_STATE* pState) = 0;
    virtual int CanOpenModulePower(int nModuleId) = 0;
    virtual int SwitchBattery(int bBackup) = 0;
    virtual DWORD GetPowerStatus(SYSTEM_POWER_STATUS_EX2* pStatus, DWORD cbStatus) = 0;
    // The dial-up entry and link keeping.
    virtual HRASCONN GetEntryConnection(const WCHAR* pszEntry) = 0;
    int HangupEntryConnection(const WCHAR* pszEntry) override = 0;
    virtual int StopConnMgtSvc(int bHangUp, int bPowerOff) = 0;
    // The power dialog hangs up this entry before the modem goes off.
    const WCHAR* GprsEntryName() const override { return L"My connection"; }
    // Vibrator.
    virtual int VibraStart() = 0;
    virtual int VibraStop() = 0;
    // Cameras.
    virtual int CameraInit() = 0;
    virtual int CameraExit() = 0;
    virtual int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) = 0;
    virtual int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) = 0;
    virtual void CloseCamera() = 0;
    virtual int Capture(void* pBuffer, int nSize) = 0;
    virtual int CaptureImage(void* pBuffer, int nSize, unsigned int uFlags) = 0;
    virtual int DecodeToBmp(const void* pRaw, void* pDecoded) = 0;
    // Keeps the terminal from idling into suspend.
    virtual void ResetIdleTimer() = 0;
    // Free physical memory of the terminal, in bytes.
    virtual size_t GetAvailablePhysicalMemory() = 0;
    // Sound: the wave device's volume (left in the low word, right in the
    // high), a system sound by name, and a wave file's bytes played to the end.
    virtual DWORD GetWaveVolume() = 0;
    virtual void SetWaveVolume(DWORD dwVolume) = 0;
    virtual void PlaySystemSound(const WCHAR* pszName) = 0;
    virtual void PlayWave(const std::vector<BYTE>& wave) = 0;
    // A wait on the terminal's clock.
    void Wait(DWORD dwMilliseconds) override = 0;
    // The calls of the test groups; by default those of a terminal without
    // the group's devices.
    virtual CDeviceProbeCalls& Device();
    virtual CModemProbeCalls& Modem();
    virtual CWifiProbeCalls& Wifi();
    virtual CBluetoothProbeCalls& Bluetooth();
    virtual CPrinterProbeCalls& Printer();
    // Winsock for the TCP client panels; by default the platform's.
    virtual CPanelWinsock& Winsock();
};

// The real ones: the linked libraries and the terminal's clock.
class CLinkedCalls final : public CProbeCalls
{
public:
    int GetModel() override;
    int OpenWirelessPower(int nModuleId, int bOn) override;
    int GetWirelessPowerState(int nModuleId) override;
    int GetModulePowerState(MODULE_POWER_STATE* pState) override;
    int CanOpenModulePower(int nModuleId) override;
    int SwitchBattery(int bBackup) override;
    DWORD GetPowerStatus(SYSTEM_POWER_STATUS_EX2* pStatus, DWORD cbStatus) override;
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override;
    int HangupEntryConnection(const WCHAR* pszEntry) override;
    int StopConnMgtSvc(int bHangUp, int bPowerOff) override;
    int VibraStart() override;
    int VibraStop() override;
    int CameraInit() override;
    int CameraExit() override;
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override;
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override;
    void CloseCamera() override;
    int Capture(void* pBuffer, int nSize) override;
    int CaptureImage(void* pBuffer, int nSize, unsigned int uFlags) override;
    int DecodeToBmp(const void* pRaw, void* pDecoded) override;
    void ResetIdleTimer() override;
    size_t GetAvailablePhysicalMemory() override;
    DWORD GetWaveVolume() override;
    void SetWaveVolume(DWORD dwVolume) override;
    void PlaySystemSound(const WCHAR* pszName) override;
    void PlayWave(const std::vector<BYTE>& wave) override;
    void Wait(DWORD dwMilliseconds) override;
    CDeviceProbeCalls& Device() override;
    CModemProbeCalls& Modem() override;
    CWifiProbeCalls& Wifi() override;
    CBluetoothProbeCalls& Bluetooth() override;
    CPrinterProbeCalls& Printer() override;
};
