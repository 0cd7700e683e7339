#include "DevCtlApp.h"

#include "DevCtl.h"
#include "Phone.h"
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
    // FIXME: the language settings of the dialogs load here once the skin
    // serves this library.
    PHONE_InitPhoneModule();
    return TRUE;
}

int CDevCtlApp::ExitInstance()
{
    ClosePhonePort();
    ClosePowerMutex();
    return 0;
}
