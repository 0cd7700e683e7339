// The application object: one instance per terminal, the command line
// carried out without a window, else the main dialog.
#pragma once

#include "core/SingleInstance.h"
#include "ui/Afx.h"

class CWirelessApp : public CWinApp
{
public:
    CWirelessApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    CSingleInstance m_instance;
};
