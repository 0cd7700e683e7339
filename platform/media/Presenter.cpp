/*
 * Routes every video picture through one counting presenter. It stamps a serial on each picture,
 * stores the latest picture per owner in a process-wide keeper, and forwards it to whichever
 * presenter SetFramePresenter last installed. The keeper's map is guarded by one mutex, and the
 * count and the installed presenter are atomics, so Present may run on the streaming thread while
 * the window thread changes them.
 */
#include "media/Presenter.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {
std::mutex s_lock;
std::atomic<long> s_nCount{0};

class CKeepingPresenter final : public IFramePresenter
{
public:
    void Present(const PresentedFrame& frame) override
    {
        std::lock_guard lock(s_lock);
        // Only the latest frame per owner is kept; each one replaces the previous one.
        m_frames[frame.hOwner] = frame;
    }
    void Hide(HWND hOwner) override
    {
        std::lock_guard lock(s_lock);
        auto it = m_frames.find(hOwner);
        if (it != m_frames.end()) it->second.bVisible = false;
    }
    std::optional<PresentedFrame> Last(HWND hOwner)
    {
        std::lock_guard lock(s_lock);
        auto it = m_frames.find(hOwner);
        if (it == m_frames.end()) return std::nullopt;
        return it->second;
    }
    void Forget()
    {
        std::lock_guard lock(s_lock);
        m_frames.clear();
    }

private:
    std::map<HWND, PresentedFrame> m_frames;
};

CKeepingPresenter& Keeper()
{
    static CKeepingPresenter s_keeper;
    return s_keeper;
}

std::atomic<IFramePresenter*> s_pPresenter{WindowFramePresenter()};

// Counts and keeps every picture on its way to the presenter in use.
class CCountingPresenter final : public IFramePresenter
{
public:
    void Present(const PresentedFrame& frame) override
    {
        PresentedFrame counted = frame;
        // Pre-increment makes the first frame's serial 1, and the keeper and the installed
        // presenter both see the same serial.
        counted.nSerial = ++s_nCount;
        Keeper().Present(counted);
        if (IFramePresenter* pPresenter = s_pPresenter.load()) pPresenter->Present(counted);
    }
    void Hide(HWND hOwner) override
    {
        Keeper().Hide(hOwner);
        if (IFramePresenter* pPresenter = s_pPresenter.load()) pPresenter->Hide(hOwner);
    }
    // Placement is not recorded by the keeper; only the installed presenter sees it.
    void Place(HWND hOwner, const RECT& rcPlace, bool bVisible) override
    {
        if (IFramePresenter* pPresenter = s_pPresenter.load()) pPresenter->Place(hOwner, rcPlace, bVisible);
    }
};
}

void SetFramePresenter(IFramePresenter* pPresenter) { s_pPresenter = pPresenter; }

IFramePresenter& FramePresenter()
{
    static CCountingPresenter s_counting;
    return s_counting;
}

std::optional<PresentedFrame> LastPresentedFrame(HWND hOwner) { return Keeper().Last(hOwner); }
long PresentedFrameCount() { return s_nCount.load(); }
void ForgetPresentedFrames() { Keeper().Forget(); }
