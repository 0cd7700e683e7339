// The storage card write test driven headless: the file of blocks written
// by the worker, its deletion, and the file left behind by none of them.
#include "../SDCardDlg.h"
#include "DeviceFixture.h"

namespace {
class SDCardDlgTest : public DeviceTest
{
protected:
    void OpenSDCard(bool bWithFolder = true)
    {
        // A new card has the folder; the user may have deleted it.
        if (!bWithFolder) std::filesystem::remove_all(Host("Storage Card/SentravoData/Check"));
        OpenDevice<CSDCardDlg>(L"SDCard");
    }
    void Select(int nIndex)
    {
        SendMessageW(Item(IDC_SD_SIZE), CB_SETCURSEL, WPARAM(nIndex), 0);
    }
    // Waits for the worker: the dialog takes clicks again when it is done.
    void WaitForWorker()
    {
        WaitFor([this] {
            Idle();
            return IsWindowEnabled(m_hDlg) != FALSE;
        });
        ASSERT_TRUE(IsWindowEnabled(m_hDlg));
    }
    static constexpr const char* TEST_FILE = "Storage Card/SentravoData/Check/sdtest.dat";
};
}

TEST_F(SDCardDlgTest, ThirtyMegabytesAreChosenAtOpening)
{
    OpenSDCard();
    EXPECT_EQ(TextOf(IDC_SD_SIZE), L"30M");
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"...");
}

TEST_F(SDCardDlgTest, WriteFillsTheFileWithTheChosenBlocksThenDeleteTimesItsRemoval)
{
    OpenSDCard();
    Select(1);   // "5M"
    Tap(IDC_SD_WRITE);
    WaitForWorker();
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"Finished: 5M, 0ms");
    EXPECT_EQ(std::filesystem::file_size(Host(TEST_FILE)), 5u * 0x100000u);

    Tap(IDC_SD_DELETE);
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"Finished: 0 ms");
    EXPECT_FALSE(std::filesystem::exists(Host(TEST_FILE)));
    EXPECT_TRUE(BoxTexts().empty());
    // Nothing left to delete: a file error, and the last result stays.
    Tap(IDC_SD_DELETE);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"Finished: 0 ms");
}

TEST_F(SDCardDlgTest, WithoutTheCheckFolderTheFileCannotBeCreated)
{
    OpenSDCard(false);
    Select(0);
    Tap(IDC_SD_WRITE);
    WaitForWorker();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Create file error"});
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"...");
}

TEST_F(SDCardDlgTest, QuitLeavesNoTestFile)
{
    OpenSDCard();
    Select(0);
    Tap(IDC_SD_WRITE);
    WaitForWorker();
    ASSERT_TRUE(std::filesystem::exists(Host(TEST_FILE)));
    Tap(IDC_SD_QUIT);
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(std::filesystem::exists(Host(TEST_FILE)));
    EXPECT_EQ(m_nResult, IDOK);
}

