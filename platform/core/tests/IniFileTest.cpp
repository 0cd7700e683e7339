/*
 * These tests exercise CIniFile against a fresh terminal root from the TerminalTest fixture, whose
 * files are reached on the host through Host(). They check reads with defaults, saves that write
 * only when something changed, read-only views that refuse to save, saves killed halfway that
 * leave no stray file, and refusal to overwrite a file that could not be read. They also check
 * writers open at the same time, whose saves merge with each other. Forked children and RunInChild
 * run the other process and report back through their exit code.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/Files.h"
#include "core/IniFile.h"
#include "core/LastError.h"
#include "core/Strings.h"
#include "core/testing/ChildProcess.h"
#include "core/testing/HostFile.h"
#include "core/testing/KillWhileRepeating.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using IniFileTest = TerminalTest;

TEST_F(IniFileTest, ReadsWritesAndSavesOnlyWhenChanged)
{
    {
        // The file is opened with backslashes and mixed case, while the child below opens it with
        // slashes in lower case, so both spellings must name the same file.
        CIniFile ini(L"\\Windows\\MainMenu.ini", CIniFile::Mode::ReadWrite);
        ASSERT_TRUE(ini.IsLoaded());
        EXPECT_EQ(ini.GetString(L"BASE", L"Language"), L"English");
        // The section is given in lower case and the key is absent, so the default 7 is returned.
        EXPECT_EQ(ini.GetLong(L"base", L"missing", 7), 7);
        ini.SetLong(L"BASE", L"TestMode", 0);  // same value: nothing changes
        EXPECT_FALSE(ini.IsChanged());
        // The host file's write time is taken here, so the next check can show that Save returned
        // true yet wrote nothing while IsChanged was false.
        const auto before = fs::last_write_time(Host("Windows/MainMenu.ini"));
        EXPECT_TRUE(ini.Save());
        EXPECT_EQ(fs::last_write_time(Host("Windows/MainMenu.ini")), before);
        ini.SetLong(L"BASE", L"TestMode", 1);
        // Two changes in two sections go out in one Save, and the child checks both of them.
        ini.SetString(L"GPRS_APN", L"1", L"CMNET");
        EXPECT_TRUE(ini.Save());
    }
    // Another process reads what was saved.
    const pid_t child = fork();
    if (child == 0) {
        CIniFile ini(L"/windows/mainmenu.ini");
        // The exit code carries the verdict: 0 only if both saved values read back in a separate
        // process.
        _exit(ini.GetLong(L"BASE", L"TestMode") == 1 && ini.GetString(L"GPRS_APN", L"1") == L"CMNET" ? 0 : 1);
    }
    int nStatus = 0;
    waitpid(child, &nStatus, 0);
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndCanBeCreated)
{
    // A fresh root has no such file, so IsLoaded is false, but reads still return their defaults.
    CIniFile ini(L"/Windows/Language.ini", CIniFile::Mode::ReadWrite);
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_EQ(ini.GetString(L"Main", L"OK", L"OK"), L"OK");
    ini.SetString(L"Main", L"OK", L"Ja");
    // Save creates the file that was missing.
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(CIniFile(L"/Windows/Language.ini").GetString(L"Main", L"OK"), L"Ja");
    // A read-only view never writes.
    CIniFile view(L"/Windows/Language.ini");
    // Opened without a mode, the view is read-only. SetString changes only its memory, and Save
    // returns false and leaves the file as it was.
    view.SetString(L"Main", L"OK", L"Nein");
    EXPECT_FALSE(view.Save());
    EXPECT_EQ(CIniFile(L"/Windows/Language.ini").GetString(L"Main", L"OK"), L"Ja");
}

namespace {
// Collects the names matched by a FindFirstFile pattern. If nothing matches, it returns an empty
// set, so comparing with a one-name set catches both a missing file and any leftover.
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
        // The second argument grows by 200 each run, so across the 30 runs the kill lands at a
        // different moment of a save.
        KillWhileRepeating(
            [](int i) {
                CIniFile ini(L"/Temp/Stress.ini", CIniFile::Mode::ReadWrite);
                ini.SetLong(L"Run", L"Count", i);
                // The Pad length cycles from 20000 to 20006 with i % 7, so consecutive saves also
                // change the file's size. For example, i = 10 gives 20003 characters.
                ini.SetString(L"Run", L"Pad", std::wstring(size_t(20000 + i % 7), L'x'));
                ini.Save();
            },
            unsigned(nRun * 200));
        // Only Stress.ini may remain after a kill; a temporary left by a half-finished save would
        // show up in this listing.
        EXPECT_EQ(Listed(L"/Temp/*"), std::set<std::wstring>{L"Stress.ini"}) << "run " << nRun;
        // A Pad of at least 20000 characters proves the file holds one whole save, not a torn one.
        EXPECT_GE(CIniFile(L"/Temp/Stress.ini").GetString(L"Run", L"Pad").size(), 20000u) << "run " << nRun;
    }
    // The next writer clears what a kill left.
    {
        CIniFile ini(L"/Temp/Stress.ini", CIniFile::Mode::ReadWrite);
        ini.SetLong(L"Run", L"Count", -1);
        EXPECT_TRUE(ini.Save());
    }
    std::set<std::string> onHost;
    // The host folder is also listed directly, so the check does not rest only on the terminal's
    // own listing.
    for (const auto& entry : fs::directory_iterator(Host("Temp"))) onHost.insert(entry.path().filename().string());
    EXPECT_EQ(onHost, std::set<std::string>{"Stress.ini"});
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverWrittenFromDefaults)
{
    const fs::path file = Host("Windows/MainMenu.ini");
    // The original bytes are kept, so each case can show the file was never written.
    const std::string before = ReadHostFile(file);
    const struct {
        const char* pszWhat;
        ChildLimit limit;
        DWORD dwError;
    } cases[] = {
        {"mode 000", ChildLimit::NO_FILE_PRIVILEGE, ERROR_ACCESS_DENIED},
        {"no descriptor left", ChildLimit::NO_DESCRIPTORS, ERROR_TOO_MANY_OPEN_FILES},
    };
    for (const auto& c : cases) {
        // Mode 000 is set from the parent before the child starts. The descriptor case leaves
        // permissions alone and relies on the limit RunInChild applies.
        if (c.limit == ChildLimit::NO_FILE_PRIVILEGE) fs::permissions(file, fs::perms::none);
        // Each case runs in a child so its limit ends with it. The child returns 1 if any of its
        // expectations failed.
        const int nChild = RunInChild(
            [&] {
                CIniFile ini(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
                EXPECT_FALSE(ini.IsLoaded());
                EXPECT_EQ(ini.LoadError(), c.dwError);
                ini.SetString(L"BASE", L"Language", L"Deutsch");
                // Even with a value set, Save must refuse: writing from the defaults would replace
                // the whole file. GetLastError then gives the same code as the load.
                EXPECT_FALSE(ini.Save());
                EXPECT_EQ(GetLastError(), c.dwError);
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            c.limit);
        // Permissions are restored before any assertion, so a failing ASSERT still leaves the file
        // readable.
        fs::permissions(file, fs::perms(0644));
        ASSERT_NE(nChild, CHILD_LIMIT_UNAVAILABLE) << c.pszWhat;
        EXPECT_EQ(nChild, 0) << c.pszWhat;
        EXPECT_EQ(ReadHostFile(file), before) << c.pszWhat;
    }
}

TEST_F(IniFileTest, WritersOpenTogetherNeitherWaitForEachOtherNorLoseValues)
{
    // Two writers alive in one thread, as a dialog and a helper it calls
    // may have: each saves its own changes onto what the other saved.
    const int nSameThread = RunInChild([] {
        CIniFile first(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
        // Both writers load before either saves; opening the second must not wait on the first.
        CIniFile second(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
        first.SetString(L"GPRS_APN", L"1", L"CMNET");
        first.DeleteKey(L"BASE", L"USBLock");
        second.SetLong(L"BASE", L"TestMode", 1);
        // second saves first, then first saves its changes onto a file that already holds
        // TestMode=1, so the merge must keep that value.
        if (!second.Save() || !first.Save()) return 1;
        // The first now reads what both saved.
        return first.GetLong(L"BASE", L"TestMode") == 1 ? 0 : 2;
    });
    EXPECT_EQ(nSameThread, 0);
    {
        CIniFile ini(L"/Windows/MainMenu.ini");
        EXPECT_EQ(ini.GetString(L"GPRS_APN", L"1"), L"CMNET");
        EXPECT_EQ(ini.GetLong(L"BASE", L"TestMode"), 1);
        // The key that first deleted stays gone after both saves, so a deletion merges like a set.
        EXPECT_EQ(ini.GetString(L"BASE", L"USBLock", L"gone"), L"gone");
        EXPECT_EQ(ini.GetString(L"BASE", L"Language"), L"English");
    }

    // A writer kept open (across a message box, say) holds up no other
    // process's save, and neither loses the other's value.
    CIniFile open(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
    // open holds an unsaved change while the child saves, and the child must finish without
    // waiting on it.
    open.SetString(L"GPRS_APN", L"2", L"UNINET");
    EXPECT_EQ(RunInChild([] {
                  CIniFile other(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
                  other.SetLong(L"BASE", L"FontSize", 2);
                  return other.Save() ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(open.Save());
    CIniFile ini(L"/Windows/MainMenu.ini");
    EXPECT_EQ(ini.GetString(L"GPRS_APN", L"2"), L"UNINET");
    EXPECT_EQ(ini.GetLong(L"BASE", L"FontSize"), 2);

    // The later save wins even when it sets back the value its writer read.
    CIniFile later(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
    EXPECT_EQ(RunInChild([] {
                  CIniFile other(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
                  other.SetLong(L"BASE", L"FontSize", 3);
                  return other.Save() ? 0 : 1;
              }),
              0);
    // 2 is what later loaded, but the test still expects Save to write it over the child's 3: the
    // later save wins.
    later.SetLong(L"BASE", L"FontSize", 2);
    ASSERT_TRUE(later.Save());
    EXPECT_EQ(CIniFile(L"/Windows/MainMenu.ini").GetLong(L"BASE", L"FontSize"), 2);
}
