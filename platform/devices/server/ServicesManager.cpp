#include "ServicesManager.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/Library.h"
#include "core/Registry.h"
#include "core/WinTypes.h"

namespace {
typedef DWORD (*PFN_INIT)(DWORD);
typedef BOOL (*PFN_DEINIT)(DWORD);
typedef BOOL (*PFN_IOCONTROL)(DWORD, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD*);

struct LoadedService {
    HMODULE hModule = nullptr;
    PFN_DEINIT pfnDeinit = nullptr;
    PFN_IOCONTROL pfnIoControl = nullptr;
    DWORD dwContext = 0;
};

std::mutex s_lock;
LoadedService s_service;
std::atomic<bool> s_bLoaded{false};

// The "Dll" value of the service's entry, empty when it has none.
std::wstring RegisteredDll()
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\Services\\DevWatch", 0, 0, &hKey) != ERROR_SUCCESS) return {};
    WCHAR szDll[64] = {};
    DWORD cbDll = sizeof szDll - sizeof(WCHAR);
    DWORD dwType = 0;
    const LONG nResult = RegQueryValueEx(hKey, L"Dll", nullptr, &dwType, reinterpret_cast<BYTE*>(szDll), &cbDll);
    RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS || dwType != REG_SZ) return {};
    return szDll;
}
}

CServicesManager& CServicesManager::Instance()
{
    static CServicesManager s_manager;
    return s_manager;
}

std::string CServicesManager::Load()
{
    std::lock_guard lock(s_lock);
    if (s_bLoaded) return "loaded";
    const std::wstring dll = RegisteredDll();
    if (dll.empty()) return "not registered";
    LoadedService service;
    service.hModule = LoadLibrary(dll.c_str());
    if (service.hModule == nullptr) return "no library";
    auto pfnInit = reinterpret_cast<PFN_INIT>(GetProcAddress(service.hModule, "DMS_Init"));
    service.pfnDeinit = reinterpret_cast<PFN_DEINIT>(GetProcAddress(service.hModule, "DMS_Deinit"));
    service.pfnIoControl = reinterpret_cast<PFN_IOCONTROL>(GetProcAddress(service.hModule, "DMS_IOControl"));
    if (!pfnInit || !service.pfnDeinit || !service.pfnIoControl) {
        FreeLibrary(service.hModule);
        return "no stream interface";
    }
    service.dwContext = pfnInit(0);
    if (service.dwContext == 0) {
        FreeLibrary(service.hModule);
        return "init failed";
    }
    s_service = service;
    s_bLoaded = true;
    return "loaded";
}

bool CServicesManager::Unload(int nRealWaitMs)
{
    std::lock_guard lock(s_lock);
    if (!s_bLoaded) return true;
    s_bLoaded = false;
    // A monitor may be inside a call that waits on a virtual clock nobody
    // moves any more; the terminal then leaves without the service's end.
    auto pDone = std::make_shared<std::atomic<bool>>(false);
    const LoadedService service = s_service;
    std::thread stopper;
    try {
        stopper = std::thread([service, pDone] {
            service.pfnDeinit(service.dwContext);
            *pDone = true;
        });
    } catch (const std::system_error&) {
        s_bLoaded = true;  // no thread to stop it on (a process limit): it runs on
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nRealWaitMs);
    while (!*pDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!*pDone) {
        stopper.detach();  // stuck in the service's library, which is never unloaded now
        return false;
    }
    stopper.join();
    FreeLibrary(service.hModule);
    s_service = {};
    return true;
}

bool CServicesManager::IsLoaded() const { return s_bLoaded; }

std::optional<bool> CServicesManager::IoControl(uint32_t dwCode, std::span<const uint8_t> input,
                                                std::vector<uint8_t>& output)
{
    // Never wait here: a service that is stopping may itself be waiting for
    // an answer of the terminal.
    std::unique_lock lock(s_lock, std::try_to_lock);
    if (!lock.owns_lock() || !s_bLoaded) return std::nullopt;
    std::vector<BYTE> in(input.begin(), input.end());
    DWORD cbActual = 0;
    const BOOL bOk = s_service.pfnIoControl(1, dwCode, in.empty() ? nullptr : in.data(), DWORD(in.size()),
                                            output.empty() ? nullptr : output.data(), DWORD(output.size()), &cbActual);
    output.resize(bOk ? std::min<size_t>(cbActual, output.size()) : 0);
    return bOk != FALSE;
}
