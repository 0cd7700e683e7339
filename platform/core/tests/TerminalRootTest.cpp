#include <gtest/gtest.h>

#include <fstream>

#include "core/IniFile.h"
#include "core/Registry.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using TerminalRootTest = TerminalTest;

TEST_F(TerminalRootTest, FreshRootHasItsDefaultContents)
{
    EXPECT_TRUE(fs::exists(Host("Windows/MainMenu.ini")));
    EXPECT_TRUE(fs::exists(Host("Windows/PSConfig.psr")));
    EXPECT_TRUE(fs::is_directory(Host("Storage Card")));
    for (const char* folder : {"Check", "Photo", "Video"})
        EXPECT_TRUE(fs::is_directory(Host("Storage Card/SentravoData") / folder)) << folder;
    // The system's notification sound, a wave file.
    std::ifstream sound(Host("Windows/Notify.wav"), std::ios::binary);
    char header[12] = {};
    sound.read(header, sizeof header);
    EXPECT_EQ(std::string(header, 4) + std::string(header + 8, 4), "RIFFWAVE");
    // What the user deleted is not made again when the root is next used.
    fs::remove_all(Host("Storage Card/SentravoData/Photo"));
    fs::remove(Host("Windows/Notify.wav"));
    fs::remove(Host("Windows/PSConfig.psr"));
    UseTerminalRoot(Root());
    EXPECT_FALSE(fs::exists(Host("Storage Card/SentravoData/Photo")));
    EXPECT_FALSE(fs::exists(Host("Windows/Notify.wav")));
    EXPECT_FALSE(fs::exists(Host("Windows/PSConfig.psr")));
}

namespace {
std::wstring SystemVersion(const WCHAR* pszValue)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", 0, 0, &hKey) != ERROR_SUCCESS) return L"<no key>";
    WCHAR szText[64] = {};
    DWORD dwType = 0, cb = sizeof szText - sizeof(WCHAR);
    const LONG nResult = RegQueryValueEx(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(szText), &cb);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS && dwType == REG_SZ ? std::wstring(szText) : L"<no value>";
}
}

TEST_F(TerminalRootTest, FreshRootNamesNoPhoneModuleAndHoldsTheSystemsVersions)
{
    // No module chosen yet: the setting's own "nothing" rather than a value
    // no module list holds.
    EXPECT_EQ(CIniFile(L"/Windows/MainMenu.ini").GetString(L"BASE", L"PhoneModule"), L"NONE");
    EXPECT_EQ(SystemVersion(L"SystemBuilt"), L"Build 1.0.0");
    EXPECT_EQ(SystemVersion(L"SDKCABVersion"), L"1.0.0");

    // A root in use keeps its registry as it is.
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", 0, 0, &hKey), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(hKey, L"SDKCABVersion"), ERROR_SUCCESS);
    RegCloseKey(hKey);
    UseTerminalRoot(Root());
    EXPECT_EQ(SystemVersion(L"SDKCABVersion"), L"<no value>");
    EXPECT_EQ(SystemVersion(L"SystemBuilt"), L"Build 1.0.0");
}

TEST_F(TerminalRootTest, PathsResolveWithEitherSeparatorAndAnyCase)
{
    std::ofstream(Host("Windows/para.cal")) << "x";
    const wchar_t* names[] = {L"\\Windows\\para.cal", L"/WINDOWS/Para.CAL", L"windows\\PARA.cal",
                              L"/Storage Card/../Windows/./para.cal"};
    for (const wchar_t* name : names) {
        auto host = ResolveTerminalPath(name);
        ASSERT_TRUE(host) << name;
        EXPECT_EQ(*host, Root() / "Windows" / "para.cal");
    }
    // A file that does not exist yet keeps the case it was given.
    auto created = ResolveTerminalPath(L"/storage card/SentravoData/Check");
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, Root() / "Storage Card" / "SentravoData" / "Check");
}

TEST_F(TerminalRootTest, NoPathLeavesTheRoot)
{
    fs::create_symlink("/etc", Host("Windows/etc-link"));
    const struct { const wchar_t* name; long nError; } refused[] = {
        {L"..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
        {L"/Windows/../../x", ERROR_ACCESS_DENIED},
        {L"/Windows/etc-link/passwd", ERROR_ACCESS_DENIED},
        {L"/WINDOWS/ETC-LINK", ERROR_ACCESS_DENIED},
        {L"/.terminal/registry", ERROR_ACCESS_DENIED},
        {L"\\.TERMINAL", ERROR_ACCESS_DENIED},
        {L"C:\\Windows\\x", ERROR_INVALID_NAME},
        {L"a\nb", ERROR_INVALID_NAME},
        {L"", ERROR_INVALID_NAME},
    };
    for (const auto& c : refused) {
        auto host = ResolveTerminalPath(c.name);
        ASSERT_FALSE(host) << c.name;
        EXPECT_EQ(host.Error(), c.nError);
    }
    // A host path is just a path in the terminal's own file system.
    auto inside = ResolveTerminalPath(L"/etc/passwd");
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, Root() / "etc" / "passwd");
}
