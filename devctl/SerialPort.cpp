// COM_: every serial device of the library opens, reads, writes and closes
// through these four routines.
#include "SerialPort.h"

#include "DevCtl.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "devices/Serial.h"

namespace {
// Both the input and output queues that SetupComm requests are this size.
constexpr DWORD QUEUE_BYTES = 4096;

HANDLE HandleOf(int hPort) { return PortHandleOf(hPort); }

// Only the baud rate, parity, data bits, stop bits and CTS flow are overwritten; every other DCB
// field keeps the port's current value. Any failing step returns false, and COM_Open then closes
// the handle.
bool SetUpPort(HANDLE hPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
               bool bFlow)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(hPort, &dcb)) return false;
    dcb.BaudRate = DWORD(nBaudRate);
    dcb.Parity = BYTE(nParity);
    dcb.ByteSize = BYTE(nDataBits);
    dcb.StopBits = BYTE(nStopBits);
    dcb.fOutxCtsFlow = bFlow ? 1 : 0;
    if (!SetCommState(hPort, &dcb)) return false;

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = DWORD(nReadIntervalMs);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    // A read waits at most about 200 ms in total, plus the caller's gap between bytes, so the
    // reader loop never blocks on a silent line.
    timeouts.ReadTotalTimeoutConstant = 200;
    if (bFlow) {
        // A printer may hold the line as long as it likes.
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = 0xFFFFFFFF;
    } else {
        // Below 9600 baud, each byte adds 10000/rate+1 ms; at 4800 that is 10000/4800=2, plus 1,
        // so 3 ms. At 9600 or above, or with a rate of 0 or less, each byte adds 1 ms.
        timeouts.WriteTotalTimeoutMultiplier = nBaudRate > 0 && nBaudRate < 9600 ? DWORD(10000 / nBaudRate + 1) : 1;
        timeouts.WriteTotalTimeoutConstant = 200;
    }
    if (!SetCommTimeouts(hPort, &timeouts)) return false;
    if (!SetupComm(hPort, QUEUE_BYTES, QUEUE_BYTES)) return false;
    // Pending reads are aborted before the input queue is cleared, so no stale byte reaches the
    // first read.
    return PurgeComm(hPort, PURGE_RXABORT) && PurgeComm(hPort, PURGE_RXCLEAR);
}
}

extern "C" int COM_Open(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits,
                        int nReadIntervalMs, int bFlowControl) noexcept
{
    if (pszPort == nullptr) return -1;
    HANDLE hPort = CreateFile(pszPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) return -1;
    if (!SetUpPort(hPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs, bFlowControl != 0)) {
        RetailMsg(L"[OpenComm]::CloseHandle(hComm):\r\n");
        CloseHandle(hPort);
        return -1;
    }
    // The handle travels as an int, which PortHandleOf turns back into the handle.
    return static_cast<int>(reinterpret_cast<intptr_t>(hPort));
}

extern "C" int COM_Close(int hPort) noexcept
{
    // -1 is what COM_Open returns on failure, so closing it does nothing and returns 0.
    if (hPort == -1) return 0;
    return CloseHandle(HandleOf(hPort));
}

extern "C" int COM_Write(int hPort, const BYTE* pData, int cbData) noexcept
{
    if (hPort == -1 || cbData < 0 || (pData == nullptr && cbData > 0)) return 0;
    RetailMsg(L"WriteComm: %d.......Start", cbData);
    DWORD cbWritten = 0;
    const BOOL bOk = WriteFile(HandleOf(hPort), pData, DWORD(cbData), &cbWritten, nullptr);
    RetailMsg(L"WriteComm: %d.......End", int(cbWritten));
    // When the write timeout passes, the count may be below cbData; a failed write gives 0.
    return bOk ? int(cbWritten) : 0;
}

extern "C" int COM_Read(int hPort, BYTE* pBuffer, int cbBuffer) noexcept
{
    if (hPort == -1) return 0;
    // A -1 port reads as "nothing read" (0), while a bad buffer or a failed read gives -1.
    if (pBuffer == nullptr || cbBuffer < 0) return -1;
    DWORD cbRead = 0;
    if (!ReadFile(HandleOf(hPort), pBuffer, DWORD(cbBuffer), &cbRead, nullptr)) return -1;
    return int(cbRead);
}
