// The program run as the terminal runs it: a separate process on the test's
// terminal root.
#include <gtest/gtest.h>

#include "core/LastError.h"
#include "core/Sync.h"
#include "core/testing/ProgramFixture.h"
#include "devices/Terminal.h"

namespace {
class HwProbeProgram : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        TerminalSet("model", "QK3C");
    }

    pid_t Start() { return StartProgram("HwProbe"); }
    // Whether the process ends by itself (a loaded host can take seconds to
    // start one and see the other copy).
    bool EndsAtOnce(pid_t pid, int nWaitMs = 30000) { return EndsWithin(pid, nWaitMs); }
    static bool WaitForOrientation(long nOrientation)
    {
        return WaitFor([=] { return TerminalGetLong("display.orientation") == nOrientation; });
    }
};
}

TEST_F(HwProbeProgram, SecondInstanceEndsAtOnceAndTheFirstRunsOn)
{
    // Another copy holds the name: this one ends without touching the screen.
    TerminalSet("display.orientation", 1);
    HANDLE hOther = CreateMutex(nullptr, FALSE, L"SNT_HWPROBE");
    ASSERT_NE(hOther, nullptr);
    EXPECT_TRUE(EndsAtOnce(Start()));
    EXPECT_EQ(TerminalGetLong("display.orientation"), 1);
    CloseHandle(hOther);

    // Alone, it turns the screen upright (0 degrees on a new terminal) and
    // stays with its menu; a second start then ends at once.
    const pid_t first = Start();
    EXPECT_TRUE(WaitForOrientation(0));
    EXPECT_FALSE(EndsAtOnce(first, 1000));
    EXPECT_TRUE(EndsAtOnce(Start()));
    SetLastError(0);
    HANDLE hProbe = CreateMutex(nullptr, FALSE, L"SNT_HWPROBE");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(hProbe);
}
