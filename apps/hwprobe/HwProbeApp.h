// The application object: one instance per terminal, the screen upright,
// then the test menu.
#pragma once

#include "core/SingleInstance.h"
#include "ui/Afx.h"

class CHwProbeApp : public CWinApp
{
public:
    CHwProbeApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    CSingleInstance m_instance;
};
