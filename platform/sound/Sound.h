// The terminal's sound output: system sounds, wave files and wave images
// played through the wave device, and the device's volume. There is no
// loudspeaker: a sound "played" is a line in the root's sound record
// (sound/SoundRecord.h reads it back) and in the debug log.
#pragma once

#include <cstddef>

#include "core/WinTypes.h"

typedef HANDLE HWAVEOUT;
typedef UINT MMRESULT;

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_PURGE 0x0040u
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_ALIAS_ID 0x00110000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALPARAM 11u
#define WAVE_MAPPER UINT(-1)

// pszSound is a system sound name (SND_ALIAS: "SystemQuestion",
// "SystemAsterisk", "SystemExclamation", "SystemHand", "SystemDefault",
// "SystemStart", "SystemExit"), a wave file's terminal path (SND_FILENAME),
// or, with SND_MEMORY, the address of a wave image read in whole. Without a
// kind the name is tried as a system sound, then as a file. A sound that
// cannot be found plays "SystemDefault" unless SND_NODEFAULT is given; a
// wave image that does not read as RIFF/WAVE fails. SND_ASYNC returns at
// once; otherwise the call returns when the sound has played (on the
// terminal's clock). A new sound stops the one playing, unless SND_NOSTOP
// is given, which then fails. A null pszSound or SND_PURGE stops it.
// Sounds by resource or by alias number (SND_RESOURCE, SND_ALIAS_ID) are not
// carried: they fail with ERROR_NOT_SUPPORTED.
BOOL PlaySound(const WCHAR* pszSound, HMODULE hModule, DWORD fdwSound);

// The volume of the wave device (0 or WAVE_MAPPER): left channel in the low
// word, right in the high word. One volume for the whole terminal, kept in
// the root, so every process hears the same and it outlasts them.
MMRESULT waveOutGetVolume(HWAVEOUT hWaveOut, DWORD* pdwVolume);
MMRESULT waveOutSetVolume(HWAVEOUT hWaveOut, DWORD dwVolume);

// PlaySound of a wave image whose length the caller knows: an image whose
// RIFF header claims more than cbImage bytes is refused rather than read
// past its end. fdwSound as for PlaySound (SND_MEMORY implied).
BOOL PlaySoundImage(const BYTE* pImage, size_t cbImage, DWORD fdwSound);
