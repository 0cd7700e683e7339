// The application object: one copy per terminal, the launcher as its only
// window.
#pragma once

#include "core/SingleInstance.h"
#include "ui/Afx.h"

class CDemosApp : public CWinApp
{
public:
    CDemosApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    CSingleInstance m_instance;
};
