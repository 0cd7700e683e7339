/*
 * Exercises the utilbase services from a test process. RetailMsg is pointed at a file under the
 * test root through TERMINAL_LOG and read back line by line. That file is used to check the format
 * conventions and that lines stay whole across threads and a forked child, and a separate check
 * covers the mode of the default log file. Registry values are written and read back through the
 * root's registry. The text conversions are checked for cutting and terminating. Message boxes run
 * headless against the recorded list, and a progress handle is followed from creation to its
 * close.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "UtilBase.h"
#include "../UtilBaseTesting.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using UtilBaseTest = TerminalTest;

namespace {
// Declared ahead of its definition because LastMessage reads through it.
std::vector<std::string> LogLines(const fs::path& file);

// The message part of the last line RetailMsg wrote (after time and process).
std::string LastMessage(const fs::path& log)
{
    const auto lines = LogLines(log);
    if (lines.empty()) return "<none>";
    const std::string& line = lines.back();
    const size_t nFirst = line.find(' ');
    // Skips the time and the process id, the two fields before the second space: "09:05:07.042
    // 1234 hi" gives "hi".
    const size_t nSecond = line.find(' ', nFirst + 1);
    return line.substr(nSecond + 1);
}
}

// Writes a line, then returns its message part. It relies on a local named log in the calling
// test.
#define LOGGED(...) (RetailMsg(__VA_ARGS__), LastMessage(log))

namespace {
std::vector<std::string> LogLines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}

TEST_F(UtilBaseTest, RetailMsgFollowsTheTerminalsWideConventions)
{
    const fs::path log = Root() / "format.log";
    setenv("TERMINAL_LOG", log.c_str(), 1);
    EXPECT_EQ(LOGGED(L"CFacialDlg::OnDestroy.......End"), "CFacialDlg::OnDestroy.......End");
    // The trailing "\r\n" is dropped, not turned into spaces.
    EXPECT_EQ(LOGGED(L"%s::%s......%d\r\n", L"CGpsDlg", L"OnTimer", 3), "CGpsDlg::OnTimer......3");
    // "%0x" of 0xAB gives "ab", "%%" gives one '%', "%S" takes the narrow string, and the wide %c
    // comes out as its UTF-8 bytes.
    EXPECT_EQ(LOGGED(L"state %0x, %c%%, %S", 0xAB, L'\u00FC', "narrow"), "state ab, \xC3\xBC%, narrow");
    EXPECT_EQ(LOGGED(L"two\nlines"), "two lines");
    EXPECT_EQ(LOGGED(L"%-5s|%5.2f", L"ab", 3.14159), "ab   | 3.14");
    // At 3000 characters the text is larger than the first 512-character buffer, so the buffer
    // must grow.
    EXPECT_EQ(LOGGED(L"%s", std::wstring(3000, L'x').c_str()).size(), 3000u);  // long lines are not cut short
    unsetenv("TERMINAL_LOG");
}

TEST_F(UtilBaseTest, RetailMsgWritesWholeLinesFromManyThreadsAndProcesses)
{
    const fs::path log = Root() / "retail.log";
    setenv("TERMINAL_LOG", log.c_str(), 1);
    // The fork comes before any worker thread exists, so parent and child each start their own
    // four threads.
    const pid_t child = fork();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) RetailMsg(L"CWorker::Run.......%d %d %s", t, i, std::wstring(100, L'=').c_str());
        });
    for (auto& thread : threads) thread.join();
    // The child leaves with _exit so it does not go on to run the rest of the test or report
    // results.
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    unsetenv("TERMINAL_LOG");
    const auto lines = LogLines(log);
    // Four threads times 200 lines in each of two processes gives 1600 lines.
    EXPECT_EQ(lines.size(), 2u * 4 * 200);
    std::set<std::string> seen;
    for (const auto& line : lines) {
        ASSERT_NE(line.find("CWorker::Run......."), std::string::npos) << line;
        // A line broken by another writer would not end in the 100 '=' characters.
        ASSERT_EQ(line.substr(line.size() - 100), std::string(100, '='));
    }
}

TEST_F(UtilBaseTest, TheDebugLogIsTheOwnersAloneWhateverTheUmask)
{
    unsetenv("TERMINAL_LOG");
    const fs::path log = HostStateFolder() / "RetailMsg.log";
    // With no umask, the mode the log is created with is what stat reports.
    const mode_t oldMask = umask(0);
    RetailMsg(L"CBtDlg::OnConnect.......");
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A log an older build left open to others is closed to them.
    chmod(log.c_str(), 0644);
    RetailMsg(L"CBtDlg::OnConnect.......");
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    umask(oldMask);
}

TEST_F(UtilBaseTest, RegistryValuesAsTheCallersUseThem)
{
    const WCHAR szName[] = L"Terminal-01";
    // sizeof includes the terminator, so the stored value reads back as a terminated string.
    ASSERT_TRUE(REG_SetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Name", REG_SZ, reinterpret_cast<const BYTE*>(szName),
                             sizeof szName));
    const DWORD dwOrder = 8;
    ASSERT_TRUE(REG_SetValue(HKEY_LOCAL_MACHINE, L"\\Services\\DevWatch", L"Order", REG_DWORD,
                             reinterpret_cast<const BYTE*>(&dwOrder), sizeof dwOrder));
    BYTE buffer[64] = {};
    ASSERT_TRUE(REG_GetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Name", buffer, sizeof buffer));
    EXPECT_STREQ(reinterpret_cast<const WCHAR*>(buffer), L"Terminal-01");
    EXPECT_FALSE(REG_GetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Missing", buffer, sizeof buffer));
    EXPECT_FALSE(REG_GetValue(HKEY_LOCAL_MACHINE, L"\\NoKey", L"Name", buffer, sizeof buffer));
    // A value larger than the buffer is not read, rather than cut unterminated.
    const std::wstring longText(40, L'x');
    // The value is 41 wide characters with its terminator, more than the 64-byte buffer.
    REG_SetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Long", REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()),
                 DWORD((longText.size() + 1) * sizeof(WCHAR)));
    EXPECT_FALSE(REG_GetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Long", buffer, sizeof buffer));
}

TEST(UtilBaseText, ConversionsCutToCapacityAndAlwaysTerminate)
{
    WCHAR wide[4];
    wmemset(wide, L'#', 4);
    // Capacity 4 leaves room for three characters and the terminator.
    EXPECT_EQ(AStrToWStr("GPRS link", wide, 4), 3);
    EXPECT_STREQ(wide, L"GPR");
    char narrow[6];
    EXPECT_EQ(WStrToAStr(L"\u00FC\u00FC\u00FC", narrow, 6), 4);  // the third character does not fit whole
    EXPECT_STREQ(narrow, "\xC3\xBC\xC3\xBC");
    EXPECT_EQ(WStrToMStr(L"abcdef", 3, narrow, 6), 3);
    EXPECT_STREQ(narrow, "abc");
    // With -1 the whole string is taken, then cut to 5 bytes plus the terminator.
    EXPECT_EQ(WStrToMStr(L"abcdef", -1, narrow, 6), 5);
    EXPECT_STREQ(narrow, "abcde");
    EXPECT_EQ(WStrToAStr(nullptr, narrow, 6), 0);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(AStrToWStr("x", wide, 0), 0);
}

TEST_F(UtilBaseTest, HeadlessBoxesAreRecordedAndAnswered)
{
    // Clears boxes left by earlier tests so that the count starts at zero.
    UtilBaseRecordedBoxes();
    EXPECT_EQ(AfxMessageBoxEx(L"No Finger", L"Capture", 0, 0), IDOK);
    UtilBaseSetBoxAnswer(IDCANCEL);
    // Type 1 is the OK/Cancel set, so the scripted IDCANCEL applies.
    EXPECT_EQ(AfxMessageBoxEx(L"Save the image?", L"Capture", 1, 0), IDCANCEL);
    EXPECT_EQ(AfxMessageBoxEx(L"Done", L"Capture", 0, 0), IDOK);  // OK-only boxes answer OK
    UtilBaseSetBoxAnswer(IDOK);
    MsgError(L"Open failed, error %d!", 21);
    const auto boxes = UtilBaseRecordedBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1].text, L"Save the image?");
    EXPECT_EQ(boxes[1].nType, 1u);
    // MsgError's box is the fourth, with its "%d" replaced.
    EXPECT_EQ(boxes[3].text, L"Open failed, error 21!");

    // No presenter is installed, so this handle has no window behind it and Show is a no-op.
    HANDLE hProgress = CreateProgressDlg(0, 16, 0, nullptr, 1, 1, 500, 0x3C3C3C, 0xBEBEDC);
    ASSERT_NE(hProgress, nullptr);
    EXPECT_TRUE(ShowProgressDlg(hProgress, 1));
    EXPECT_TRUE(CloseProgressDlg(hProgress));
    // The first close removed the handle, so its lookup now fails.
    EXPECT_FALSE(CloseProgressDlg(hProgress));
}
