// The registry store's file as the registry calls load it: written into the
// scratch root's host folder, then every hive walked through the calls
// programs use, keys opened by the names enumeration gives, values read into
// buffers of the sizes the calls ask for.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "core/Registry.h"

namespace {

constexpr DWORD MAX_ITEMS = 32;

void WalkValues(HKEY hKey)
{
    for (DWORD i = 0; i < MAX_ITEMS; ++i) {
        WCHAR szName[64];
        DWORD cchName = 64;
        DWORD dwType = 0, cbData = 0;
        LONG n = RegEnumValue(hKey, i, szName, &cchName, nullptr, &dwType, nullptr, &cbData);
        if (n == ERROR_NO_MORE_ITEMS) return;
        if (n != ERROR_SUCCESS) continue;
        if (cchName >= 64) std::abort();
        std::vector<BYTE> data(cbData);
        DWORD cbQueried = cbData;
        n = RegQueryValueEx(hKey, szName, nullptr, &dwType, data.data(), &cbQueried);
        if (n == ERROR_SUCCESS && cbQueried > data.size()) std::abort();
        // A buffer one byte short is refused without being written past.
        if (cbData > 0) {
            std::vector<BYTE> shortBuffer(cbData - 1);
            DWORD cbShort = cbData - 1;
            (void)RegQueryValueEx(hKey, szName, nullptr, &dwType, shortBuffer.data(), &cbShort);
        }
    }
}

void WalkKey(HKEY hKey, int nDepth)
{
    WalkValues(hKey);
    if (nDepth >= 4) return;
    for (DWORD i = 0; i < MAX_ITEMS; ++i) {
        WCHAR szName[256];
        DWORD cchName = 256;
        const LONG n = RegEnumKeyEx(hKey, i, szName, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (n == ERROR_NO_MORE_ITEMS) return;
        if (n != ERROR_SUCCESS) continue;
        if (cchName >= 256) std::abort();
        HKEY hChild = nullptr;
        if (RegOpenKeyEx(hKey, szName, 0, KEY_READ, &hChild) != ERROR_SUCCESS) continue;
        WalkKey(hChild, nDepth + 1);
        RegCloseKey(hChild);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 16384) return 0;
    static const std::filesystem::path registry = [] {
        fuzz::UseScratchRoot();
        return HostStateFolder() / "registry";
    }();
    fuzz::WriteFileBytes(registry, std::span<const uint8_t>(pData, cbData));
    for (HKEY hHive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) WalkKey(hHive, 0);
    return 0;
}
