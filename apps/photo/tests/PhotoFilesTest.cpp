// Photo names, the listing and writing, checked from outside through the
// terminal root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PhotoFiles.h"
#include "core/testing/TerminalFixture.h"

namespace {
class PhotoFilesTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        // Each test starts with the photo folder present.
        std::filesystem::create_directories(Folder());
    }
    std::filesystem::path Folder() const { return Host("Storage Card/SentravoData/Photo"); }
    // One byte is enough for the file to exist.
    void Touch(const char* pszName) const { std::ofstream(Folder() / pszName) << "x"; }

    // Builds a SYSTEMTIME from the given fields; weekday and milliseconds stay 0.
    static SYSTEMTIME At(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
    {
        SYSTEMTIME t{};
        t.wYear = WORD(nYear);
        t.wMonth = WORD(nMonth);
        t.wDay = WORD(nDay);
        t.wHour = WORD(nHour);
        t.wMinute = WORD(nMinute);
        t.wSecond = WORD(nSecond);
        return t;
    }
};
}

TEST_F(PhotoFilesTest, NamesFollowTheSecondsThenACounter)
{
    const SYSTEMTIME t = At(2026, 3, 7, 9, 5, 34);
    const std::wstring folder = PHOTO_FOLDER;
    // Year, month, day, hour, minute and second, each zero-padded: 2026-03-07 09:05:34 becomes
    // 20260307090534.
    EXPECT_EQ(NewPhotoName(folder, t), folder + L"/20260307090534.bmp");
    Touch("20260307090534.bmp");
    // The counter follows the seconds directly.
    EXPECT_EQ(NewPhotoName(folder, t), folder + L"/20260307090534000.bmp");
    Touch("20260307090534000.bmp");
    // With 000 taken as well, 001 is next.
    EXPECT_EQ(NewPhotoName(folder, t), folder + L"/20260307090534001.bmp");
    // A gap is filled first; another second starts afresh.
    Touch("20260307090534002.bmp");
    std::filesystem::remove(Folder() / "20260307090534000.bmp");
    // With 001 and 002 present and 000 removed, the lowest free counter, 000, is chosen.
    EXPECT_EQ(NewPhotoName(folder, t), folder + L"/20260307090534000.bmp");
    // No file of that second exists, so the plain name comes back.
    EXPECT_EQ(NewPhotoName(folder, At(2026, 12, 31, 23, 59, 59)), folder + L"/20261231235959.bmp");
}

TEST_F(PhotoFilesTest, OnlyJpegFilesAreListed)
{
    // Upper-case B.JPG counts, while .jpeg, .bmp and a name that merely contains .jpg do not.
    for (const char* pszName : {"a.jpg", "B.JPG", "c.bmp", "d.jpeg", "e.jpg.bmp", "20260307090534.bmp"}) Touch(pszName);
    // A directory named like a JPEG must not be listed.
    std::filesystem::create_directories(Folder() / "sub.jpg");
    std::vector<std::wstring> names = ListPhotoFiles(PHOTO_FOLDER, LISTED_EXTENSION);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B.JPG", L"a.jpg"}));

    std::filesystem::remove_all(Folder());
    // A missing folder gives an empty list.
    EXPECT_TRUE(ListPhotoFiles(PHOTO_FOLDER, LISTED_EXTENSION).empty());
}

TEST_F(PhotoFilesTest, WritingNeedsTheFolder)
{
    const BYTE bytes[] = {'B', 'M', 1, 2, 3};
    const std::wstring path = std::wstring(PHOTO_FOLDER) + L"/x.bmp";
    // The bytes are written exactly: 5 in, 5 on disk.
    ASSERT_TRUE(WritePhotoFile(path, bytes));
    EXPECT_EQ(std::filesystem::file_size(Folder() / "x.bmp"), sizeof bytes);
    EXPECT_TRUE(PhotoFileExists(path));

    std::filesystem::remove_all(Folder());
    // Without the folder the write fails, and it does not create the folder either.
    EXPECT_FALSE(WritePhotoFile(path, bytes));
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}
