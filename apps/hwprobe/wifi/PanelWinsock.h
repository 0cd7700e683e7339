// Winsock's start-up and clean-up as the TCP client panel asks for them.
// Apart from the panel: the platform's Winsock header declares a SOCKET of
// its own, which the panel's NetSock header declares otherwise.
#pragma once

#include "core/WinTypes.h"

// By default the platform's Winsock, which counts start-ups per process.
class CPanelWinsock
{
public:
    virtual ~CPanelWinsock() = default;
    // 0 when started, else a Winsock error, as WSAStartup.
    virtual int Startup(WORD wVersion);
    virtual int Cleanup();
};
