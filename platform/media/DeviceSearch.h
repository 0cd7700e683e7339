// Finding a driver by its device class, as the pipeline finds the camera.
#pragma once

#include "core/WinTypes.h"
#include "media/Com.h"

typedef enum _DeviceSearchType {
    DeviceSearchByLegacyName = 0,
    DeviceSearchByDeviceName = 1,
    DeviceSearchByBusName = 2,
    DeviceSearchByGuid = 3,
    DeviceSearchByParent = 4
} DeviceSearchType;

typedef struct _DEVMGR_DEVICE_INFORMATION {
    DWORD dwSize;  // set by the caller
    HANDLE hDevice;
    HANDLE hParentDevice;
    WCHAR szLegacyName[6];  // the short name the driver is opened by, "CAM1:"
    WCHAR szDeviceKey[MAX_PATH];
    WCHAR szDeviceName[MAX_PATH];
    WCHAR szBusName[MAX_PATH];
} DEVMGR_DEVICE_INFORMATION;

extern const GUID DEVCLASS_CAMERA_GUID;

// The first driver of the class (only DeviceSearchByGuid is served), or
// INVALID_HANDLE_VALUE with ERROR_NO_MORE_ITEMS. Close the search with CloseHandle.
HANDLE FindFirstDevice(DeviceSearchType searchType, const void* pvSearchParam, DEVMGR_DEVICE_INFORMATION* pdi);
BOOL FindNextDevice(HANDLE hSearch, DEVMGR_DEVICE_INFORMATION* pdi);
