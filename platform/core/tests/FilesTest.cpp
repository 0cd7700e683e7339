/*
 * Exercises the file calls, each test on a fresh root that already holds the default Temp and
 * Windows folders. The calls cover handles, creation modes and their error numbers, share modes,
 * wildcard search, attributes and copies, and the results are checked from the host side through
 * Host() paths. The link tests snapshot a folder outside the root, send every kind of file call
 * through a symbolic link, or through a folder swapped for one, and require the snapshot
 * unchanged. The last test covers wide names that are no valid text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "core/Files.h"
#include "core/IniFile.h"
#include "core/LastError.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using FilesTest = TerminalTest;

TEST_F(FilesTest, WriteReadSeekAndSize)
{
    // The folder is created with backslashes and then opened with slashes; both separators name
    // the same path.
    ASSERT_TRUE(CreateDirectory(L"\\Storage Card\\Work", nullptr));
    HANDLE h = CreateFile(L"/Storage Card/Work/finger.raw", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char text[] = "0123456789";
    DWORD cb = 0;
    ASSERT_TRUE(WriteFile(h, text, 10, &cb, nullptr));
    EXPECT_EQ(cb, 10u);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    // Returns the new position, 4. The 16-byte read then gets only the 6 bytes left.
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    EXPECT_EQ(cb, 6u);
    EXPECT_STREQ(buffer, "456789");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &cb, nullptr));
    EXPECT_EQ(cb, 0u);  // end of file: success with nothing read
    // 10 − 20 would land before the start of the file, so the move is refused.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(Host("Storage Card/Work/finger.raw")));
}

TEST_F(FilesTest, CreationModesAndTheirErrors)
{
    // A CREATE_NEW file created, closed and then created again must fail with ERROR_FILE_EXISTS.
    HANDLE h = CreateFile(L"/Temp/a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(CreateFile(L"/Temp/a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    // Different case opens the same file. OPEN_ALWAYS succeeds on an existing file but sets
    // ERROR_ALREADY_EXISTS.
    h = CreateFile(L"/temp/A.TXT", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_EQ(CreateFile(L"/Temp/none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A missing folder gives ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CreateFile(L"/NoFolder/x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // A relative path that climbs above the root is refused, not clamped to the root.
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
    // A first opener with share mode 0 refuses any second opener, whatever that opener shares.
    EXPECT_EQ(CreateFile(L"/Temp/log.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(hFirst);
    // Both readers ask only for reading and both share reading, so neither blocks the other.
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
    // The pattern is all lowercase, yet it matches folders and files of any case; *.raw matches
    // FINGER2.RAW.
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
    // The host-only folder is never listed, even by a search of the root.
    EXPECT_FALSE(top.contains(L".terminal"));
    // A pattern with no match fails outright instead of giving an empty search.
    EXPECT_EQ(FindFirstFile(L"/Windows/*.none", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, AttributesDeleteAndFolders)
{
    HANDLE h = CreateFile(L"/Windows/users.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributes(L"/Windows") & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    // The read-only attribute makes DeleteFile fail with ERROR_ACCESS_DENIED until it is cleared.
    ASSERT_TRUE(SetFileAttributes(L"/Windows/users.dat", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributes(L"/Windows/users.dat") & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFile(L"/Windows/users.dat"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributes(L"/Windows/users.dat", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(L"/Windows/USERS.DAT"));
    EXPECT_EQ(GetFileAttributes(L"/Windows/users.dat"), INVALID_FILE_ATTRIBUTES);
    // /Windows still holds its default files, and the root itself can never be removed.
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
    // The folder holds only its default files and old.ini, so the copy left nothing beside its
    // target.
    EXPECT_EQ(names, (std::set<std::string>{"MainMenu.ini", "Notify.wav", "PSConfig.psr", "old.ini"}));
}

namespace {
// What a host folder holds, name by name: size and permissions, so a file
// written, replaced, removed or made read-only there shows.
std::map<std::string, std::pair<uintmax_t, unsigned>> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::pair<uintmax_t, unsigned>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // symlink_status records a link as itself instead of following it; the key is the path
        // relative to the folder.
        const auto status = entry.symlink_status();
        const uintmax_t cb = fs::is_regular_file(status) ? entry.file_size() : 0;
        entries[fs::relative(entry.path(), folder).string()] = {cb, unsigned(status.permissions())};
    }
    return entries;
}

// Everything a program does to files, through the folder "/Temp/Work".
void WorkThroughTheFolder()
{
    // Results are ignored here: only what the calls leave outside the root matters to the callers.
    HANDLE h = CreateFile(L"/Temp/Work/w.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD cb = 0;
        WriteFile(h, "written", 7, &cb, nullptr);
        CloseHandle(h);
    }
    {
        CIniFile ini(L"/Temp/Work/s.ini", CIniFile::Mode::ReadWrite);
        // The count differs on each call, so a save that reached outside would rewrite the file
        // there.
        static int s_nCount = 0;
        ini.SetString(L"Run", L"Count", std::to_wstring(++s_nCount));
        ini.Save();
    }
    CopyFile(L"/Temp/src.txt", L"/Temp/Work/c.txt", FALSE);
    CopyFile(L"/Temp/Work/c.txt", L"/Temp/Work/d.txt", FALSE);
    MoveFile(L"/Temp/Work/d.txt", L"/Temp/Work/m.txt");
    // Both ends of a move cross the link: first within Work, then from Work out to Temp.
    MoveFile(L"/Temp/Work/m.txt", L"/Temp/m.txt");
    DeleteFile(L"/Temp/m.txt");
    SetFileAttributes(L"/Temp/Work/c.txt", FILE_ATTRIBUTE_READONLY);
    SetFileAttributes(L"/Temp/Work/c.txt", FILE_ATTRIBUTE_NORMAL);
    CreateDirectory(L"/Temp/Work/Sub", nullptr);
    RemoveDirectory(L"/Temp/Work/Sub");
    DeleteFile(L"/Temp/Work/c.txt");
    DeleteFile(L"/Temp/Work/w.txt");
}
}

// The root's folders are the terminal's; a link among them, wherever it
// points, is not followed by any call.
TEST_F(FilesTest, EveryCallRefusesALinkBeneathTheRoot)
{
    const fs::path outside = MakeTemporaryRoot();
    std::ofstream(outside / "c.txt") << "outside";
    std::ofstream(outside / "s.ini") << "[Run]\r\n";
    fs::create_directories(outside / "Sub");
    std::ofstream(Host("Temp/src.txt")) << "source";
    const auto before = Snapshot(outside);
    // Temp/Work becomes a link to the outside folder, so every /Temp/Work path has to pass through
    // it.
    fs::create_directory_symlink(outside, Host("Temp/Work"));
    // Every call goes through the link "Work" as a folder on the way.
    WorkThroughTheFolder();
    WIN32_FIND_DATA data{};
    EXPECT_EQ(FindFirstFile(L"/temp/work/*", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributes(L"/Temp/Work/c.txt"), INVALID_FILE_ATTRIBUTES);
    // The link is refused with ERROR_ACCESS_DENIED, not reported as not found.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateFile(L"/TEMP/WORK/c.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(GetDiskFreeSpaceEx(L"/Temp/Work/Sub", nullptr, nullptr, nullptr));
    // Nothing outside was created, changed, removed or made read-only.
    EXPECT_EQ(Snapshot(outside), before);
    // No call removed or replaced the link itself.
    EXPECT_TRUE(fs::is_symlink(Host("Temp/Work")));
    fs::remove_all(outside);
}

// A program working in a folder while something swaps that folder for a
// link to a host folder outside the root, again and again: whichever moment
// the swap falls on, nothing appears, changes or disappears outside.
TEST_F(FilesTest, AFolderSwappedForALinkNeverLeadsOutOfTheRoot)
{
    const fs::path outside = MakeTemporaryRoot();
    for (const char* name : {"w.txt", "c.txt", "d.txt", "m.txt", "s.ini"})
        std::ofstream(outside / name) << "outside " << name;
    std::ofstream(Host("Temp/src.txt")) << "source";
    const auto before = Snapshot(outside);
    const fs::path work = Host("Temp/Work"), away = Host("Temp/Work.away");
    fs::create_directories(work);

    std::atomic<bool> bStop{false};
    std::thread swapper([&] {
        while (!bStop) {
            // The swapper cycles Work between a real folder and a link to outside; a failed rename
            // just retries.
            if (rename(work.c_str(), away.c_str()) != 0) continue;
            (void)!symlink(outside.c_str(), work.c_str());
            // The atomic counter keeps the compiler from dropping this short spin, so each state
            // lasts briefly.
            for (std::atomic<int> i = 0; i < 2000; ++i) {}
            unlink(work.c_str());
            rename(away.c_str(), work.c_str());
            for (std::atomic<int> i = 0; i < 2000; ++i) {}
        }
    });
    // A second and a half of the race, and at least a few rounds of it
    // however slowly a busy host lets the walk go.
    const auto start = std::chrono::steady_clock::now();
    int nRounds = 0;
    // The race runs for at least 1.5 s and more than 10 rounds, but never past 120 s.
    while ((std::chrono::steady_clock::now() < start + std::chrono::milliseconds(1500) || nRounds <= 10) &&
           std::chrono::steady_clock::now() < start + std::chrono::seconds(120)) {
        WorkThroughTheFolder();
        ++nRounds;
    }
    bStop = true;
    swapper.join();
    // This fails when the 120 s cap ended the race after 10 rounds or fewer.
    EXPECT_GT(nRounds, 10);
    EXPECT_EQ(Snapshot(outside), before);
    fs::remove_all(outside);
}

// A wide name holding what is no character (half a surrogate pair, a value
// past U+10FFFF) names no file: two such names would otherwise both come to
// U+FFFD on the host and open one file.
TEST_F(FilesTest, NamesThatAreNoTextAreRefused)
{
    // The bad names are a lone high surrogate, a lone low surrogate, a pair in reversed order, a
    // value past U+10FFFF, and a lone low surrogate inside a folder component.
    const std::wstring bad[] = {
        std::wstring(L"/Temp/a") + wchar_t(0xD800) + L".txt",
        std::wstring(L"/Temp/a") + wchar_t(0xDC00) + L".txt",
        std::wstring(L"/Temp/a") + wchar_t(0xDE00) + wchar_t(0xD83D) + L".txt",
        std::wstring(L"/Temp/a") + wchar_t(0x110000) + L".txt",
        std::wstring(L"/Te") + wchar_t(0xDFFF) + L"mp/a.txt",
    };
    for (const std::wstring& name : bad) {
        // Clearing the error first means the checks see only the error this call set.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
        EXPECT_FALSE(CreateDirectory(name.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
        WIN32_FIND_DATA data{};
        EXPECT_EQ(FindFirstFile(name.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    }
    EXPECT_TRUE(fs::is_empty(Host("Temp")));
    // A whole pair is the one character it encodes, as in UTF-16 names.
    const std::wstring pair = std::wstring(L"/Temp/") + wchar_t(0xD83D) + wchar_t(0xDE00) + L".txt";
    HANDLE h = CreateFile(pair.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The pair is stored on the host as the four-byte UTF-8 encoding of U+1F600.
    EXPECT_TRUE(fs::exists(Host("Temp/\xF0\x9F\x98\x80.txt")));
    // The same character written as one 32-bit wchar_t names the same file.
    EXPECT_NE(GetFileAttributes(L"/Temp/\U0001F600.txt"), INVALID_FILE_ATTRIBUTES);
    // A search names it by the pair just as an open does.
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(pair.c_str(), &data);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    // The search reports the name as a single wide character, not as the surrogate pair.
    EXPECT_EQ(std::wstring(data.cFileName), L"\U0001F600.txt");
    FindClose(hFind);
}
