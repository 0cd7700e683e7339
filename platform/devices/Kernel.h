// Kernel services of the terminal that answer from the simulated hardware:
// the hardware layer's control codes, the memory status and the system
// power state.
#pragma once

#include "core/WinTypes.h"

#define FILE_DEVICE_HAL 0x00000101u
#define METHOD_BUFFERED 0u
#define FILE_ANY_ACCESS 0u
#ifndef CTL_CODE
#define CTL_CODE(DeviceType, Function, Method, Access) \
    (((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method))
#endif

// The boot loader's record: 608 bytes, the version as a 16-bit value at byte 6.
#define IOCTL_HAL_GET_BOOTLOADER_INFO CTL_CODE(FILE_DEVICE_HAL, 4000u, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define BOOTLOADER_INFO_BYTES 608u
#define BOOTLOADER_VERSION_OFFSET 6u

// TRUE with the output filled; FALSE with the last error set:
// ERROR_NOT_SUPPORTED for a code the hardware layer does not know,
// ERROR_INSUFFICIENT_BUFFER for an output too small for the answer,
// ERROR_INVALID_PARAMETER for a missing output, ERROR_GEN_FAILURE when the
// terminal cannot answer.
BOOL KernelIoControl(DWORD dwIoControlCode, void* pInBuf, DWORD cbInBuf, void* pOutBuf, DWORD cbOutBuf,
                     DWORD* pcbReturned);

#define POWER_STATE_ON 0x00010000u
#define POWER_STATE_OFF 0x00020000u
#define POWER_STATE_SUSPEND 0x00200000u
#define POWER_STATE_RESET 0x00800000u
#define POWER_FORCE 0x00001000u

// Asks for a system power state by name or by flags; returns ERROR_SUCCESS
// or a Win32 error. The terminal runs whenever a program does, so "On" is
// the state it is always in: asking for it succeeds while the terminal
// answers. The states that would stop the programs are not simulated and
// give ERROR_NOT_SUPPORTED.
DWORD SetSystemPowerState(const WCHAR* pszState, DWORD dwStateFlags, DWORD dwOptions);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;   // percent of the physical memory in use
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};

// The terminal's memory: its physical memory and what is free of it, as the
// terminal reports them (`memory.total`, `memory.available`, in bytes); no
// page file; a process's 32 MB slot of virtual memory, as much of it free as
// the physical memory allows. All zeros when the terminal does not answer.
void GlobalMemoryStatus(MEMORYSTATUS* pStatus);
