// The service's stream interface: start and stop of the monitors, and the
// control codes of "DMS1:" that drive link keeping and the phone time.
#include "DevWatch.h"
#include "GprsKeeping.h"
#include "Monitor.h"
#include "Monitors.h"
#include "PhoneTime.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Notify.h"
#include "ui/Afx.h"

namespace {
constexpr DWORD DEVICE_CONTEXT = 1;
constexpr DWORD OPEN_CONTEXT = 1;
constexpr DWORD NOT_SUPPORTED = DWORD(-1);

BOOL AnswerByte(BYTE value, BYTE* pOutput, DWORD cbOutput, DWORD* pcbActualOutput)
{
    if (pOutput == nullptr || cbOutput == 0) return FALSE;
    *pOutput = value;
    if (pcbActualOutput) *pcbActualOutput = 1;
    return TRUE;
}

DWORD LoggedNotificationCount()
{
    DWORD nCount = 0;
    CeGetUserNotificationHandles(nullptr, 0, &nCount);
    RetailMsg(L"CeGetUserNotificationHandles = %d", int(nCount));
    return nCount;
}

// Registrations pile up in the platform's notification database over the
// terminal's life; past ten, the cable program's are made afresh, for the
// serial-cable event only.
void CleanUpNotifications()
{
    static bool s_bDone = false;   // once per load of the service
    if (s_bDone) return;
    s_bDone = true;
    if (LoggedNotificationCount() > 10) {
        CeRunAppAtEvent(L"repllog.exe", NOTIFICATION_EVENT_NONE);
        Sleep(100);
        CeRunAppAtEvent(L"repllog.exe", NOTIFICATION_EVENT_RS232_DETECTED);
    }
    LoggedNotificationCount();
}
}

extern "C" DWORD DMS_Init(DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CleanUpNotifications();
    SetServiceQuitting(false);
    rtcInit();
    batteryInit();
    usbDiskInit();
    gprsInit();
    timeInit();
    bluetoothInit();
    shutdownInit();
    return DEVICE_CONTEXT;
}

extern "C" BOOL DMS_Deinit(DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SetServiceQuitting(true);
    // Link keeping goes first: its worker hangs up and powers the modem off
    // while the other monitors still run.
    gprsStop();
    gprsWaitExit();
    timeStop();
    timeWaitExit();
    udiskStop();
    udiskWaitExit();
    batteryStop();
    batteryWaitExit();
    rtcStop();
    rtcWaitExit();
    bluetoothStop();
    bluetoothWaitExit();
    shutdownStop();
    shutdownWaitExit();
    RetailMsg(L"DMS_Deinit...............End");
    return 1;
}

extern "C" DWORD DMS_Open(DWORD, DWORD, DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return OPEN_CONTEXT;
}

extern "C" BOOL DMS_Close(DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return 1;
}

extern "C" DWORD DMS_Read(DWORD, void*, DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return NOT_SUPPORTED;
}

extern "C" DWORD DMS_Write(DWORD, const void*, DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return NOT_SUPPORTED;
}

extern "C" DWORD DMS_Seek(DWORD, LONG, DWORD) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return NOT_SUPPORTED;
}

extern "C" BOOL DMS_IOControl(DWORD, DWORD dwCode, BYTE* pInput, DWORD cbInput, BYTE* pOutput, DWORD cbOutput,
                              DWORD* pcbActualOutput) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    switch (dwCode) {
    case DMS_IOCTL_START_KEEPING:
        gprsEnableMgt();
        return TRUE;
    case DMS_IOCTL_STOP_KEEPING: {
        // Fewer than two bytes: hang up and power off both.
        const bool bBytes = pInput != nullptr && cbInput >= 2;
        gprsDisableMgt(bBytes ? pInput[0] : BYTE(1), bBytes ? pInput[1] : BYTE(1));
        if (pcbActualOutput) *pcbActualOutput = 0;
        return TRUE;
    }
    case DMS_IOCTL_IS_KEEPING: return AnswerByte(gprsIsMgtEnable() ? 1 : 0, pOutput, cbOutput, pcbActualOutput);
    case DMS_IOCTL_KEEP_STATE: return AnswerByte(KeepSwitch().state, pOutput, cbOutput, pcbActualOutput);
    case DMS_IOCTL_PAUSE_NETWORK_TIME:
        if (pInput == nullptr || cbInput == 0) return FALSE;
        timeEnable(pInput[0]);
        RetailMsg(L"DMS_IOControl : IOCTL_ENABLE_GET_GPRS_TIME");
        return TRUE;
    default: return FALSE;
    }
}
