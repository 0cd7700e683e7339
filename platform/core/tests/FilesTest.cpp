#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "core/Files.h"
#include "core/LastError.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using FilesTest = TerminalTest;

TEST_F(FilesTest, WriteReadSeekAndSize)
{
    ASSERT_TRUE(CreateDirectory(L"\\Storage Card\\Work", nullptr));
    HANDLE h = CreateFile(L"/Storage Card/Work/finger.raw", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char text[] = "0123456789";
    DWORD cb = 0;
    ASSERT_TRUE(WriteFile(h, text, 10, &cb, nullptr));
    EXPECT_EQ(cb, 10u);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    EXPECT_EQ(cb, 6u);
    EXPECT_STREQ(buffer, "456789");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    EXPECT_EQ(cb, 0u);  // end of file: success with nothing read
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(Host("Storage Card/Work/finger.raw")));
}

TEST_F(FilesTest, CreationModesAndTheirErrors)
{
    HANDLE h = CreateFile(L"/Temp/a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(CreateFile(L"/Temp/a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    h = CreateFile(L"/temp/A.TXT", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_EQ(CreateFile(L"/Temp/none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFile(L"/NoFolder/x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(CreateFile(L"../../outside.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Without a device layer, driver names are absent.
    EXPECT_EQ(CreateFile(L"PWI1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, ShareModeZeroRefusesASecondOpener)
{
    HANDLE hFirst = CreateFile(L"/Temp/log.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(hFirst, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFile(L"/Temp/log.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(hFirst);
    HANDLE hReader = CreateFile(L"/Temp/log.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE hSecondReader = CreateFile(L"/Temp/log.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(hReader, INVALID_HANDLE_VALUE);
    EXPECT_NE(hSecondReader, INVALID_HANDLE_VALUE);
    CloseHandle(hReader);
    CloseHandle(hSecondReader);
}

TEST_F(FilesTest, FindMatchesWildcardsWithoutCaseAndHidesTheHostFolder)
{
    fs::create_directories(Host("Storage Card/SentravoData/Check"));
    for (const char* name : {"finger1.raw", "FINGER2.RAW", "face.bmp"})
        std::ofstream(Host("Storage Card/SentravoData/Check") / name) << "data";
    std::set<std::wstring> found;
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(L"\\storage card\\sentravodata\\check\\*.raw", &data);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    do {
        found.insert(data.cFileName);
        EXPECT_EQ(data.nFileSizeLow, 4u);
    } while (FindNextFile(hFind, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    FindClose(hFind);
    EXPECT_EQ(found, (std::set<std::wstring>{L"finger1.raw", L"FINGER2.RAW"}));

    std::set<std::wstring> top;
    hFind = FindFirstFile(L"/*.*", &data);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    do top.insert(data.cFileName);
    while (FindNextFile(hFind, &data));
    FindClose(hFind);
    EXPECT_TRUE(top.contains(L"Windows"));
    EXPECT_FALSE(top.contains(L".terminal"));
    EXPECT_EQ(FindFirstFile(L"/Windows/*.none", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, AttributesDeleteAndFolders)
{
    HANDLE h = CreateFile(L"/Windows/users.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributes(L"/Windows") & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(SetFileAttributes(L"/Windows/users.dat", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributes(L"/Windows/users.dat") & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFile(L"/Windows/users.dat"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(L"/Windows/users.dat", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(L"/Windows/USERS.DAT"));
    EXPECT_EQ(GetFileAttributes(L"/Windows/users.dat"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(RemoveDirectory(L"/Windows"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectory(L"/"));
}

TEST_F(FilesTest, CopyReplacesWholeAndRespectsReadOnlyAndExistingTargets)
{
    std::ofstream(Host("Temp/new.ini")) << "new";
    std::ofstream(Host("Windows/old.ini")) << "old";
    EXPECT_FALSE(CopyFile(L"/Temp/new.ini", L"/Windows/old.ini", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    ASSERT_TRUE(SetFileAttributes(L"/Windows/old.ini", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CopyFile(L"/Temp/new.ini", L"/Windows/old.ini", FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(L"/Windows/old.ini", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(CopyFile(L"/Temp/new.ini", L"/Windows/old.ini", FALSE));
    std::ifstream in(Host("Windows/old.ini"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host("Windows"))) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"MainMenu.ini", "Notify.wav", "PSConfig.psr", "old.ini"}));
}
