// The set-up every skinned dialog of the program shares: placed below the
// system bar, texts translated, the dialog and big fonts, the dark colours.
#pragma once

#include "ColorBkDialog.h"

constexpr COLORREF DEMOS_BACK = 0x282828;
constexpr COLORREF DEMOS_TEXT = 0x00E600;

// After the framework's OnInitDialog; the big font is the dialog font grown
// by nBigDelta, bold. The launcher changes the colours afterwards.
void ApplyDemosSkin(CColorBkDialog& dlg, int nBigDelta = 3);
// Gives the dialog's big font to each listed control.
void UseBigFont(CColorBkDialog& dlg, std::initializer_list<int> ids);
