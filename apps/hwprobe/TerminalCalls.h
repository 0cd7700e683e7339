// What the test tool asks of the terminal itself rather than of its
// libraries: the free memory and the sound output. The program's calls use
// them, and so do the tests that run the tool on the simulated terminal.
#pragma once

#include <cstddef>
#include <vector>

#include "core/WinTypes.h"

namespace TerminalCalls {
// Free physical memory, in bytes.
size_t AvailablePhysicalMemory();
// The wave device's volume: left in the low word, right in the high.
DWORD WaveVolume();
void SetWaveVolume(DWORD dwVolume);
// A system sound by name, without waiting for it.
void PlaySystemSound(const WCHAR* pszName);
// A wave file's bytes, played to the end.
void PlayWave(const std::vector<BYTE>& wave);
}
