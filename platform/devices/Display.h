// Display orientation and the notification LEDs of the simulated terminal.
#pragma once

#include "core/WinTypes.h"

#define DMDO_0 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 4
#define DM_DISPLAYORIENTATION 0x00800000u
#define CDS_TEST 0x00000002u
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// The fields of the display-mode record the system uses.
typedef struct _DEVMODEW {
    WORD dmSize;
    DWORD dmFields;
    DWORD dmDisplayOrientation;
} DEVMODEW, DEVMODE;

// With CDS_TEST the current orientation is written into the record;
// otherwise the display turns to the record's orientation.
LONG ChangeDisplaySettingsEx(const WCHAR* pszDevice, DEVMODE* pMode, HWND hWnd, DWORD dwFlags, void* pParam);

#define NLED_SETTINGS_INFO_ID 2
typedef struct _NLED_SETTINGS_INFO {
    UINT LedNum;
    INT OffOnBlink;  // 0 off, 1 on, 2 blink
    LONG TotalCycleTime;
    LONG OnTime;
    LONG OffTime;
    INT MetaCycleOn;
    INT MetaCycleOff;
} NLED_SETTINGS_INFO;

BOOL NLedSetDevice(UINT nInfoId, void* pInput);
