// The terminal's sound output as this program uses it: system sounds by
// name and the wave device's volume. There is no loudspeaker here, so what
// is played is recorded (and logged) for whoever wants to know.
#pragma once

#include <string>
#include <vector>

#include "core/WinTypes.h"

typedef HANDLE HWAVEOUT;
typedef UINT MMRESULT;

#define SND_ASYNC 0x0001u
#define SND_ALIAS 0x00010000u
#define MMSYSERR_NOERROR 0u

BOOL PlaySound(const WCHAR* pszSound, HMODULE hModule, DWORD fdwSound);
MMRESULT waveOutSetVolume(HWAVEOUT hWaveOut, DWORD dwVolume);

// One call as it reached the sound output.
struct SoundEvent {
    std::wstring sound;   // empty for a volume change
    DWORD dwFlags = 0;
    DWORD dwVolume = 0;
};
// The calls of this process so far (oldest first); bClear empties the record.
std::vector<SoundEvent> RecordedSounds(bool bClear = true);