TEST_F(SDCardDlgTest, FillCheckReadsBackEveryFolderItFilledAndRemovesThem)
{
    const std::filesystem::path check = Host("Storage Card/SentravoData/Check");
    enum Damage { NONE, CHANGED_BYTE, SHORT_FILE, MISSING_FILE };
    const struct {
        Damage damage;
        const wchar_t* pszResult;
    } cases[] = {{NONE, L"CHECK...OK"}, {CHANGED_BYTE, L"CHECK...FAULT"}, {SHORT_FILE, L"CHECK...FAULT"},
                 {MISSING_FILE, L"CHECK...FAULT"}};
    for (const auto& c : cases) {
        // A file where the fourth folder would go: the card "takes no more"
        // after three folders.
        std::filesystem::create_directories(check);
        std::ofstream(check / "003") << "in the way";
        OpenSDCard();
        EnableWindow(Item(IDC_SD_START), FALSE);
        EnableWindow(Item(IDC_SD_QUIT), FALSE);
        ASSERT_NE(SetTimer(m_hDlg, 100, 20, nullptr), 0u);
        for (int i = 0; i < 3; ++i) Advance(20);
        EXPECT_EQ(TextOf(IDC_SD_RESULT), L"size=6144K") << c.damage;
        const std::filesystem::path file = check / "001" / "000.dat";
        ASSERT_EQ(std::filesystem::file_size(file), 0x100000u);
        {
            std::ifstream in(file, std::ios::binary);
            EXPECT_EQ(in.get(), 0xF0);
        }
        Advance(20);   // the fourth folder cannot be made: reading back starts
        switch (c.damage) {
        case NONE: break;
        case CHANGED_BYTE: {
            std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(0x80000);
            out.put(char(0xF1));
            break;
        }
        case SHORT_FILE: std::filesystem::resize_file(file, 0x100000 - 1); break;
        case MISSING_FILE: std::filesystem::remove(file); break;
        }
        for (int i = 0; i < 3; ++i) Advance(20);
        EXPECT_EQ(TextOf(IDC_SD_RESULT), c.pszResult) << c.damage;
        EXPECT_TRUE(Enabled(IDC_SD_START));
        EXPECT_TRUE(Enabled(IDC_SD_QUIT));
        for (const char* pszFolder : {"000", "001", "002"})
            EXPECT_FALSE(std::filesystem::exists(check / pszFolder)) << pszFolder;
        Advance(100);   // the timer is stopped: nothing changes
        EXPECT_EQ(TextOf(IDC_SD_RESULT), c.pszResult);
        Tap(IDC_SD_QUIT);
        ASSERT_TRUE(Finish());
        std::filesystem::remove(check / "003");
    }
}

// A 3-megabyte card: the fourth block of "5M" does not fit.
TEST_F(SDCardDlgTest, WritingPastAFullCardEndsInAWriteExceptionAndGivesTheDialogBack)
{
    std::ofstream(Host(".terminal/storage-card")) << "capacity=3145728\n";
    OpenSDCard();
    Select(1);   // "5M"
    Tap(IDC_SD_WRITE);
    WaitForWorker();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Write file exception!"});
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"3M, 0ms ...");
    EXPECT_EQ(std::filesystem::file_size(Host(TEST_FILE)), 3u * 0x100000u);
    // Usable again: a smaller file replaces the one that filled the card.
    Select(0);   // "1M"
    Tap(IDC_SD_WRITE);
    WaitForWorker();
    EXPECT_EQ(TextOf(IDC_SD_RESULT), L"Finished: 1M, 0ms");
    EXPECT_TRUE(BoxTexts().empty());   // no new box
}

// The fill check on a small card: a folder that cannot be made ends the
// filling cleanly; a file that cannot be made is a fault.
TEST_F(SDCardDlgTest, FillCheckOnAFullCardStopsAtTheFirstFolderOrFileThatCannotBeMade)
{
    const std::filesystem::path check = Host("Storage Card/SentravoData/Check");
    const struct {
        int nMegabytes;
        const wchar_t* pszLastSize;
        int nFillTicks;   // ticks until reading back starts
        const wchar_t* pszResult;
    } cases[] = {{4, L"size=4096K", 3, L"CHECK...OK"}, {3, L"size=2048K", 2, L"CHECK...FAULT"}};
    for (const auto& c : cases) {
        std::ofstream(Host(".terminal/storage-card")) << "capacity=" << c.nMegabytes * 0x100000 << "\n";
        OpenSDCard();
        EnableWindow(Item(IDC_SD_START), FALSE);
        EnableWindow(Item(IDC_SD_QUIT), FALSE);
        ASSERT_NE(SetTimer(m_hDlg, 100, 20, nullptr), 0u);
        for (int i = 0; i < c.nFillTicks; ++i) Advance(20);
        EXPECT_EQ(TextOf(IDC_SD_RESULT), c.pszLastSize) << c.nMegabytes;
        EXPECT_FALSE(std::filesystem::exists(check / "002")) << c.nMegabytes;
        for (int i = 0; i < 2; ++i) Advance(20);
        EXPECT_EQ(TextOf(IDC_SD_RESULT), c.pszResult) << c.nMegabytes;
        EXPECT_TRUE(Enabled(IDC_SD_START));
        EXPECT_TRUE(Enabled(IDC_SD_QUIT));
        EXPECT_TRUE(std::filesystem::is_empty(check)) << c.nMegabytes;
        Tap(IDC_SD_QUIT);
        ASSERT_TRUE(Finish());
    }
}
