// The recorded sound output.
#include "Sound.h"

#include <mutex>

#include "UtilBase.h"

namespace {
// s_lock guards s_events. Every function below takes it for its whole body.
std::mutex s_lock;
std::vector<SoundEvent> s_events;
}

// A null name is refused and nothing is recorded. The module argument is ignored.
BOOL PlaySound(const WCHAR* pszSound, HMODULE, DWORD fdwSound)
{
    if (pszSound == nullptr) return FALSE;
    RetailMsg(L"PlaySound: %s", pszSound);
    std::lock_guard lock(s_lock);
    s_events.push_back(SoundEvent{pszSound, fdwSound, 0});
    return TRUE;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD dwVolume)
{
    std::lock_guard lock(s_lock);
    // An empty name marks a volume change.
    s_events.push_back(SoundEvent{L"", 0, dwVolume});
    return MMSYSERR_NOERROR;
}

std::vector<SoundEvent> RecordedSounds(bool bClear)
{
    std::lock_guard lock(s_lock);
    // A copy is returned, so later calls do not change the caller's vector. Clearing happens under
    // the same lock, so no event is lost between the copy and the clear.
    std::vector<SoundEvent> events = s_events;
    if (bClear) s_events.clear();
    return events;
}
