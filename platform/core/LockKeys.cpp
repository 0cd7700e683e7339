#include "core/LockKeys.h"

#include "core/SharedState.h"

namespace {
constexpr int VK_CAPS_LOCK = 0x14;
constexpr int VK_NUM_LOCK = 0x90;
constexpr int VK_SCROLL_LOCK = 0x91;

// The key's bit in the shared toggle word; 0 for a key that is not a lock key.
uint32_t LockKeyBit(int nVirtKey)
{
    switch (nVirtKey) {
    case VK_CAPS_LOCK: return 1u << 0;
    case VK_NUM_LOCK: return 1u << 1;
    case VK_SCROLL_LOCK: return 1u << 2;
    default: return 0;
    }
}
}

bool IsLockKey(int nVirtKey) { return LockKeyBit(nVirtKey) != 0; }

bool PressLockKey(int nVirtKey)
{
    const uint32_t nBit = LockKeyBit(nVirtKey);
    if (nBit == 0) return false;
    // An atomic flip needs no shared lock, so callers may hold locks of their own.
    const uint32_t nBefore = __atomic_fetch_xor(&Shared().nLockKeyToggles, nBit, __ATOMIC_ACQ_REL);
    return (nBefore & nBit) == 0;
}

bool IsLockKeyOn(int nVirtKey)
{
    const uint32_t nBit = LockKeyBit(nVirtKey);
    return nBit != 0 && (__atomic_load_n(&Shared().nLockKeyToggles, __ATOMIC_ACQUIRE) & nBit) != 0;
}
