// The language settings of a module: its language INI (null when
// "/Windows/MainMenu.ini" names none) and the dialog font height.
#pragma once

#include "core/IniFile.h"

extern CIniFile* g_pLangIni;
extern int g_nFontSize;

// Loads "Language" and "FontSize" of [BASE] once per module; nothing
// happens when a language INI is loaded already.
void LoadLanguageIni();
