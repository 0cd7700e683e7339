#include "DevCtlApp.h"

#include "DevCtl.h"
#include "LanguageIni.h"
#include "Phone.h"
#include "Power.h"
#include "bluetooth/Bluetooth.h"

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
    LoadLanguageIni();
    PHONE_InitPhoneModule();
    // Sockets of the calling program and of the Bluetooth calls work once
    // the library is loaded; a stack that refuses is found at their first use.
    WSADATA data{};
    WSAStartup(0x0001, &data);
    return TRUE;
}

int CDevCtlApp::ExitInstance()
{
    // The dialogs only borrowed the language settings; they go with the library.
    delete g_pLangIni;
    g_pLangIni = nullptr;
    ClosePhonePort();
    ClosePowerMutex();
    WSACleanup();
    return 0;
}
