// The hardware layer's control codes and the system power state, answered
// from the simulated terminal.
#include "Kernel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include "Terminal.h"
#include "core/LastError.h"

namespace {
// The version the boot loader reports, or -1 when the terminal does not
// answer or holds a value that does not fit the record's 16-bit field.
long ReadBootLoaderVersion()
{
    // The terminal answers `get` with the value as text; strtol in base 0 takes decimal,
    // 0x-prefixed hex or 0-prefixed octal, so "0x0102\n" gives 258.
    const std::string answer = TerminalCommand("get bootloader.version");
    char* pEnd = nullptr;
    const long nVersion = std::strtol(answer.c_str(), &pEnd, 0);
    // An empty answer, or one with other text right after the digits (as "12abc"), gives -1; only
    // a newline or the end may follow the number.
    if (pEnd == answer.c_str() || (*pEnd != '\n' && *pEnd != '\0')) return -1;
    return nVersion >= 0 && nVersion <= 0xFFFF ? nVersion : -1;
}

// Compares with "On" one character at a time, ignoring case, and needs both strings to end
// together: "ON" and "on" match, "O" and "Only" do not.
bool IsOnName(const WCHAR* pszState)
{
    const WCHAR* pszOn = L"On";
    for (; *pszState != L'\0' && *pszOn != L'\0'; ++pszState, ++pszOn)
        if (std::towlower(wint_t(*pszState)) != std::towlower(wint_t(*pszOn))) return false;
    return *pszState == L'\0' && *pszOn == L'\0';
}
}

BOOL KernelIoControl(DWORD dwIoControlCode, void*, DWORD, void* pOutBuf, DWORD cbOutBuf, DWORD* pcbReturned)
{
    if (pcbReturned != nullptr) *pcbReturned = 0;
    if (dwIoControlCode != IOCTL_HAL_GET_BOOTLOADER_INFO) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The checks run in this order, so a missing output with a size of 0 reports
    // ERROR_INSUFFICIENT_BUFFER rather than ERROR_INVALID_PARAMETER.
    if (cbOutBuf < BOOTLOADER_INFO_BYTES) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (pOutBuf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const long nVersion = ReadBootLoaderVersion();
    if (nVersion < 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // The rest of the record carries nothing the system reads: zeros.
    auto* pOut = static_cast<BYTE*>(pOutBuf);
    std::memset(pOut, 0, BOOTLOADER_INFO_BYTES);
    // Stored low byte first: version 0x0203 puts 0x03 at byte 6 and 0x02 at byte 7.
    pOut[BOOTLOADER_VERSION_OFFSET] = BYTE(nVersion & 0xFF);
    pOut[BOOTLOADER_VERSION_OFFSET + 1] = BYTE((nVersion >> 8) & 0xFF);
    if (pcbReturned != nullptr) *pcbReturned = BOOTLOADER_INFO_BYTES;
    return TRUE;
}

DWORD SetSystemPowerState(const WCHAR* pszState, DWORD dwStateFlags, DWORD)
{
    if (pszState == nullptr && dwStateFlags == 0) return ERROR_INVALID_PARAMETER;
    // A name, when given, decides alone: "Off" fails even with POWER_STATE_ON in the flags; only
    // without a name do the flags count.
    const bool bOn = pszState != nullptr ? IsOnName(pszState) : (dwStateFlags & POWER_STATE_ON) != 0;
    if (!bOn) return ERROR_NOT_SUPPORTED;
    return TerminalCommand("ping") == "pong\n" ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_GEN_FAILURE);
}

void GlobalMemoryStatus(MEMORYSTATUS* pStatus)
{
    if (pStatus == nullptr) return;
    constexpr DWORD PROCESS_SLOT = 32u << 20;
    auto bytes = [](const char* pszKey) {
        // A missing, zero or negative value reads as 0 bytes; larger values are capped at the
        // 32-bit field's maximum.
        const long nValue = TerminalGetLong(pszKey);
        if (nValue <= 0) return DWORD(0);
        return DWORD(std::min<unsigned long>(static_cast<unsigned long>(nValue), 0xFFFFFFFFul));
    };
    const DWORD dwTotal = bytes("memory.total");
    // Capped at the total so the subtraction below cannot wrap.
    const DWORD dwAvailable = std::min(bytes("memory.available"), dwTotal);
    *pStatus = MEMORYSTATUS{};
    pStatus->dwLength = sizeof *pStatus;
    pStatus->dwTotalPhys = dwTotal;
    pStatus->dwAvailPhys = dwAvailable;
    // Done in 64 bits because the difference times 100 passes 32 bits above about 42 MB; 64 MB
    // total with 16 MB free gives 48 × 100 / 64 = 75.
    pStatus->dwMemoryLoad = dwTotal == 0 ? 0 : DWORD((uint64_t(dwTotal - dwAvailable) * 100u) / dwTotal);
    pStatus->dwTotalVirtual = dwTotal == 0 ? 0 : PROCESS_SLOT;
    pStatus->dwAvailVirtual = std::min(dwAvailable, PROCESS_SLOT);
}
