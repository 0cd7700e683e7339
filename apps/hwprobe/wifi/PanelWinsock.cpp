// The TCP client panel's Winsock start-up on the platform's Winsock.
#include "PanelWinsock.h"

#include "ProbeCalls.h"
#include "bluetooth/Bluetooth.h"

int CPanelWinsock::Startup(WORD wVersion)
{
    WSADATA data{};
    return WSAStartup(wVersion, &data);
}

int CPanelWinsock::Cleanup() { return WSACleanup(); }

CPanelWinsock& CProbeCalls::Winsock()
{
    static CPanelWinsock s_winsock;
    return s_winsock;
}
