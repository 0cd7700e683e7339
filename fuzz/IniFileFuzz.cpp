// INI files as the terminal's programs read them ("/Windows/MainMenu.ini" and
// the language files): written into the scratch root, loaded through
// CIniFile, every section and key read back in each form, then one value
// changed and the file saved and loaded again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData > 16384) return 0;
    static const std::filesystem::path host = [] {
        const std::filesystem::path root = fuzz::UseScratchRoot();
        std::filesystem::create_directories(root / "Windows");
        return root / "Windows" / "Fuzz.ini";
    }();
    fuzz::WriteFileBytes(host, std::span<const uint8_t>(pData, cbData));

    {
        CIniFile ini(L"/Windows/Fuzz.ini");
        CSimpleIniW::TNamesDepend sections;
        ini.Ini().GetAllSections(sections);
        for (const auto& section : sections) {
            for (const std::wstring& key : ini.GetKeys(section.pItem)) {
                (void)ini.GetString(section.pItem, key.c_str());
                (void)ini.GetLong(section.pItem, key.c_str(), -1);
                (void)ini.GetBool(section.pItem, key.c_str(), false);
            }
        }
    }
    {
        CIniFile ini(L"/Windows/Fuzz.ini", CIniFile::Mode::ReadWrite);
        ini.SetString(L"BASE", L"CamerasVersion", L"fuzz");
        if (!ini.Save()) return 0;
    }
    CIniFile again(L"/Windows/Fuzz.ini");
    if (again.IsLoaded() && again.GetString(L"BASE", L"CamerasVersion") != L"fuzz") std::abort();
    return 0;
}
