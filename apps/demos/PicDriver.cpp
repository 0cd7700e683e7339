/*
 * Talks to the "PIC1:" driver. PicOpen retries the open; the query and flag calls each open the
 * driver, issue one DeviceIoControl and close it, so no handle outlives a call.
 */
#include "PicDriver.h"

#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"

namespace {
constexpr DWORD RETRY_MS = 300;
constexpr BYTE NET_BIT = 0x10;
// The driver acts on the input's length; its value is not read.
constexpr BYTE FLAG_BYTE = 1;
}

HANDLE PicOpen(int nAttempts)
{
    // With nAttempts of 0 or less, nothing is tried and the call fails at once.
    for (int i = 0; i < nAttempts; ++i) {
        // Share mode 0 asks for exclusive access, so the open fails while another handle holds the
        // driver.
        HANDLE hDriver = CreateFile(L"PIC1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hDriver != INVALID_HANDLE_VALUE) return hDriver;
        Sleep(RETRY_MS);
    }
    return INVALID_HANDLE_VALUE;
}

int PicQueryNet(int nAttempts)
{
    HANDLE hDriver = PicOpen(nAttempts);
    if (hDriver == INVALID_HANDLE_VALUE) return 0;
    BYTE mode = 0;
    DWORD cbReturned = 0;
    const BOOL bOk = DeviceIoControl(hDriver, PIC_QUERY_MODE, nullptr, 0, &mode, 1, &cbReturned, nullptr);
    CloseHandle(hDriver);
    // Mode 0x12 gives 1 and 0x02 gives 0. A failed call or an empty reply also gives 0.
    return bOk && cbReturned >= 1 && (mode & NET_BIT) != 0 ? 1 : 0;
}

int PicSetFlag(DWORD dwCode, BOOL bFlag, int nAttempts)
{
    HANDLE hDriver = PicOpen(nAttempts);
    if (hDriver == INVALID_HANDLE_VALUE) return 0;
    BYTE input = FLAG_BYTE;
    DWORD cbReturned = 0;
    DeviceIoControl(hDriver, dwCode, bFlag ? &input : nullptr, bFlag ? 1 : 0, nullptr, 0, &cbReturned, nullptr);
    CloseHandle(hDriver);
    return 1;
}
