// The platform handle behind a port handle of the COM_ family.
#pragma once

#include <cstdint>

#include "core/WinTypes.h"

inline HANDLE PortHandleOf(int hPort) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(hPort)); }
