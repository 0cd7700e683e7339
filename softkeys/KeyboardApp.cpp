// The keyboard library's application object.
#include "KeyboardApp.h"

#include "CharFilter.h"

CKeyboardApp theApp;

CKeyboardApp::CKeyboardApp() : CWinApp(L"SoftKeys") {}

int CKeyboardApp::ExitInstance()
{
    CloseKeyboard();
    return CWinApp::ExitInstance();
}

// Leaves alone any keyboard without a window; the filters and m_bCreated are reset in every case.
void CKeyboardApp::CloseKeyboard()
{
    if (m_keyboard1.m_hWnd) m_keyboard1.DestroyWindow();
    if (m_keyboard2.m_hWnd) m_keyboard2.DestroyWindow();
    ClearCharFilters();
    m_bCreated = FALSE;
}
