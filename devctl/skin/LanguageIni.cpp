#include "LanguageIni.h"

// One set per module that carries the skin: each library and program links
// its own copy of this static library.
CIniFile* g_pLangIni = nullptr;
int g_nFontSize = -11;

void LoadLanguageIni()
{
    if (g_pLangIni) return;
    CIniFile settings(L"/Windows/MainMenu.ini");
    if (!settings.IsLoaded()) return;
    const std::wstring language = settings.GetString(L"BASE", L"Language", L"");
    if (language.empty()) return;
    g_nFontSize = int(settings.GetLong(L"BASE", L"FontSize", -11));
    auto* pIni = new CIniFile(language);
    if (!pIni->IsLoaded()) {
        delete pIni;
        return;
    }
    g_pLangIni = pIni;
}
