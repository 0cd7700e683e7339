// The storage card's capacity, set by the root's host-only file: writes on
// the card stop at it, writes elsewhere do not, and the free space follows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Files.h"
#include "core/IniFile.h"
#include "core/LastError.h"
#include "core/testing/HostFile.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;

namespace {
class StorageCardTest : public TerminalTest
{
protected:
    // An empty card: the folders a new one comes with are not in the way.
    void SetUp() override
    {
        TerminalTest::SetUp();
        // The base SetUp runs first so the root exists; then the card's stock folder is removed,
        // so the only bytes counted as used are the ones each test puts there.
        fs::remove_all(Host("Storage Card/SentravoData"));
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next call. Tests change it partway through, and the following operation uses the new
    // capacity.
    void SetCardFile(const std::string& text) { std::ofstream(Host(".terminal/storage-card")) << text; }

    // Writes cb bytes in one call; the count written and the error.
    struct Outcome {
        BOOL bOk;
        DWORD cbWritten;
        DWORD dwError;
    };
    static Outcome WriteBytes(HANDLE h, DWORD cb)
    {
        const std::vector<char> bytes(cb, 'x');
        Outcome o{};
        // The error is cleared first, so dwError reflects only this one write.
        SetLastError(ERROR_SUCCESS);
        o.bOk = WriteFile(h, bytes.data(), cb, &o.cbWritten, nullptr);
        o.dwError = GetLastError();
        return o;
    }
    static HANDLE Create(const WCHAR* pszName, DWORD dwCreation = CREATE_ALWAYS)
    {
        // Opened with no sharing; CREATE_ALWAYS truncates an existing file, which the full-card
        // test depends on.
        return CreateFile(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, dwCreation, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    }
    static uint64_t CardFree()
    {
        ULARGE_INTEGER available{}, total{}, free{};
        EXPECT_TRUE(GetDiskFreeSpaceEx(L"\\Storage Card", &available, &total, &free));
        // The card has no per-caller quota, so available and free must always be equal.
        EXPECT_EQ(available.QuadPart, free.QuadPart);
        return free.QuadPart;
    }
};
}

TEST_F(StorageCardTest, AWriteStopsAtTheCapacityAndReportsWhatItWrote)
{
    SetCardFile("capacity=1000\n");
    std::ofstream(Host("Storage Card/old.bin")) << std::string(300, 'o');   // already on the card
    ASSERT_TRUE(CreateDirectory(L"/Storage Card/Data", nullptr));
    // The lower-case path reaches the folder created as "Data" under the card: case does not
    // matter, and the host check further down uses the created spelling.
    HANDLE h = Create(L"/storage card/data/big.dat");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Outcome o = WriteBytes(h, 600);
    EXPECT_TRUE(o.bOk);
    EXPECT_EQ(o.cbWritten, 600u);
    // 100 bytes left: the next write puts them down and fails.
    o = WriteBytes(h, 250);
    EXPECT_FALSE(o.bOk);
    EXPECT_EQ(o.cbWritten, 100u);
    EXPECT_EQ(o.dwError, DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(GetFileSize(h, nullptr), 700u);
    o = WriteBytes(h, 1);
    EXPECT_FALSE(o.bOk);
    EXPECT_EQ(o.cbWritten, 0u);
    // Overwriting bytes already there takes no room.
    ASSERT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
    o = WriteBytes(h, 700);
    EXPECT_TRUE(o.bOk);
    EXPECT_EQ(o.cbWritten, 700u);
    // Past the end: only the bytes that fit before the last free byte.
    ASSERT_EQ(SetFilePointer(h, 650, nullptr, FILE_BEGIN), 650u);
    // The shrink happens on the host behind the open handle. Used space is counted again at the
    // write, not kept from earlier: with 50 freed, the write at offset 650 overwrites 50 bytes and
    // adds 50, giving 100 written and a size of 750, and the card ends at 250 + 750 = 1000.
    std::ofstream(Host("Storage Card/old.bin"), std::ios::trunc) << std::string(250, 'o');   // 50 freed
    o = WriteBytes(h, 200);
    EXPECT_FALSE(o.bOk);
    EXPECT_EQ(o.cbWritten, 100u);
    EXPECT_EQ(GetFileSize(h, nullptr), 750u);
    CloseHandle(h);
    EXPECT_EQ(fs::file_size(Host("Storage Card/Data/big.dat")), 750u);
    EXPECT_EQ(CardFree(), 0u);
}

TEST_F(StorageCardTest, AFullCardTakesNoNewFileOrFolderButRewritesAnOldOne)
{
    SetCardFile("capacity=10");
    HANDLE h = Create(L"/Storage Card/a.dat");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteBytes(h, 10).cbWritten, 10u);
    CloseHandle(h);
    // On a full card even a new empty file or a folder is refused with ERROR_DISK_FULL.
    EXPECT_EQ(Create(L"/Storage Card/b.dat"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_FALSE(CreateDirectory(L"/Storage Card/Sub", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    // Replacing the file frees its bytes first.
    h = Create(L"/Storage Card/a.dat");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const Outcome o = WriteBytes(h, 10);
    EXPECT_TRUE(o.bOk);
    EXPECT_EQ(o.cbWritten, 10u);
    CloseHandle(h);
}

TEST_F(StorageCardTest, OtherFoldersAreNeverLimited)
{
    SetCardFile("capacity=10");
    // "/Storage Card.bak" starts with the card's name but is not under it: the limit applies to
    // the card folder, not to a name prefix.
    for (const WCHAR* pszName : {L"/Temp/a.dat", L"/Storage Card.bak", L"/Windows/b.dat"}) {
        HANDLE h = Create(pszName);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const Outcome o = WriteBytes(h, 4096);
        EXPECT_TRUE(o.bOk);
        EXPECT_EQ(o.cbWritten, 4096u);
        CloseHandle(h);
    }
    ULARGE_INTEGER total{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(L"/Temp", nullptr, &total, nullptr));
    EXPECT_GT(total.QuadPart, 10u);   // the host's figures
}

TEST_F(StorageCardTest, AnAbsentOrMalformedFileMeansNoLimit)
{
    // Each text lacks a usable value: no file, empty, no number, trailing text, a negative number,
    // the wrong key, and a number too large for 64 bits. Each one must leave the card unlimited.
    const char* const files[] = {nullptr, "", "capacity=", "capacity=12x", "capacity=-5", "size=10",
                                 "capacity=99999999999999999999999"};
    for (const char* pszText : files) {
        // The file is removed every round so the nullptr case really has none.
        fs::remove(Host(".terminal/storage-card"));
        if (pszText) SetCardFile(pszText);
        HANDLE h = Create(L"/Storage Card/a.dat");
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << (pszText ? pszText : "(none)");
        const Outcome o = WriteBytes(h, 4096);
        EXPECT_TRUE(o.bOk) << (pszText ? pszText : "(none)");
        EXPECT_EQ(o.cbWritten, 4096u);
        CloseHandle(h);
        ULARGE_INTEGER total{};
        ASSERT_TRUE(GetDiskFreeSpaceEx(L"/Storage Card", nullptr, &total, nullptr));
        EXPECT_GT(total.QuadPart, 1000000u) << (pszText ? pszText : "(none)");
    }
}

TEST_F(StorageCardTest, FreeSpaceIsTheCapacityLessTheFilesUnderTheCard)
{
    // A trailing CRLF is accepted. Under the card are 1000 + 24 = 1024 bytes, and Temp's 5000 are
    // not counted. Asking about a subfolder reports the whole card.
    SetCardFile("capacity=3145728\r\n");
    fs::create_directories(Host("Storage Card/SentravoData/Check"));
    std::ofstream(Host("Storage Card/SentravoData/Check/a.dat")) << std::string(1000, 'a');
    std::ofstream(Host("Storage Card/b.dat")) << std::string(24, 'b');
    std::ofstream(Host("Temp/c.dat")) << std::string(5000, 'c');
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(L"\\Storage Card\\SentravoData", &available, &total, &free));
    EXPECT_EQ(total.QuadPart, 3145728u);
    EXPECT_EQ(free.QuadPart, 3145728u - 1024u);
    EXPECT_EQ(available.QuadPart, free.QuadPart);
    // Files put there from outside may take it past full: nothing free.
    SetCardFile("capacity=1000");
    // 1024 used against a capacity of 1000 gives zero free, not a wrapped-around unsigned value.
    EXPECT_EQ(CardFree(), 0u);
    EXPECT_FALSE(GetDiskFreeSpaceEx(L"/Storage Card/none", nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(StorageCardTest, EveryWayOfGrowingAFileHonoursTheCapacity)
{
    // keep.dat uses 4000 of the 10000, leaving 6000 free. That free space sets where SetEndOfFile
    // is refused (5,000,000) and where it still succeeds (exactly 6000).
    SetCardFile("capacity=10000");
    std::ofstream(Host("Storage Card/keep.dat")) << std::string(4000, 'k');
    // Past the end and cut there: 5,000,000 bytes on a 10,000-byte card.
    HANDLE h = Create(L"/Storage Card/sparse.dat");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SetFilePointer(h, 5000000, nullptr, FILE_BEGIN), 5000000u);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    // The refused extension leaves the size at 0.
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    ASSERT_EQ(SetFilePointer(h, 6000, nullptr, FILE_BEGIN), 6000u);
    EXPECT_TRUE(SetEndOfFile(h));  // exactly what is free
    ASSERT_EQ(SetFilePointer(h, 100, nullptr, FILE_BEGIN), 100u);
    EXPECT_TRUE(SetEndOfFile(h));  // shrinking always may
    CloseHandle(h);
    ASSERT_TRUE(DeleteFile(L"/Storage Card/sparse.dat"));

    // Copies and moves onto the card, from outside it: 6000 bytes free, and
    // a copy over a file frees that file's bytes.
    std::ofstream(Host("Temp/big.dat")) << std::string(11000, 'b');
    std::ofstream(Host("Temp/small.dat")) << std::string(1000, 's');
    fs::create_directories(Host("Temp/Folder"));
    std::ofstream(Host("Temp/Folder/inside.dat")) << std::string(7000, 'f');
    // Each is over the 6000 free bytes: big.dat is 11000. A copy over keep.dat frees its 4000, but
    // 10000 is still short. The folder holds 7000.
    const struct {
        const char* pszWhat;
        BOOL (*pfnCall)();
    } refused[] = {
        {"copy onto a new name", [] { return CopyFile(L"/Temp/big.dat", L"/Storage Card/big.dat", FALSE); }},
        {"copy over a smaller file", [] { return CopyFile(L"/Temp/big.dat", L"/Storage Card/keep.dat", FALSE); }},
        {"move a file", [] { return MoveFile(L"/Temp/big.dat", L"/Storage Card/big.dat"); }},
        {"move a folder", [] { return MoveFile(L"/Temp/Folder", L"/Storage Card/Folder"); }},
    };
    for (const auto& c : refused) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(c.pfnCall()) << c.pszWhat;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL)) << c.pszWhat;
    }
    // A refused copy or move changes nothing on either side.
    EXPECT_TRUE(ReadHostFile(Host("Storage Card/keep.dat")) == std::string(4000, 'k'));
    EXPECT_FALSE(fs::exists(Host("Storage Card/big.dat")));
    EXPECT_FALSE(fs::exists(Host("Storage Card/Folder")));
    EXPECT_TRUE(fs::exists(Host("Temp/big.dat")));
    EXPECT_TRUE(fs::exists(Host("Temp/Folder/inside.dat")));
    // What fits goes, and a move within the card takes no room.
    EXPECT_TRUE(CopyFile(L"/Temp/small.dat", L"/Storage Card/keep.dat", FALSE));
    EXPECT_TRUE(ReadHostFile(Host("Storage Card/keep.dat")) == std::string(1000, 's'));
    EXPECT_TRUE(MoveFile(L"/Temp/small.dat", L"/Storage Card/small.dat"));
    SetCardFile("capacity=2000");
    EXPECT_TRUE(MoveFile(L"/Storage Card/small.dat", L"/Storage Card/moved.dat"));
    EXPECT_EQ(CardFree(), 0u);
    for (const auto& entry : fs::directory_iterator(Host("Storage Card")))
        EXPECT_TRUE(entry.path().filename() == "keep.dat" || entry.path().filename() == "moved.dat") << entry.path();
}

TEST_F(StorageCardTest, AnIniFileSavedOnAFullCardKeepsItsOldText)
{
    // The 500-character value cannot fit in 200 bytes. The failed Save must leave the host file
    // byte-for-byte as before, and a short value then saves. The inner braces destroy ini before
    // the file is reopened below.
    SetCardFile("capacity=200");
    std::ofstream(Host("Storage Card/Stress.ini")) << "[Run]\r\nCount=1\r\n";
    const std::string before = ReadHostFile(Host("Storage Card/Stress.ini"));
    {
        CIniFile ini(L"/Storage Card/Stress.ini", CIniFile::Mode::ReadWrite);
        ini.SetString(L"Run", L"Log", std::wstring(500, L'x'));
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ini.Save());
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(ReadHostFile(Host("Storage Card/Stress.ini")), before);
        ini.SetString(L"Run", L"Log", L"short");
        EXPECT_TRUE(ini.Save());
    }
    EXPECT_EQ(CIniFile(L"/Storage Card/Stress.ini").GetString(L"Run", L"Log"), L"short");
}

// Processes of one root filling the card at once: together they stop at
// the capacity, not each at its own view of it.
TEST_F(StorageCardTest, ProcessesFillingTheCardAtOnceStopAtItsCapacity)
{
    // Several rounds give the concurrent writers more chances to cross the limit together.
    constexpr int PROCESSES = 4, CAPACITY = 20000, ROUNDS = 5;
    SetCardFile("capacity=" + std::to_string(CAPACITY));
    for (int nRound = 0; nRound < ROUNDS; ++nRound) {
        // The card is emptied at the start of each round so earlier files do not count.
        for (const auto& entry : fs::directory_iterator(Host("Storage Card"))) fs::remove(entry.path());
        // Each child opens its file and says so; then all start writing together.
        int fds[2], ready[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(pipe(ready), 0);
        std::vector<pid_t> children;
        for (int n = 0; n < PROCESSES; ++n) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(fds[1]);
                const std::wstring name = L"/Storage Card/p" + std::to_wstring(n) + L".dat";
                HANDLE h = Create(name.c_str());
                (void)!write(ready[1], "r", 1);
                char c = 0;
                (void)!read(fds[0], &c, 1);
                // Each child writes 50-byte chunks until a write fails, which fills the card.
                while (h != INVALID_HANDLE_VALUE && WriteBytes(h, 50).bOk) {}
                _exit(h == INVALID_HANDLE_VALUE ? 1 : 0);
            }
            children.push_back(child);
        }
        close(ready[1]);
        for (int n = 0; n < PROCESSES; ++n) {
            char c = 0;
            (void)!read(ready[0], &c, 1);
        }
        close(ready[0]);
        close(fds[0]);
        // With every write end of the gate now closed, the children's reads return end-of-file and
        // they all begin writing at once.
        close(fds[1]);   // the children's read returns
        for (pid_t child : children) {
            int nStatus = 0;
            waitpid(child, &nStatus, 0);
            EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
        }
        uint64_t cbUsed = 0;
        for (const auto& entry : fs::directory_iterator(Host("Storage Card"))) cbUsed += entry.file_size();
        // The sizes must add up to the capacity exactly: together the processes neither go past it
        // nor stop short of it.
        ASSERT_EQ(cbUsed, uint64_t(CAPACITY)) << "round " << nRound;
    }
}
