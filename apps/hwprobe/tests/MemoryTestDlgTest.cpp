// The memory test driven headless, on the free memory a test chooses.
#include "MemoryTestDlg.h"
#include "ProbeFixture.h"

namespace {
class MemoryTestDlgTest : public ProbeTest
{
protected:
    void OpenMemory(size_t cbAvailable)
    {
        Load();
        m_calls->m_cbAvailable = cbAvailable;
        Open<CMemoryTestDlg>(L"Memory");
    }
    bool Enabled(UINT nId) { return IsWindowEnabled(Item(nId)) != FALSE; }
};
}

TEST_F(MemoryTestDlgTest, BlockCheckedHalfAMegabyteATickWithAShortLastChunk)
{
    // 2 MB kept for the system, half a megabyte taken off before the first
    // try: a block of two chunks and 4 KB.
    constexpr size_t SIZE = 0x80000 * 2 + 0x1000;
    OpenMemory(0x200000 + 0x80000 + SIZE);
    EXPECT_EQ(TextOf(IDC_MEMORY_RESULT), L"information");
    Tap(IDC_MEMORY_START);
    EXPECT_EQ(TextOf(IDC_MEMORY_RESULT), L"Calculate memory...");
    EXPECT_FALSE(Enabled(IDC_MEMORY_START));
    EXPECT_FALSE(Enabled(IDC_MEMORY_QUIT));

    const wchar_t* const steps[] = {L"524288", L"1048576", L"1052672", L"1052672 OK"};
    for (const wchar_t* pszStep : steps) {
        Advance(100);
        EXPECT_EQ(TextOf(IDC_MEMORY_RESULT), pszStep);
    }
    EXPECT_TRUE(Enabled(IDC_MEMORY_START));
    EXPECT_TRUE(Enabled(IDC_MEMORY_QUIT));
    Advance(1000);
    EXPECT_EQ(TextOf(IDC_MEMORY_RESULT), L"1052672 OK");   // stopped

    // Too little memory for any block is a failure, never an "OK".
    m_calls->m_cbAvailable = 0x200000 + 0x80000;
    Tap(IDC_MEMORY_START);
    Advance(100);
    EXPECT_EQ(TextOf(IDC_MEMORY_RESULT), L"Err at 0");
    EXPECT_TRUE(Enabled(IDC_MEMORY_QUIT));
    Tap(IDC_MEMORY_QUIT);
    EXPECT_TRUE(Finish());
}
