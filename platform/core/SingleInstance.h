// CSingleInstance: the name a program holds while it runs, so that a copy
// started meanwhile sees it taken and ends at once. The name is a named
// mutex of the terminal; it is given up when the holder lets go or ends.
#pragma once

#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Sync.h"

class CSingleInstance
{
public:
    CSingleInstance() = default;
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;
    ~CSingleInstance() { Release(); }

    // True when this copy now holds the name; false when another copy holds
    // it or the name cannot be made.
    bool Claim(const WCHAR* pszName)
    {
        Release();
        m_hMutex = CreateMutex(nullptr, FALSE, pszName);
        if (m_hMutex == nullptr) return false;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            Release();
            return false;
        }
        return true;
    }
    void Release()
    {
        if (m_hMutex == nullptr) return;
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }

private:
    HANDLE m_hMutex = nullptr;
};
