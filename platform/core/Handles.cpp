// Handles are small numbers, never reused while the process runs, so a stale
// handle fails cleanly instead of reaching a newer object.
#include "core/Handles.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/LastError.h"

namespace {
// Guards both the table and s_nNext, so a handle number is taken and entered in one step.
std::mutex s_tableLock;
std::unordered_map<uintptr_t, std::shared_ptr<CKernelObject>>& Table()
{
    // Allocated and never freed, so the table still exists while static objects are being
    // destroyed and a late CloseHandle finds it.
    static auto* pTable = new std::unordered_map<uintptr_t, std::shared_ptr<CKernelObject>>();
    return *pTable;
}
// Starts at 0x100 and grows by 4, so a handle is never NULL and never the all-ones
// INVALID_HANDLE_VALUE.
uintptr_t s_nNext = 0x100;
// Atomic, so a provider can be installed while other threads read it without taking the table
// lock; null means no provider is installed.
std::atomic<DeviceOpener> s_deviceOpener{nullptr};
}

BOOL CKernelObject::Read(void*, DWORD, DWORD*)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL CKernelObject::Write(const void*, DWORD, DWORD*)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL CKernelObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD*)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Handles go out in order: the first is 0x100, the next 0x104, and a closed number is not handed
// out again.
HANDLE AddHandle(std::shared_ptr<CKernelObject> object)
{
    std::lock_guard lock(s_tableLock);
    const uintptr_t nHandle = s_nNext;
    s_nNext += 4;
    Table().emplace(nHandle, std::move(object));
    return reinterpret_cast<HANDLE>(nHandle);
}

// The caller gets its own shared reference, so the object stays alive through its call even if
// another thread closes the handle.
std::shared_ptr<CKernelObject> LookupHandle(HANDLE h)
{
    std::lock_guard lock(s_tableLock);
    auto it = Table().find(reinterpret_cast<uintptr_t>(h));
    if (it == Table().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

BOOL CloseHandle(HANDLE h)
{
    std::shared_ptr<CKernelObject> object;
    {
        std::lock_guard lock(s_tableLock);
        auto it = Table().find(reinterpret_cast<uintptr_t>(h));
        if (it == Table().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The object leaves the table under the lock, so a second close of the same handle fails
        // with ERROR_INVALID_HANDLE.
        object = std::move(it->second);
        Table().erase(it);
    }
    // Runs outside the lock, so it can wake threads blocked in the object's calls, and those
    // threads may look up handles themselves.
    object->OnHandleClosed();
    object.reset();  // the object's own clean-up runs outside the table lock
    return TRUE;
}

void SetDeviceOpener(DeviceOpener opener) { s_deviceOpener = opener; }
DeviceOpener GetDeviceOpener() { return s_deviceOpener.load(); }

BOOL ReadFile(HANDLE h, void* pBuffer, DWORD cbToRead, DWORD* pcbRead, OVERLAPPED*)
{
    // The count is zeroed first, so every failure path reports 0 bytes; a null buffer with a zero
    // count is passed on.
    if (pcbRead) *pcbRead = 0;
    auto object = LookupHandle(h);
    if (!object) return FALSE;
    if (pBuffer == nullptr && cbToRead != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD cbRead = 0;
    const BOOL bOk = object->Read(pBuffer, cbToRead, &cbRead);
    if (pcbRead) *pcbRead = cbRead;
    return bOk;
}

BOOL WriteFile(HANDLE h, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten, OVERLAPPED*)
{
    if (pcbWritten) *pcbWritten = 0;
    auto object = LookupHandle(h);
    if (!object) return FALSE;
    if (pBuffer == nullptr && cbToWrite != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD cbWritten = 0;
    const BOOL bOk = object->Write(pBuffer, cbToWrite, &cbWritten);
    if (pcbWritten) *pcbWritten = cbWritten;
    return bOk;
}

BOOL DeviceIoControl(HANDLE h, DWORD dwCode, void* pIn, DWORD cbIn, void* pOut, DWORD cbOut, DWORD* pcbReturned,
                     OVERLAPPED*)
{
    if (pcbReturned) *pcbReturned = 0;
    auto object = LookupHandle(h);
    if (!object) return FALSE;
    // Each buffer may be null only when its size is zero.
    if ((pIn == nullptr && cbIn != 0) || (pOut == nullptr && cbOut != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD cbReturned = 0;
    const BOOL bOk = object->IoControl(dwCode, pIn, cbIn, pOut, cbOut, &cbReturned);
    if (pcbReturned) *pcbReturned = cbReturned;
    return bOk;
}
