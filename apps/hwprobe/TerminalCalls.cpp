#include "TerminalCalls.h"

#include "devices/Kernel.h"
#include "sound/Sound.h"

size_t TerminalCalls::AvailablePhysicalMemory()
{
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    return status.dwAvailPhys;
}

DWORD TerminalCalls::WaveVolume()
{
    DWORD dwVolume = 0;
    return waveOutGetVolume(nullptr, &dwVolume) == MMSYSERR_NOERROR ? dwVolume : 0;
}

void TerminalCalls::SetWaveVolume(DWORD dwVolume) { waveOutSetVolume(nullptr, dwVolume); }

void TerminalCalls::PlaySystemSound(const WCHAR* pszName) { PlaySound(pszName, nullptr, SND_ALIAS | SND_ASYNC); }

// The image's length is known here, so a header that claims more is refused
// instead of read past.
void TerminalCalls::PlayWave(const std::vector<BYTE>& wave) { PlaySoundImage(wave.data(), wave.size(), SND_MEMORY); }
