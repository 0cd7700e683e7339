// The serial line switch: one channel at a time holds the shared line.
#include "SerialSwitch.h"
#include "UtilBase.h"
#include "core/Files.h"

int SwitchSerialPort(int nChannel)
{
    RetailMsg(L"[SwitchCOM]::btSwitchTo=%d:\r\n", nChannel);
    HANDLE hSwitch = CreateFile(L"SSW1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hSwitch == INVALID_HANDLE_VALUE) {
        RetailMsg(L"Cannot get serial port switcher!");
        return 15;
    }
    // Channels 1 to 3 become 0x600 plus the channel, so 2 gives 0x602; any other value becomes a
    // release.
    const DWORD dwRequest = nChannel >= 1 && nChannel <= 3 ? DWORD(0x600 + nChannel) : SSW_RELEASE;
    BYTE owner = 0;
    DWORD cbReturned = 0;
    int nResult = 0;
    if (!DeviceIoControl(hSwitch, SSW_QUERY_OWNER, nullptr, 0, &owner, 1, &cbReturned, nullptr)) {
        nResult = 12;
    } else if (owner != 0 && dwRequest != SSW_RELEASE) {
        RetailMsg(L"SSW occupied by %d", int(owner));
        nResult = 170;
    } else if (!DeviceIoControl(hSwitch, dwRequest, nullptr, 0, nullptr, 0, &cbReturned, nullptr)) {
        nResult = 12;
    }
    // The switch is closed on every path once it has been opened.
    CloseHandle(hSwitch);
    return nResult;
}
