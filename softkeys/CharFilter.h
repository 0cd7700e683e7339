// The character filter shared by both keyboards: one character list or up
// to five ranges, module-global, tested before a character key is typed.
#pragma once

#include "core/WinTypes.h"

// Kinds of the list and of a range slot.
constexpr BYTE KEY_FILTER_NONE = 0;
constexpr BYTE KEY_FILTER_ALLOW = 1;
constexpr BYTE KEY_FILTER_DENY = 2;

constexpr int KEY_RANGE_SLOTS = 5;
constexpr int KEY_LIST_CHARS = 255;

struct KEY_CHAR_LIST {
    BYTE kind;
    BYTE count;
    char chars[KEY_LIST_CHARS];
};

struct KEY_RANGE_SLOT {
    BYTE kind;
    BYTE low;
    BYTE high;
};

BOOL SetCharListFilter(const char* pszChars, BYTE nCount, BOOL bAllow);
BOOL AddRangeFilter(BYTE nLow, BYTE nHigh, BOOL bAllow);
void RemoveRangeFilter(BYTE nLow, BYTE nHigh, BOOL bAllow);
void ClearCharFilters();
// Whether the keyboards may type the 8-bit character.
BOOL IsCharAllowed(BYTE c);
