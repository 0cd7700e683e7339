// Serial ports "COMn:" are real termios ports. Each name maps to a host tty:
// the setting "COMn" in the root's ".terminal/serial-ports" (lines
// "COM1=/dev/ttyUSB0"), and by default a pseudo-terminal whose far end the
// simulated terminal serves with that port's peripheral, so a real device or
// another program can take any peripheral's place.
#pragma once

#include <memory>
#include <string>

#include "core/Handles.h"
#include "core/WinTypes.h"

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define EV_RXCHAR 0x0001
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_ERR 0x0080

#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define SETBREAK 8
#define CLRBREAK 9

#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080

typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct _COMSTAT {
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

BOOL GetCommState(HANDLE hPort, DCB* pDcb);
BOOL SetCommState(HANDLE hPort, const DCB* pDcb);
BOOL GetCommTimeouts(HANDLE hPort, COMMTIMEOUTS* pTimeouts);
BOOL SetCommTimeouts(HANDLE hPort, const COMMTIMEOUTS* pTimeouts);
BOOL SetupComm(HANDLE hPort, DWORD cbInQueue, DWORD cbOutQueue);
BOOL PurgeComm(HANDLE hPort, DWORD dwFlags);
BOOL SetCommMask(HANDLE hPort, DWORD dwMask);
BOOL GetCommMask(HANDLE hPort, DWORD* pdwMask);
// Waits for an event of the mask; ends with FALSE when the port is closed
// or the mask is changed meanwhile.
BOOL WaitCommEvent(HANDLE hPort, DWORD* pdwEvent, OVERLAPPED* pOverlapped);
BOOL ClearCommError(HANDLE hPort, DWORD* pdwErrors, COMSTAT* pStat);
BOOL EscapeCommFunction(HANDLE hPort, DWORD dwFunction);
BOOL GetCommModemStatus(HANDLE hPort, DWORD* pdwStatus);

// Opens "COMn:" on its host tty (used by CreateFile).
std::shared_ptr<CKernelObject> OpenSerialPort(const std::string& name, DWORD dwAccess, DWORD dwShareMode);
