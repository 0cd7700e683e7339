// The library's application object: the model code read once at load and
// the camera manager, created at the first successful CAM_CameraInit.
#pragma once

#include <memory>

#include "CameraMgr.h"
#include "core/WinTypes.h"

class CCamHubApp
{
public:
    CCamHubApp();
    ~CCamHubApp();

    BYTE m_nModelCode = 0;
    std::unique_ptr<CCameraMgr> m_pCameraMgr;
};

CCamHubApp& TheApp();
