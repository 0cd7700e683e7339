// The per-thread last error of the Win32 contract.
#pragma once

#include "core/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD dwError);

// errno of a failed POSIX call as the Win32 error the system's callers test.
DWORD Win32ErrorFromErrno(int nErrno);
