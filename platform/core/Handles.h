// The process's handle table. A HANDLE names a kernel object: a shared
// event or mutex, a thread, a file, a find search, a driver opened by name.
#pragma once

#include <memory>

#include "core/WinTypes.h"

class CKernelObject
{
public:
    virtual ~CKernelObject() = default;

    // Stream operations; an object that does not support one fails it with
    // ERROR_INVALID_HANDLE, as a wrong kind of handle does.
    virtual BOOL Read(void* pBuffer, DWORD cbToRead, DWORD* pcbRead);
    virtual BOOL Write(const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten);
    virtual BOOL IoControl(DWORD dwCode, const void* pIn, DWORD cbIn, void* pOut, DWORD cbOut, DWORD* pcbReturned);

    // Called when a handle to the object is
    // closed, while other threads may still be inside one of its calls
    // (a port's pending WaitCommEvent ends here).
    virtual void OnHandleClosed() {}

    // Waitable objects give the wait code a view of their state; see Sync.cpp.
    virtual bool IsWaitable() const { return false; }
};

// Adds the object and returns its new handle (never NULL or INVALID_HANDLE_VALUE).
HANDLE AddHandle(std::shared_ptr<CKernelObject> object);

// The object a handle names, or null (with ERROR_INVALID_HANDLE set).
std::shared_ptr<CKernelObject> LookupHandle(HANDLE h);

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE h)
{
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(h));
    return object;
}

BOOL CloseHandle(HANDLE h);

// Opening "XXXN:" names: the device layer installs the provider that reaches
// the simulated terminal's drivers. Without one, every device name is absent.
using DeviceOpener = std::shared_ptr<CKernelObject> (*)(const WCHAR* pszName, DWORD dwAccess, DWORD dwShareMode);
void SetDeviceOpener(DeviceOpener opener);
DeviceOpener GetDeviceOpener();

BOOL ReadFile(HANDLE h, void* pBuffer, DWORD cbToRead, DWORD* pcbRead, OVERLAPPED* pOverlapped);
BOOL WriteFile(HANDLE h, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten, OVERLAPPED* pOverlapped);
BOOL DeviceIoControl(HANDLE h, DWORD dwCode, void* pIn, DWORD cbIn, void* pOut, DWORD cbOut, DWORD* pcbReturned,
                     OVERLAPPED* pOverlapped);
