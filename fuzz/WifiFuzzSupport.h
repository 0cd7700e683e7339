// Writing the wireless service's registry value "PreferredList" as the
// service does (sealed) or as raw bytes that must read as no list.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "core/SealedSecret.h"

namespace fuzz {
inline void StorePreferred(const std::wstring& card, std::span<const uint8_t> bytes, bool bSeal)
{
    HKEY hKey = nullptr;
    const std::wstring key = L"\\Comm\\WirelessConfig\\" + card;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return;
    std::optional<std::vector<uint8_t>> sealed;
    if (bSeal) {
        sealed = SealSecret(bytes);
        if (!sealed) std::abort();
        bytes = *sealed;
    }
    RegSetValueEx(hKey, L"PreferredList", 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    RegCloseKey(hKey);
}
}
