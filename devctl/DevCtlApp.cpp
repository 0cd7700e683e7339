#include "DevCtlApp.h"

#include "DevCtl.h"
#include "Power.h"

namespace {
CDevCtlApp theApp;
}

CDevCtlApp& TheApp() { return theApp; }

CDevCtlApp::CDevCtlApp() { InitInstance(); }

CDevCtlApp::~CDevCtlApp() { ExitInstance(); }

BOOL CDevCtlApp::InitInstance()
{
    // Loading never fails on account of these steps: a terminal without the
    // identity driver or the settings file still gets a working library.
    DEV_GetModel();
    return TRUE;
}

int CDevCtlApp::ExitInstance()
{
    ClosePowerMutex();
    return 0;
}
