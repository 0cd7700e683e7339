// The application object: the screen upright, then the endurance dialog.
#pragma once

#include "ui/Afx.h"

class CBurnRunApp : public CWinApp
{
public:
    CBurnRunApp();
    BOOL InitInstance() override;
};
