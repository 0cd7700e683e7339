/*
 * Keeps a per-thread initialisation count and a process-wide table from class identifier to
 * factory, guarded by one mutex. CoCreateInstance checks its arguments and the caller's
 * initialisation, makes sure the media classes are registered, finds the factory under the lock,
 * then calls it after releasing the lock.
 */
#include "media/Com.h"

#include <mutex>
#include <vector>

namespace {
thread_local int t_nInitCount = 0;

struct RegisteredClass {
    CLSID clsid;
    ComClassFactory factory;
};

std::mutex& ClassLock()
{
    static std::mutex s_lock;
    return s_lock;
}

std::vector<RegisteredClass>& Classes()
{
    static std::vector<RegisteredClass> s_classes;
    return s_classes;
}
}

HRESULT CoInitializeEx(void*, DWORD dwCoInit)
{
    if (dwCoInit != COINIT_MULTITHREADED && dwCoInit != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
    // For example, two calls return S_OK, then S_FALSE, and need two CoUninitialize calls to reach
    // 0. The threading mode passed is not recorded.
    return t_nInitCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* pReserved) { return CoInitializeEx(pReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    if (t_nInitCount > 0) --t_nInitCount;
}

bool IsComInitialized() { return t_nInitCount > 0; }

void RegisterComClass(REFCLSID rclsid, ComClassFactory factory)
{
    std::lock_guard lock(ClassLock());
    for (auto& entry : Classes()) {
        // Registering an identifier again replaces its factory, so each identifier appears in the
        // table at most once.
        if (entry.clsid == rclsid) {
            entry.factory = factory;
            return;
        }
    }
    Classes().push_back({rclsid, factory});
}

// The platform's own classes register themselves from their modules.
void RegisterMediaClasses();

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsComInitialized()) return CO_E_NOTINITIALIZED;
    if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if ((dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
    RegisterMediaClasses();
    ComClassFactory factory = nullptr;
    {
        std::lock_guard lock(ClassLock());
        for (const auto& entry : Classes())
            if (entry.clsid == rclsid) factory = entry.factory;
    }
    if (factory == nullptr) return REGDB_E_CLASSNOTREG;
    // The factory runs outside the lock, so it may itself call CoCreateInstance without
    // deadlocking on the mutex.
    return factory(riid, ppv);
}
