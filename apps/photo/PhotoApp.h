// The application object: one instance per terminal, the photo dialog.
#pragma once

#include "core/SingleInstance.h"
#include "ui/Afx.h"

class CPhotoApp : public CWinApp
{
public:
    CPhotoApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    CSingleInstance m_instance;
};
