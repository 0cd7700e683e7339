/* DevWatch: the device management service. The services manager loads it,
 * calls DMS_Init once (which starts the monitors of battery, GPRS link,
 * clocks, USB cable, Bluetooth events and the power key) and DMS_Deinit
 * before unloading it; clients reach it as the device "DMS1:" and send the
 * control codes below with DeviceIoControl. */
#ifndef TVR_DEVWATCH_H
#define TVR_DEVWATCH_H

#include "core/WinTypes.h"

#include "TvrExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Control codes of "DMS1:" ---- */

/* Turns GPRS link keeping on; no buffers. */
#define DMS_IOCTL_START_KEEPING 1
/* Turns link keeping off. Input: hang-up byte, power-off byte; fewer than
 * two bytes count as both 1. */
#define DMS_IOCTL_STOP_KEEPING 2
/* Output: one byte, 1 while link keeping is on. */
#define DMS_IOCTL_IS_KEEPING 3
/* Output: one byte, the keeping state (0 off, 1 to 11). */
#define DMS_IOCTL_KEEP_STATE 4
/* Input: one byte; non-zero pauses setting the clock from the phone
 * network, zero resumes it. */
#define DMS_IOCTL_PAUSE_NETWORK_TIME 5

/* ---- Stream interface ---- */

/* Starts the monitors; returns the device context (1). */
DWORD DMS_Init(DWORD dwContext) TVR_NOTHROW;
/* Stops every monitor and returns 1 once all of their threads have ended. */
BOOL DMS_Deinit(DWORD dwDeviceContext) TVR_NOTHROW;
/* Returns the open context (1). */
DWORD DMS_Open(DWORD dwDeviceContext, DWORD dwAccess, DWORD dwShareMode) TVR_NOTHROW;
BOOL DMS_Close(DWORD dwOpenContext) TVR_NOTHROW;
/* Not supported: -1. */
DWORD DMS_Read(DWORD dwOpenContext, void* pBuffer, DWORD cbBuffer) TVR_NOTHROW;
DWORD DMS_Write(DWORD dwOpenContext, const void* pBuffer, DWORD cbBuffer) TVR_NOTHROW;
DWORD DMS_Seek(DWORD dwOpenContext, LONG nDistance, DWORD dwMethod) TVR_NOTHROW;
/* The control codes above; TRUE or FALSE. */
BOOL DMS_IOControl(DWORD dwOpenContext, DWORD dwCode, BYTE* pInput, DWORD cbInput, BYTE* pOutput, DWORD cbOutput,
                   DWORD* pcbActualOutput) TVR_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
