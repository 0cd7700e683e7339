/*
 * Tests ShellExecuteEx against a helper program that is found by its file name under the Windows
 * folder. The first test starts it with quoted parameters, waits on the process handle the call
 * returns, and checks the exit code and the words the child wrote to a file. The second test
 * checks that each request the call cannot start fails with a specific last error and leaves
 * hProcess null.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Shell.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace {
class ShellTest : public TerminalTest
{
};

SHELLEXECUTEINFO Info(LPCWSTR pszFile, LPCWSTR pszVerb = L"open")
{
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS makes the call return hProcess; without it the test would have
    // nothing to wait on, so every caller must close that handle.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = pszVerb;
    info.lpFile = pszFile;
    info.nShow = 1;
    return info;
}
}

TEST_F(ShellTest, StartsTheProgramBesideThisOneOnItsTerminal)
{
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("shell-test-" + std::to_string(getpid()) + ".txt");
    // The child reads SHELL_TEST_OUT from its environment, so it has to be set before the launch
    // for the child to inherit it.
    setenv("SHELL_TEST_OUT", out.c_str(), 1);
    // Folder and case of the name do not matter; the words keep their quotes' grouping.
    SHELLEXECUTEINFO info = Info(L"\\Windows\\ShellTestChild.EXE");
    // The double space and the quotes must give exactly three words, "gps", "two words" and "on":
    // a run of spaces makes no empty word.
    info.lpParameters = L"gps  \"two words\" on";
    ASSERT_TRUE(ShellExecuteEx(&info));
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), DWORD(WAIT_OBJECT_0));
    DWORD dwCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &dwCode));
    EXPECT_EQ(dwCode, 7u);
    EXPECT_TRUE(CloseHandle(info.hProcess));

    std::ifstream file(out);
    std::stringstream text;
    text << file.rdbuf();
    // The last line is TERMINAL_ROOT as the child saw it, which checks that the started program
    // runs on this test's root.
    EXPECT_EQ(text.str(), "gps\ntwo words\non\n" + TerminalRoot().string() + "\n");
    std::filesystem::remove(out);
    unsetenv("SHELL_TEST_OUT");
}

TEST(Shell, RefusesWhatItCannotStart)
{
    const struct {
        LPCWSTR pszFile;
        LPCWSTR pszVerb;
        DWORD dwError;
    } cases[] = {
        {L"\\Windows\\NoSuchProgram.exe", L"open", ERROR_FILE_NOT_FOUND},
        {L"\\Windows\\ShellTestChild.exe", L"print", ERROR_NO_ASSOCIATION},
        {L"\\Windows\\ShellTestChild", L"open", ERROR_NO_ASSOCIATION},
        {L"\\Windows\\.exe", L"open", ERROR_NO_ASSOCIATION},
        {nullptr, L"open", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SHELLEXECUTEINFO info = Info(c.pszFile, c.pszVerb);
        // A non-null value is put in hProcess first, so the check below proves that a failed call
        // clears it.
        info.hProcess = reinterpret_cast<HANDLE>(uintptr_t(0xA5A5));
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(ShellExecuteEx(&info)) << c.dwError;
        EXPECT_EQ(GetLastError(), c.dwError);
        EXPECT_EQ(info.hProcess, nullptr);
    }
    SHELLEXECUTEINFO wrongSize = Info(L"\\Windows\\ShellTestChild.exe");
    // A cbSize of 4 is smaller than the structure, and the call refuses it.
    wrongSize.cbSize = 4;
    EXPECT_FALSE(ShellExecuteEx(&wrongSize));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
}
