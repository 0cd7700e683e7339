#include "CamHubApp.h"

#include <new>

#include "DevCtl.h"
#include "Snt2CameraMgr.h"
#include "Snt3CameraMgr.h"

namespace {
CCamHubApp theApp;
}

CCamHubApp& TheApp() { return theApp; }

CCamHubApp::CCamHubApp() : m_nModelCode(BYTE(DEV_GetModel())) {}

// The manager's destructor closes the camera and frees the pipeline.
CCamHubApp::~CCamHubApp() = default;

// Without memory there is no manager, and the caller says so: the exports
// never throw.
CCameraMgr* CreateCameraMgr(int nModelCode)
{
    switch (nModelCode) {
    case 1: return new (std::nothrow) CSnt2CameraMgr();
    case 2: return new (std::nothrow) CSnt2WetCameraMgr();
    case 3: return new (std::nothrow) CSnt2V5CameraMgr();
    case 5: return new (std::nothrow) CSnt3CameraMgr();
    case 6: return new (std::nothrow) CSnt3V4CameraMgr();
    case 7: return new (std::nothrow) CSnt3V5CameraMgr();
    case 15: return new (std::nothrow) CSnt221CameraMgr();
    case 20: return new (std::nothrow) CRWVVCameraMgr();
    case 30: return new (std::nothrow) CKT6KCameraMgr();
    default: return nullptr;
    }
}
