#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Strings.h"
#include "core/testing/KillWhileRepeating.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using IniFileTest = TerminalTest;

TEST_F(IniFileTest, ReadsWritesAndSavesOnlyWhenChanged)
{
    {
        CIniFile ini(L"\\Windows\\MainMenu.ini", CIniFile::Mode::ReadWrite);
        ASSERT_TRUE(ini.IsLoaded());
        EXPECT_EQ(ini.GetString(L"BASE", L"Language"), L"English");
        EXPECT_EQ(ini.GetLong(L"base", L"missing", 7), 7);
        ini.SetLong(L"BASE", L"TestMode", 0);  // same value: nothing changes
        EXPECT_FALSE(ini.IsChanged());
        const auto before = fs::last_write_time(Host("Windows/MainMenu.ini"));
        EXPECT_TRUE(ini.Save());
        EXPECT_EQ(fs::last_write_time(Host("Windows/MainMenu.ini")), before);
        ini.SetLong(L"BASE", L"TestMode", 1);
        ini.SetString(L"GPRS_APN", L"1", L"CMNET");
        EXPECT_TRUE(ini.Save());
    }
    // Another process reads what was saved.
    const pid_t child = fork();
    if (child == 0) {
        CIniFile ini(L"/windows/mainmenu.ini");
        _exit(ini.GetLong(L"BASE", L"TestMode") == 1 && ini.GetString(L"GPRS_APN", L"1") == L"CMNET" ? 0 : 1);
    }
    int nStatus = 0;
    waitpid(child, &nStatus, 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndCanBeCreated)
{
    CIniFile ini(L"/Windows/Language.ini", CIniFile::Mode::ReadWrite);
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_EQ(ini.GetString(L"Main", L"OK", L"OK"), L"OK");
    ini.SetString(L"Main", L"OK", L"Ja");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(CIniFile(L"/Windows/Language.ini").GetString(L"Main", L"OK"), L"Ja");
    // A read-only view never writes.
    CIniFile view(L"/Windows/Language.ini");
    view.SetString(L"Main", L"OK", L"Nein");
    EXPECT_FALSE(view.Save());
    EXPECT_EQ(CIniFile(L"/Windows/Language.ini").GetString(L"Main", L"OK"), L"Ja");
}

namespace {
std::set<std::wstring> Listed(const WCHAR* pszPattern)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(pszPattern, &data);
    if (hFind == INVALID_HANDLE_VALUE) return names;
    do names.insert(data.cFileName);
    while (FindNextFile(hFind, &data));
    FindClose(hFind);
    return names;
}
}

TEST_F(IniFileTest, SavesKilledHalfWayLeaveNothingTheProgramsSee)
{
    // A stress run saving its counter as fast as it can, killed at a
    // different moment each time, as the terminal's power key does.
    for (int nRun = 0; nRun < 30; ++nRun) {
        KillWhileRepeating(
            [](int i) {
                CIniFile ini(L"/Temp/Stress.ini", CIniFile::Mode::ReadWrite);
                ini.SetLong(L"Run", L"Count", i);
                ini.SetString(L"Run", L"Pad", std::wstring(size_t(20000 + i % 7), L'x'));
                ini.Save();
            },
            unsigned(nRun * 200));
        EXPECT_EQ(Listed(L"/Temp/*"), std::set<std::wstring>{L"Stress.ini"}) << "run " << nRun;
        EXPECT_GE(CIniFile(L"/Temp/Stress.ini").GetString(L"Run", L"Pad").size(), 20000u) << "run " << nRun;
    }
    // The next writer clears what a kill left.
    {
        CIniFile ini(L"/Temp/Stress.ini", CIniFile::Mode::ReadWrite);
        ini.SetLong(L"Run", L"Count", -1);
        EXPECT_TRUE(ini.Save());
    }
    std::set<std::string> onHost;
    for (const auto& entry : fs::directory_iterator(Host("Temp"))) onHost.insert(entry.path().filename().string());
    EXPECT_EQ(onHost, std::set<std::string>{"Stress.ini"});
}
