#include "CamHubApp.h"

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

CCameraMgr* CreateCameraMgr(int nModelCode)
{
    switch (nModelCode) {
    case 1: return new CSnt2CameraMgr();
    case 2: return new CSnt2WetCameraMgr();
    case 3: return new CSnt2V5CameraMgr();
    case 5: return new CSnt3CameraMgr();
    case 6: return new CSnt3V4CameraMgr();
    case 7: return new CSnt3V5CameraMgr();
    case 15: return new CSnt221CameraMgr();
    case 20: return new CRWVVCameraMgr();
    case 30: return new CKT6KCameraMgr();
    default: return nullptr;
    }
}
