// The KEY_ exports: thin calls on the application object's keyboards and
// on the character filter.
#include "SoftKeys.h"

#include "CharFilter.h"
#include "KeyResources.h"
#include "KeyboardApp.h"

namespace {
// The keyboard the calls act on: the grid keyboard when its window exists,
// else the QWERTY keyboard when its window exists, else none.
CWnd* CurrentKeyboard()
{
    // The grid keyboard is tested first, so if both windows existed every export would act on the
    // grid keyboard.
    if (theApp.m_keyboard1.m_hWnd) return &theApp.m_keyboard1;
    if (theApp.m_keyboard2.m_hWnd) return &theApp.m_keyboard2;
    return nullptr;
}
}

// Exported without the module-state switch: it touches no window.
extern "C" BOOL KEY_AddCharsFilter(const char* chars, unsigned char count, BOOL allow) noexcept
{
    return SetCharListFilter(chars, count, allow);
}

extern "C" BOOL KEY_AddRangeFilter(unsigned char low, unsigned char high, BOOL allow) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AddRangeFilter(low, high, allow);
}

extern "C" void KEY_RemoveCharFilter(unsigned char low, unsigned char high, BOOL allow) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    RemoveRangeFilter(low, high, allow);
}

extern "C" void KEY_RemoveAllCharFilter(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    ClearCharFilters();
}

extern "C" BOOL KEY_CreateKeyboard(KEY_KIND kind, CWnd* parent, const RECT* rect, BOOL popup, UINT id) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (rect == nullptr) return FALSE;
    if (kind == KEY_KIND_GRID) {
        // Either kind's success sets m_bCreated, so while it stays set a second create of either
        // kind returns FALSE.
        if (theApp.m_bCreated || theApp.m_keyboard1.m_hWnd) return FALSE;
        if (!theApp.m_keyboard1.CreateKeyboard(parent, rect, popup, id)) return FALSE;
    } else {
        if (theApp.m_bCreated || theApp.m_keyboard2.m_hWnd) return FALSE;
        if (!theApp.m_keyboard2.CreateKeyboard(parent, rect, popup, id)) return FALSE;
    }
    // Reached only after a successful creation. A failed CreateKeyboard leaves the flag as it was,
    // so the caller may try again.
    theApp.m_bCreated = TRUE;
    return TRUE;
}

extern "C" void KEY_CloseKeyboard(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    theApp.CloseKeyboard();
}

extern "C" void KEY_DisableKeyboardHide(BOOL disable) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd* pKeyboard = CurrentKeyboard();
    // With no keyboard window this call does nothing.
    if (pKeyboard == &theApp.m_keyboard1) theApp.m_keyboard1.SetHidePermission(disable);
    else if (pKeyboard == &theApp.m_keyboard2) theApp.m_keyboard2.SetHidePermission(disable);
}

extern "C" KEY_MODE KEY_GetKeyboardMode(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd* pKeyboard = CurrentKeyboard();
    if (pKeyboard == &theApp.m_keyboard1) return theApp.m_keyboard1.GetKeyboardMode();
    if (pKeyboard == &theApp.m_keyboard2) return theApp.m_keyboard2.GetKeyboardMode();
    // With no keyboard window the result is 0, which the caller cannot tell apart from mode 0.
    return 0;
}

extern "C" void KEY_SetKeyboardMode(KEY_MODE mode) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd* pKeyboard = CurrentKeyboard();
    if (pKeyboard == &theApp.m_keyboard1) theApp.m_keyboard1.SetKeyboardMode(mode);
    else if (pKeyboard == &theApp.m_keyboard2) theApp.m_keyboard2.SetKeyboardMode(mode);
}

extern "C" BOOL KEY_IsKeyboardVisible(void) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd* pKeyboard = CurrentKeyboard();
    // FALSE when no keyboard window exists.
    return pKeyboard && pKeyboard->IsWindowVisible() ? TRUE : FALSE;
}

extern "C" void KEY_MoveKeyboard(const RECT* rect) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd* pKeyboard = CurrentKeyboard();
    if (pKeyboard == nullptr || rect == nullptr) return;
    // MoveWindow takes screen coordinates for a top-level window and parent client coordinates for
    // a child. The whole window is then invalidated so that the cells, which are sized from the
    // client rectangle, are redrawn.
    pKeyboard->MoveWindow(rect, TRUE);
    pKeyboard->Invalidate();
}

extern "C" void KEY_SetReceiveWindow(CWnd* wnd) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd* pKeyboard = CurrentKeyboard();
    if (pKeyboard == &theApp.m_keyboard1) theApp.m_keyboard1.SetReceiveWindow(wnd);
    else if (pKeyboard == &theApp.m_keyboard2) theApp.m_keyboard2.SetReceiveWindow(wnd);
}

extern "C" void KEY_SetTextFont(CFont* font) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Only the pointer is stored, and nothing is repainted here. Key labels pick the font up at
    // their next paint, but a grid magnifier that already exists keeps the copy it made in
    // OnCreate.
    g_pTextFont = font;
}

extern "C" void KEY_ShowKeyboard(BOOL show) noexcept
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // SW_SHOWNOACTIVATE leaves the activation with the window that receives the keys.
    if (CWnd* pKeyboard = CurrentKeyboard()) pKeyboard->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}
