// The application object: one instance per terminal, the photo dialog.
#pragma once

#include "ui/Afx.h"

class CPhotoApp : public CWinApp
{
public:
    CPhotoApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    HANDLE m_hMutex = nullptr;
};
