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
        if (bWithFolder) std::filesystem::create_directories(Host("Storage Card/SentravoData/Check"));
        OpenDevice<CSDCardDlg>(L"SDCard");
    }
    void Select(int nIndex)
    {
        SendMessageW(Item(IDC_SD_SIZE), CB_SETCURSEL, WPARAM(nIndex), 0);
    }
    // Waits for the worker: the dialog takes clicks again when it is done.
    void WaitForWorker()
    {
        for (int i = 0; i < 500 && !IsWindowEnabled(m_hDlg); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Idle();
        }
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
