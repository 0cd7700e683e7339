// The program as a user meets it on a fresh terminal: started, it shows the
// face camera, and the capture key saves the photo into the storage card's
// photo folder the new terminal comes with. Driven from outside, as termctl
// drives it; every wait polls with a generous deadline while the terminal's
// clock moves on.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Clock.h"
#include "core/testing/ProgramFixture.h"
#include "devices/Terminal.h"

namespace {
namespace fs = std::filesystem;

class PhotoTour : public ProgramTest
{
protected:
    void Stop(pid_t pid) override
    {
        kill(pid, SIGTERM);
        if (!Poll([&] { return HasEnded(pid); })) ProgramTest::Stop(pid);
    }
    // Polls about once a millisecond for up to 30 real seconds, the clock
    // moving on meanwhile.
    static bool Poll(const std::function<bool()>& done)
    {
        return WaitFor(
            [&] {
                if (done()) return true;
                TerminalClock::Advance(2);
                return false;
            },
            30000);
    }
    int Termctl(const std::string& words)
    {
        const std::string command = std::string(TVR_BIN_DIR) + "/termctl --root '" + Root().string() + "' " + words + " >/dev/null";
        return std::system(command.c_str());
    }
    std::vector<fs::path> Photos() const
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Host("Storage Card/SentravoData/Photo"), ec))
            files.push_back(entry.path());
        return files;
    }
};
}

TEST_F(PhotoTour, TheCaptureKeySavesAPhotoOnAFreshTerminal)
{
    ASSERT_TRUE(fs::is_directory(Host("Storage Card/SentravoData/Photo")));
    TerminalSet("model", "QK3C");
    const pid_t pid = StartProgram("Photo");
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Poll([] { return !TerminalLog("CAM1").empty(); })) << "the camera never opened";
    EXPECT_TRUE(Photos().empty());

    // Enter takes the photo, as the capture button does; the program may
    // take a moment to be ready for it, so the key is pressed until a photo
    // is there.
    bool bSaved = false;
    for (int i = 0; i < 10 && !bSaved; ++i) {
        ASSERT_EQ(Termctl("key enter"), 0);
        bSaved = Poll([this] {
            const auto photos = Photos();
            return !photos.empty() && fs::file_size(photos[0]) == 1600u * 1200u * 3u + 54u;
        });
    }
    ASSERT_TRUE(bSaved);
    const auto photos = Photos();
    ASSERT_GE(photos.size(), 1u);
    const std::string name = photos[0].filename().string();
    EXPECT_TRUE(name.ends_with(".bmp") && name.size() == 14 + 4) << name;
    std::ifstream in(photos[0], std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    Stop(pid);
}
