/*
 * Answers the one device search the camera pipeline makes. FindFirstDevice accepts only a search
 * by the camera class GUID, confirms the camera driver opens, fills the caller's record with its
 * names and returns a search handle. FindNextDevice checks that handle and then always reports
 * ERROR_NO_MORE_ITEMS.
 */
#include "media/DeviceSearch.h"

#include <cwchar>
#include <memory>

#include "core/Files.h"
#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Strings.h"
#include "devices/CameraProtocol.h"

extern const GUID DEVCLASS_CAMERA_GUID = {0xCB998A05, 0x122C, 0x4166, {0x84, 0x6A, 0x93, 0x3E, 0x4D, 0x7E, 0x3C, 0x86}};

namespace {
// A search holds no further results: each class has one driver on the terminal.
class CDeviceSearch final : public CKernelObject
{
};

// Success only means the driver name opened for reading and writing; the handle is closed at once.
bool DriverAnswers(const WCHAR* pszName)
{
    HANDLE h = CreateFile(pszName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}
}

HANDLE FindFirstDevice(DeviceSearchType searchType, const void* pvSearchParam, DEVMGR_DEVICE_INFORMATION* pdi)
{
    // dwSize must equal the record's size exactly, which rejects records of any other layout.
    if (pvSearchParam == nullptr || pdi == nullptr || pdi->dwSize != sizeof(DEVMGR_DEVICE_INFORMATION)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (searchType != DeviceSearchByGuid || !IsEqualGUID(*static_cast<const GUID*>(pvSearchParam), DEVCLASS_CAMERA_GUID) ||
        !DriverAnswers(CAMERA_DRIVER_NAME)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return INVALID_HANDLE_VALUE;
    }
    pdi->hDevice = nullptr;
    pdi->hParentDevice = nullptr;
    CopyTerminated(std::wstring_view(CAMERA_DRIVER_NAME), pdi->szLegacyName, 6);
    CopyTerminated(std::wstring_view(L"Drivers\\Active\\CAM1"), pdi->szDeviceKey, MAX_PATH);
    CopyTerminated(std::wstring_view(CAMERA_DRIVER_NAME), pdi->szDeviceName, MAX_PATH);
    CopyTerminated(std::wstring_view(L""), pdi->szBusName, MAX_PATH);
    // The handle wraps an empty object so FindNextDevice can check its type and CloseHandle can
    // end the search.
    return AddHandle(std::make_shared<CDeviceSearch>());
}

BOOL FindNextDevice(HANDLE hSearch, DEVMGR_DEVICE_INFORMATION* pdi)
{
    if (!LookupHandleAs<CDeviceSearch>(hSearch) || pdi == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
}
