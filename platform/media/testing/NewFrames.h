// Test support: live frames reaching the screen.
#pragma once

#include "core/testing/WaitUntil.h"
#include "media/Presenter.h"

// Waits in real time until n more pictures than now have been presented by
// any presenter of this process. The count goes on across cameras and
// tests, so only frames after the call tell that the camera in front runs.
inline bool WaitForNewFrames(long n = 2)
{
    const long nFrom = PresentedFrameCount();
    return WaitUntil([&] { return PresentedFrameCount() >= nFrom + n; });
}
