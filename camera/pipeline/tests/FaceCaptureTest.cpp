/*
 * Drives face capture in the CamPipe3 library by calling its exported functions by name, always
 * with a CClockPump alive while capture runs. Checks are made against three things: the sizes the
 * library reports, the sensor writes it logs under "CAM1", and the frames it presents to
 * FACE_WINDOW. SetUp loads the library, calls InitDirectShow and clears earlier presented frames.
 * TearDown stops capture inside its own pump scope, then calls ExitDirectShow and unloads the
 * library, in that order. The tests cover full-frame capture and exposure, the freeze that
 * StartCheck_face sets and StopCheck_face releases, stills by image code, the barcode strip, and
 * property writers with and without a running graph.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CamPipe3.h"
#include "PipeTestSupport.h"
#include "core/testing/TerminalFixture.h"
#include "media/Com.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

namespace {
// A made-up handle: it is only passed to StartCapture_face and used to look up presented frames,
// never treated as a real window.
const HWND FACE_WINDOW = reinterpret_cast<HWND>(0x7201);

class FaceCaptureTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        m_pPipe = std::make_unique<CLoadedLibrary>(L"CamPipe3.dll");
        Pipe().Call<HRESULT>("InitDirectShow");
        // Clears frames from earlier tests, so a LastPresentedFrame check can only pass on this
        // test's output.
        ForgetPresentedFrames();
    }
    void TearDown() override
    {
        {
            // The stop runs while this pump is alive; the pump's scope ends before ExitDirectShow
            // and before the library is released.
            CClockPump pump;
            Pipe().Call<void>("StopCapture_face", 0);
        }
        Pipe().Call<void>("ExitDirectShow");
        m_pPipe.reset();
        TerminalTest::TearDown();
    }
    CLoadedLibrary& Pipe() { return *m_pPipe; }
    // Places the preview at (0, 0) with size 184 x 138. In these tests nType 0 gives the full
    // frame and 1 the barcode strip; bGuide defaults to off.
    HRESULT Start(int nType, BOOL bGuide = FALSE)
    {
        return Pipe().Call<HRESULT>("StartCapture_face", FACE_WINDOW, 0, 0, 184, 138, nType, bGuide);
    }
    bool WaitForFrames(long n)
    {
        return WaitForNewFrames(n);
    }
    int DestSize()
    {
        // Starts at 0, so it stays 0 if GetDestSize_face leaves it untouched.
        int n = 0;
        Pipe().Call<void>("GetDestSize_face", &n);
        return n;
    }
    size_t LogCount(const std::string& line)
    {
        const auto log = TerminalLog("CAM1");
        // Counts only whole-line matches, so a line with a longer value after the same prefix is
        // not counted.
        return size_t(std::count(log.begin(), log.end(), line));
    }

    std::unique_ptr<CLoadedLibrary> m_pPipe;
};
}

TEST_F(FaceCaptureTest, FullFrameIsCapturedAndItsExposureFollowsTheScene)
{
    CClockPump pump;
    TerminalClearLog();
    ASSERT_EQ(Start(0, TRUE), S_OK);
    // The second start returns S_OK but keeps the first mode, which is why the size is the
    // full-frame 5760000 and not the strip's 1920000.
    EXPECT_EQ(Start(1), S_OK);  // a second start keeps the first mode
    EXPECT_EQ(DestSize(), 5760000);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_GE(LogCount("CAM1: set 262 0 flags 2"), 1u);

    // 0xA5 fills the buffer first, so bytes the copy does not write stand out. StartCheck_face
    // returns 1 when it copies a frame.
    std::vector<BYTE> raw(1920000, 0xA5);
    EXPECT_EQ(Pipe().Call<int>("StartCheck_face", static_cast<void*>(raw.data()), 1920000), 1);
    Pipe().Call<int>("StopCheck_face");
    // The generated face lies in the middle: its skin is brighter in red than in blue.
    const BYTE red = raw[size_t(600) * 1600 + 800], blue = raw[size_t(601) * 1600 + 801];
    EXPECT_GT(red, blue);
    std::vector<BYTE> decoded(5760000);
    // DecodeFace expands each raw sample into three bytes, which is why the output needs 5760000
    // bytes.
    EXPECT_EQ(Pipe().Call<int>("DecodeFace", static_cast<const void*>(raw.data()), static_cast<void*>(decoded.data())), 1);
    // Decoded rows keep the sensor's order, turned left to right.
    EXPECT_EQ(decoded[0], raw[1600 + 1599]);

    auto shown = LastPresentedFrame(FACE_WINDOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nWidth, 184);
    EXPECT_EQ(shown->nHeight, 138);

    // A dark scene makes the control raise the exposure and write the gain register.
    {
        // Writes a binary PGM of 16 x 12 pixels, all at level 20, into the host folder that the
        // source command then reads.
        std::ofstream dark(Host("dark.pgm"), std::ios::binary);
        dark << "P5\n16 12\n255\n" << std::string(16 * 12, char(20));
    }
    ASSERT_EQ(TerminalCommand("camera source face /dark.pgm"), "source.face=/dark.pgm\n");
    // Clears the log, so only writes made after the switch to the dark source are counted.
    TerminalClearLog();
    ASSERT_TRUE(WaitForFrames(3));
    size_t nExposureWrites = 0, nGainWrites = 0;
    for (const auto& line : TerminalLog("CAM1")) {
        // rfind(prefix, 0) == 0 is a prefix test. The space after "3" keeps values of other
        // registers starting with 3 out of the count.
        if (line.rfind("CAM1: set 3 ", 0) == 0) ++nExposureWrites;
        if (line.rfind("CAM1: set 261 16", 0) == 0) ++nGainWrites;  // 0x3F00 + gain
    }
    EXPECT_GE(nExposureWrites, 1u);
    EXPECT_GE(nGainWrites, 1u);
}

TEST_F(FaceCaptureTest, AFreezeOutlastsStopAndStartUntilReleased)
{
    CClockPump pump;
    ASSERT_EQ(Start(0), S_OK);
    ASSERT_TRUE(WaitForFrames(2));
    // True only when every byte is 0, meaning nothing was copied into a buffer that started at
    // 0xA5.
    const auto IsBlank = [](const std::vector<BYTE>& image) { return std::all_of(image.begin(), image.end(), [](BYTE b) { return b == 0; }); };
    std::vector<BYTE> raw(1920000, 0xA5);
    // This StartCheck_face has no StopCheck_face after it, so the filter stays frozen through the
    // stop and start that follow.
    ASSERT_EQ(Pipe().Call<int>("StartCheck_face", static_cast<void*>(raw.data()), 1920000), 1);
    EXPECT_FALSE(IsBlank(raw));

    // Stopped and started again while frozen: the new graph's frames pass the
    // filter by, and its fresh frame buffer stays empty.
    Pipe().Call<void>("StopCapture_face", 0);
    ASSERT_EQ(Start(0), S_OK);
    ASSERT_TRUE(WaitForFrames(3));
    // Refilling with 0xA5 means an all-zero result can only come from the copy itself.
    raw.assign(raw.size(), 0xA5);
    ASSERT_EQ(Pipe().Call<int>("StartCheck_face", static_cast<void*>(raw.data()), 1920000), 1);
    EXPECT_TRUE(IsBlank(raw));

    // Releasing the freeze lets the next three frames fill the buffer, so the following copy is no
    // longer blank.
    Pipe().Call<int>("StopCheck_face");
    ASSERT_TRUE(WaitForFrames(3));
    ASSERT_EQ(Pipe().Call<int>("StartCheck_face", static_cast<void*>(raw.data()), 1920000), 1);
    Pipe().Call<int>("StopCheck_face");
    EXPECT_FALSE(IsBlank(raw));
}

TEST_F(FaceCaptureTest, StillsByImageCodeWithTheLed)
{
    CClockPump pump(10);
    ASSERT_EQ(Start(0), S_OK);
    ASSERT_TRUE(WaitForFrames(2));
    TerminalClearLog();
    std::vector<BYTE> image(307200, 0xA5);
    // Code 0x102 gives the 640 x 480 window, exactly 307200 bytes. The LED register gets 32513
    // before the still and 32512 after it, once each.
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(image.data()), 307200, 0x102u), 0);
    Pipe().Call<int>("StopCheck_face");
    EXPECT_EQ(LogCount("CAM1: set 261 32513 flags 2"), 1u);  // 0x7F01: the LED lights the still
    EXPECT_EQ(LogCount("CAM1: set 261 32512 flags 2"), 1u);
    EXPECT_NE(std::count(image.begin(), image.end(), 0xA5), long(image.size()));
    // Code 0x001 lacks a format byte and 0x106 asks for too large a resolution; both are refused
    // with 87.
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(image.data()), 307200, 0x001u), 87);
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(image.data()), 307200, 0x106u), 87);
    Pipe().Call<int>("StopCheck_face");

    // Code 0 sweeps the lens over positions 14 to 18 and leaves it at 15.
    TerminalClearLog();
    std::vector<BYTE> sharpest(1920000);
    // The sweep needs a full 1920000-byte frame.
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(sharpest.data()), 1920000, 0u), 0);
    std::vector<std::string> lens;
    for (const auto& line : TerminalLog("CAM1"))
        if (line.rfind("CAM1: set 261 ", 0) == 0 && line.find(" 1") != std::string::npos && line.size() < 26) lens.push_back(line);
    EXPECT_EQ(lens, (std::vector<std::string>{"CAM1: set 261 14 flags 2", "CAM1: set 261 15 flags 2", "CAM1: set 261 16 flags 2",
                                              "CAM1: set 261 17 flags 2", "CAM1: set 261 18 flags 2", "CAM1: set 261 15 flags 2"}));
    // A buffer too small for the sweep is refused.
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(image.data()), 307200, 0u), 87);
}

TEST_F(FaceCaptureTest, BarcodeStripAndItsSizes)
{
    CClockPump pump;
    TerminalClearLog();
    // Mode 1 shrinks the destination to 1920000 bytes and writes 100 to register 258 exactly once.
    ASSERT_EQ(Start(1), S_OK);
    EXPECT_EQ(DestSize(), 1920000);
    EXPECT_EQ(LogCount("CAM1: set 258 100 flags 2"), 1u);
    ASSERT_TRUE(WaitForFrames(2));
    auto shown = LastPresentedFrame(FACE_WINDOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nWidth, 240);
    // The red guide line of preview row 70 (shown bottom-up, as row 129).
    const BYTE* pRow70 = shown->pixels.data() + size_t(199 - 70) * 240 * 3;
    // On the red guide line, byte 2 of the pixel is near full and byte 1 near zero.
    EXPECT_GT(pRow70[2], 240);
    EXPECT_LT(pRow70[1], 10);
    std::vector<BYTE> strip(640000);
    // The strip copy takes 640000 bytes, against the full frame's 1920000.
    EXPECT_EQ(Pipe().Call<int>("StartCheck_face", static_cast<void*>(strip.data()), 640000), 1);
    Pipe().Call<int>("StopCheck_face");
    // The strip has no lens sweep: nothing is written, and the answer says so.
    std::vector<BYTE> frame(1920000, 0xA5);
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(frame.data()), 1920000, 0u), 87);
    // Every byte is still 0xA5, showing the refusal wrote nothing.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xA5), 1920000);
    Pipe().Call<void>("StopCapture_face", 0);
    EXPECT_EQ(DestSize(), 5760000);  // the stop forgets the strip
    EXPECT_EQ(LogCount("CAM1: set 262 3 flags 2"), 0u);  // sensor 3 is asked for, never written
}

TEST_F(FaceCaptureTest, PropertyWritersNeedTheFaceGraph)
{
    CClockPump pump;
    // Before any start, each writer except CalFocus returns 0. CalFocus returns its argument.
    EXPECT_EQ(Pipe().Call<int>("SetFacialEnvironment", 0), 0);
    EXPECT_EQ(Pipe().Call<int>("CalFocus", 16), 16);
    EXPECT_EQ(Pipe().Call<int>("SetGain_face", 5u), 0);
    EXPECT_EQ(Pipe().Call<int>("LedSwitch_face", 1), 0);
    std::vector<BYTE> buffer(16);
    EXPECT_EQ(Pipe().Call<int>("StartCheck_face", static_cast<void*>(buffer.data()), 16), 0);  // nothing to copy
    EXPECT_EQ(Pipe().Call<int>("GetFocusImage_face2", static_cast<void*>(buffer.data()), 16, 0u), 87);  // nothing to sweep
    ASSERT_EQ(Start(0), S_OK);
    TerminalClearLog();
    EXPECT_EQ(Pipe().Call<int>("SetFacialEnvironment", 2), 2);
    EXPECT_EQ(Pipe().Call<int>("SetFacialEnvironment", 1), 1);
    // Only the low byte of the gain reaches the register: 0x1234 logs as 16180, which is 0x3F00 +
    // 0x34.
    EXPECT_EQ(Pipe().Call<int>("SetGain_face", 0x1234u), 1);
    EXPECT_EQ(Pipe().Call<int>("SetExposure_face", 90), 1);
    const auto log = TerminalLog("CAM1");
    EXPECT_NE(std::find(log.begin(), log.end(), "CAM1: set 259 1002 flags 2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "CAM1: set 261 16180 flags 2"), log.end());  // 0x3F00 + 0x34
    EXPECT_NE(std::find(log.begin(), log.end(), "CAM1: set 3 90 flags 2"), log.end());
}
