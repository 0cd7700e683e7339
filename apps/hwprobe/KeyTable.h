// The keypad picture of the key test: one entry per key of the terminal's
// 41-key pad, and the search from a pressed key's code to its entry.
#pragma once

#include "core/WinTypes.h"

struct KeyTestEntry {
    WORD wPrimaryCode;     // main meaning's virtual-key code; 0 none
    WORD wSecondaryCode;   // second meaning's (a digit or sign); 0 none
    WCHAR szSecondary[2];
    WCHAR szPrimary[6];
    RECT rcKey;            // in the picture; moved into the dialog once a process
    BYTE flags;            // KEY_LIT_PRIMARY, KEY_LIT_SECONDARY
};

constexpr BYTE KEY_LIT_PRIMARY = 0x01;
constexpr BYTE KEY_LIT_SECONDARY = 0x02;
constexpr int KEY_COUNT = 41;

// The pad, as the process keeps it between runs of the test.
extern KeyTestEntry g_keyTable[KEY_COUNT];

struct KeyMatch {
    int nIndex = -1;   // -1: no key of the pad
    BYTE bit = 0;      // the meaning that matched
};
// The entry a key code lights: its first primary match, else its one
// secondary match, else of two the one whose sign the key types on a US
// keyboard with Shift as given.
KeyMatch FindKey(const KeyTestEntry (&table)[KEY_COUNT], UINT nKey, bool bShift);
