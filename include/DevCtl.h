/* DevCtl: the terminal's device control library. Families by prefix:
 * DEV_ model identity, PW_ module power and battery, COM_ serial ports,
 * DISP_ screen orientation, VIBRA_ vibrator, USB_ USB link state.
 * Results: 1 success / 0 failure unless an export says otherwise. */
#ifndef TVR_DEVCTL_H
#define TVR_DEVCTL_H

#include "core/WinTypes.h"

#ifdef __cplusplus
#define DEVCTL_NOTHROW noexcept
extern "C" {
#else
#define DEVCTL_NOTHROW
#endif

/* ---- Shared types ---- */

/* Terminal model numbers of DEV_GetModel. */
typedef int MODEL_CODE;

/* Module numbers of the power calls: 1 GPS, 2 GPRS modem, 3 Wi-Fi,
 * 4 Bluetooth, 5 fingerprint camera, 6 face camera, 9 extra module,
 * 10 barcode engine. */
typedef int PW_MODULE_ID;

/* One byte per wireless module, 1 when powered. */
typedef struct tagMODULE_POWER_STATE {
    BYTE gps;
    BYTE bluetooth;
    BYTE wifi;
    BYTE gprs;
} MODULE_POWER_STATE;

/* Three terminated wide texts of 32 characters: hardware version, system
 * build, application version (192 bytes on the terminal, where a wide
 * character is two bytes; here each slot holds 32 wide characters). */
typedef struct tagDEV_SOFTWARE_VERSION {
    WCHAR szHardware[32];
    WCHAR szSystem[32];
    WCHAR szApplication[32];
} DEV_SOFTWARE_VERSION;

/* ---- DEV_: model identity and device information ---- */

int DEV_GetModel(void) DEVCTL_NOTHROW;
int DEV_GetModulesInfo(int* pnModuleMask) DEVCTL_NOTHROW;
void DEV_GetSoftwareVersion(DEV_SOFTWARE_VERSION* pVersion) DEVCTL_NOTHROW;

/* ---- PW_: module power and battery ---- */

int PW_OpenWirelessPower(int nModuleId, int bOn) DEVCTL_NOTHROW;
int PW_TurnOnWirelessModule(int nModuleId, int bOn) DEVCTL_NOTHROW;
int PW_GetModulePowerState(MODULE_POWER_STATE* pState) DEVCTL_NOTHROW;
int PW_GetWirelessPowerState(int nModuleId) DEVCTL_NOTHROW;
int PW_CanOpenModulePower(int nModuleId) DEVCTL_NOTHROW;
int PW_CanTurnModulePowerOn(int nModuleId) DEVCTL_NOTHROW;
int PW_NeedCloseModulePower(int nModuleId) DEVCTL_NOTHROW;
int PW_OpenBackLight(int bOn) DEVCTL_NOTHROW;
int PW_SwitchBattery(int bBackup) DEVCTL_NOTHROW;
int PW_GetPowerPercent(void) DEVCTL_NOTHROW;
int PW_GetPowerVoltage(void) DEVCTL_NOTHROW;
int PW_IsBatteryCharging(void) DEVCTL_NOTHROW;
int PW_IsDoubleBattery(void) DEVCTL_NOTHROW;
int PW_IsBackupBatteryOn(void) DEVCTL_NOTHROW;
int PW_OpenSymbolBarcode(void) DEVCTL_NOTHROW;

/* ---- COM_: serial ports by name ---- */

/* Returns the port handle, -1 when the port cannot be opened or set up. */
int COM_Open(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
             int bFlowControl) DEVCTL_NOTHROW;
int COM_Close(int hPort) DEVCTL_NOTHROW;
int COM_Write(int hPort, const BYTE* pData, int cbData) DEVCTL_NOTHROW;
int COM_Read(int hPort, BYTE* pBuffer, int cbBuffer) DEVCTL_NOTHROW;

/* ---- DISP_: screen orientation (codes 0, 1 = 90, 2 = 180, 4 = 270 degrees) ---- */

int DISP_GetCurrScreenAngle(void) DEVCTL_NOTHROW;
void DISP_RotateScreen(int nOrientation) DEVCTL_NOTHROW;
int DISP_GetNarrowScreenAngle(void) DEVCTL_NOTHROW;
int DISP_GetWideScreenAngle(void) DEVCTL_NOTHROW;

/* ---- VIBRA_: vibrator ---- */

int VIBRA_Start(void) DEVCTL_NOTHROW;
int VIBRA_Stop(void) DEVCTL_NOTHROW;

/* ---- USB_: USB link state ---- */

int USB_IsInLANMode(void) DEVCTL_NOTHROW;
int USB_IsInActiveSyncMode(void) DEVCTL_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
