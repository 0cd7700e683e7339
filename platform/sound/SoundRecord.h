// Reading back what the terminal played: the root's sound record, one line
// per sound, for tests and tools (no terminal server involved).
#pragma once

#include <string>
#include <vector>

#include "core/WinTypes.h"

struct PlayedSound {
    std::string outcome;      // "played", "refused" or "stopped"
    std::string what;         // "alias:SystemQuestion", "file:/Windows/Notify.wav", "memory:1234"
    std::string format;       // "PCM 22050 Hz 16-bit 1 ch", "system sound"; the reason when refused
    DWORD dwDurationMs = 0;   // from the wave header (0 for a system sound)
    DWORD dwVolume = 0;       // the wave device's volume when it played
    std::string mode;         // "sync", "async" or "async loop"
};

// Every line of the current root's record, oldest first.
std::vector<PlayedSound> PlayedSounds();
// Empties the record.
void ClearPlayedSounds();
