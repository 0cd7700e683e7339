// CKeyboardApp: the library's application object, holding the two
// keyboards for as long as the library is loaded; only their windows come
// and go, and at most one of them exists at a time. A keyboard window the
// program leaves open goes with its CWnd when the library is unloaded.
#pragma once

#include "Keyboard1.h"
#include "Keyboard2.h"
#include "ui/Afx.h"

class CKeyboardApp : public CWinApp
{
public:
    CKeyboardApp();
    int ExitInstance() override;

    // Destroys whichever keyboard window exists and clears the filters.
    void CloseKeyboard();

    BOOL m_bCreated = FALSE;
    CKeyboard1 m_keyboard1;
    CKeyboard2 m_keyboard2;
};

extern CKeyboardApp theApp;
