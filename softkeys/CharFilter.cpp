// The character filter of the keyboards.
#include "CharFilter.h"

#include <cstring>

namespace {
KEY_CHAR_LIST s_charList{};
KEY_RANGE_SLOT s_rangeSlots[KEY_RANGE_SLOTS]{};
}

BOOL SetCharListFilter(const char* pszChars, BYTE nCount, BOOL bAllow)
{
    if (pszChars == nullptr) return FALSE;
    s_charList.kind = bAllow ? KEY_FILTER_ALLOW : KEY_FILTER_DENY;
    s_charList.count = nCount;
    // The count is a byte, so it never exceeds the 255 slots of the list.
    std::memcpy(s_charList.chars, pszChars, nCount);
    return TRUE;
}

BOOL AddRangeFilter(BYTE nLow, BYTE nHigh, BOOL bAllow)
{
    for (KEY_RANGE_SLOT& slot : s_rangeSlots) {
        if (slot.kind != KEY_FILTER_NONE) continue;
        slot.kind = bAllow ? KEY_FILTER_ALLOW : KEY_FILTER_DENY;
        slot.low = nLow;
        slot.high = nHigh;
        return TRUE;
    }
    return FALSE;
}

void RemoveRangeFilter(BYTE nLow, BYTE nHigh, BOOL bAllow)
{
    const BYTE kind = bAllow ? KEY_FILTER_ALLOW : KEY_FILTER_DENY;
    for (KEY_RANGE_SLOT& slot : s_rangeSlots) {
        if (slot.kind == kind && slot.low == nLow && slot.high == nHigh) {
            slot.kind = KEY_FILTER_NONE;
            return;
        }
    }
}

void ClearCharFilters()
{
    s_charList.kind = KEY_FILTER_NONE;
    for (KEY_RANGE_SLOT& slot : s_rangeSlots) slot.kind = KEY_FILTER_NONE;
}

BOOL IsCharAllowed(BYTE c)
{
    // A list overrules the ranges for as long as it is set.
    if (s_charList.kind != KEY_FILTER_NONE) {
        const bool bListed = std::memchr(s_charList.chars, c, s_charList.count) != nullptr;
        return (s_charList.kind == KEY_FILTER_ALLOW) == bListed;
    }
    bool bActive = false;
    for (const KEY_RANGE_SLOT& slot : s_rangeSlots) {
        if (slot.kind == KEY_FILTER_NONE) continue;
        bActive = true;
        if (slot.low <= c && c <= slot.high) return slot.kind == KEY_FILTER_ALLOW;
    }
    // Once any range is set, what none of them holds is refused, even when
    // every range is a deny range.
    return !bActive;
}
