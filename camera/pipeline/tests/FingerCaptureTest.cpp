/*
 * Drives finger capture in the CamPipe3 library through its exported functions, using calibration
 * files written into the host folder and a fingerprint placed through terminal commands. SetUp
 * loads the library and asserts that it loaded. It then calls InitDirectShow, drains the recorded
 * message boxes, forgets earlier presented frames and zeroes the detection count. TearDown stops
 * capture under a pump before ExitDirectShow and unloading. Capture pairs StartCheck_finger with
 * an immediate StopCheck_finger, so it never leaves the filter frozen. The tests check the
 * calibration requirement, image orientation, the preview, decoding, and the detection callback
 * and its freeze across runs. They also check the setters, the no-preview mode, pruning of the
 * temporary folder on stop, and the message boxes shown when the graph fails.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "../../../platform/services/utilbase/UtilBaseTesting.h"
#include "CamPipe3.h"
#include "PipeTestSupport.h"
#include "core/testing/TerminalFixture.h"
#include "media/Com.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

namespace fs = std::filesystem;

namespace {
// A made-up handle, used only to place the preview and to find its presented frames.
const HWND PREVIEW = reinterpret_cast<HWND>(0x7001);

// Atomic so the callback's increments and the WaitUntil predicates' reads do not race if they run
// on different threads.
std::atomic<int> g_nDetections{0};
std::vector<BYTE> g_detected;
// Every call is counted, but the image is kept only when it is a full 250000-byte image and nFlag
// is 1.
void OnFinger(unsigned char* pImage, int nSize, int nFlag)
{
    if (nSize == 250000 && nFlag == 1) g_detected.assign(pImage, pImage + nSize);
    ++g_nDetections;
}

class FingerCaptureTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        m_pPipe = std::make_unique<CLoadedLibrary>(L"CamPipe3.dll");
        ASSERT_TRUE(m_pPipe->IsLoaded());
        Pipe().Call<HRESULT>("InitDirectShow");
        // Called once and its result dropped: the call drains the boxes recorded so far, so later
        // calls return only this test's boxes.
        UtilBaseRecordedBoxes();
        ForgetPresentedFrames();
        // Reset here because the counter is global and would otherwise carry over from earlier
        // tests.
        g_nDetections = 0;
    }
    void TearDown() override
    {
        {
            CClockPump pump;
            Pipe().Call<void>("StopCapture_finger", 0);
        }
        Pipe().Call<void>("ExitDirectShow");
        m_pPipe.reset();
        TerminalTest::TearDown();
    }
    CLoadedLibrary& Pipe() { return *m_pPipe; }

    // Places the preview at (2, 3) with size 250 x 250. With no callback, detections go
    // unreported; bNoPreview skips drawing the preview.
    HRESULT Start(CAM_FINGER_DETECT_CALLBACK pfnCallback = nullptr, BOOL bNoPreview = FALSE)
    {
        return Pipe().Call<HRESULT>("StartCapture_finger2", PREVIEW, 2, 3, 250, 250, bNoPreview, pfnCallback);
    }
    // Waits until the filter has made n more finger images (n frames through the preview).
    bool WaitForFrames(long n)
    {
        return WaitForNewFrames(n);
    }
    int Capture(std::vector<BYTE>& image)
    {
        // Fills the buffer with 0xA5 first, so a failed copy is visible. StartCheck_finger returns
        // 1 when a finger image was copied and 0 otherwise.
        image.assign(250000, 0xA5);
        const int n = Pipe().Call<int>("StartCheck_finger", static_cast<void*>(image.data()), 250000);
        // Releasing straight away keeps a capture from leaving the filter frozen for the next
        // frames.
        Pipe().Call<int>("StopCheck_finger");
        return n;
    }

    std::unique_ptr<CLoadedLibrary> m_pPipe;
};
}

TEST_F(FingerCaptureTest, StartNeedsBothCalibrationFiles)
{
    CClockPump pump;
    // With no calibration files, start fails. It still fails when para.cal is cut to 8 bytes, and
    // again when xqm.raw is missing.
    EXPECT_EQ(Start(), E_FAIL);
    WriteFingerCalibration(Root());
    fs::resize_file(Host("Windows/para.cal"), 8);  // cut short: not a calibration
    EXPECT_EQ(Start(), E_FAIL);
    WriteFingerCalibration(Root());
    fs::remove(Host("Windows/xqm.raw"));
    EXPECT_EQ(Start(), E_FAIL);
    // Missing or short calibration files fail silently: no message box is recorded.
    EXPECT_TRUE(UtilBaseRecordedBoxes().empty());  // no message for missing files
    std::vector<BYTE> image;
    EXPECT_EQ(Capture(image), 0);  // never started: no image
}

TEST_F(FingerCaptureTest, PlacedFingerprintIsCapturedTurnedAndCorrected)
{
#ifndef PIPE_TESTS_HAVE_IMAGE_IO
    GTEST_SKIP() << "built without the image library";
#else
    const fs::path file = FingerprintFile();
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    // The extra arguments reach the sensor: the log later shows 1 written to registers 262 and 3,
    // and 360 to 259.
    WriteFingerCalibration(Root(), 1, 360);
    TerminalClearLog();
    ASSERT_EQ(TerminalCommand("finger place " + file.string()).rfind("finger placed", 0), 0u);
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(WaitForFrames(2));

    // The calibration's settings were given to the sensor after the graph ran.
    const auto log = TerminalLog("CAM1");
    EXPECT_NE(std::find(log.begin(), log.end(), "CAM1: set 262 1 flags 2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "CAM1: set 259 360 flags 2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "CAM1: set 3 1 flags 2"), log.end());

    std::vector<BYTE> image;
    ASSERT_EQ(Capture(image), 1);
    const std::vector<BYTE> placed = FingerprintWindow(file);
    // The optics turn the finger over and the filter turns it back: the
    // capture is the placed print, not its mirror image.
    EXPECT_GT(Correlation(image, placed), 0.9);
    EXPECT_LT(Correlation(image, MirroredLeftRight(placed, 500)), 0.5);

    // The preview shows every second pixel of the same image, upright.
    auto shown = LastPresentedFrame(PREVIEW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nWidth, 250);
    EXPECT_EQ(shown->nHeight, 250);
    EXPECT_TRUE(shown->bVisible);
    // The presented frame keeps the placement passed to Start: left 2, top 3, right 2 + 250 = 252.
    EXPECT_EQ(shown->rcPlace.left, 2);
    EXPECT_EQ(shown->rcPlace.top, 3);
    EXPECT_EQ(shown->rcPlace.right, 252);
    std::vector<BYTE> previewRed(62500), imageEveryOther(62500);
    for (int s = 0; s < 250; ++s)
        for (int c = 0; c < 250; ++c) {
            // Byte 2 of each 3-byte preview pixel is compared with image[(2s + 1) * 500 + 2c].
            // Example: preview (0, 0) pairs with image row 1, column 0, which is index 500.
            previewRed[size_t(s) * 250 + size_t(c)] = shown->pixels[(size_t(s) * 250 + size_t(c)) * 3 + 2];
            imageEveryOther[size_t(s) * 250 + size_t(c)] = image[size_t(2 * s + 1) * 500 + size_t(2 * c)];
        }
    EXPECT_GT(Correlation(previewRed, imageEveryOther), 0.95);

    // The raw image decodes to the bottom-up 24-bit layout.
    std::vector<BYTE> decoded(750000);
    EXPECT_EQ(Pipe().Call<int>("DecodeFinger", static_cast<const void*>(image.data()), static_cast<void*>(decoded.data())), 1);
    // The decoded image is bottom-up: its first byte comes from image row 499, column 0, and its
    // last byte from row 0, column 499.
    EXPECT_EQ(decoded[0], image[size_t(499) * 500]);
    EXPECT_EQ(decoded[750000 - 1], image[499]);

    // Lifted, the sensor is bare again and a capture finds no finger.
    TerminalCommand("finger lift");
    ASSERT_TRUE(WaitForFrames(2));
    // After the lift the bare sensor holds no finger, so the capture returns 0.
    EXPECT_EQ(Capture(image), 0);
#endif
}

TEST_F(FingerCaptureTest, DetectionFreezesTheFilterUntilReleased)
{
    const fs::path file = FingerprintFile();
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    TerminalCommand("finger place " + file.string());
    ASSERT_EQ(Start(&OnFinger), S_OK);
    ASSERT_TRUE(WaitUntil([] { return g_nDetections >= 1; }));
    // Three more frames pass, but the count stays at 1, because the detection froze the filter.
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_EQ(g_nDetections, 1);  // frozen: no frame is looked at again
    EXPECT_EQ(g_detected.size(), 250000u);
    // The capture while frozen copies the detected image.
    std::vector<BYTE> image(250000);
    // While frozen, the capture copies exactly the image the callback was given.
    EXPECT_EQ(Pipe().Call<int>("StartCheck_finger", static_cast<void*>(image.data()), 250000), 1);
    EXPECT_EQ(image, g_detected);
    Pipe().Call<int>("StopCheck_finger");
    // Releasing the freeze lets the filter look at frames again, so a second detection comes.
    ASSERT_TRUE(WaitUntil([] { return g_nDetections >= 2; }));

    // A threshold above every texture stops the detections.
    Pipe().Call<int>("StopCheck_finger");
    // With the threshold at 1000000, at most one more detection is allowed: the one a frame may
    // already have made before the setting took hold.
    EXPECT_EQ(Pipe().Call<int>("SetDetect_finger", 1000000), 1);
    const int nSoFar = g_nDetections;
    Pipe().Call<int>("StopCheck_finger");
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_LE(g_nDetections, nSoFar + 1);
    // Sets the threshold back to 25.
    Pipe().Call<int>("SetDetect_finger", 25);
}

TEST_F(FingerCaptureTest, AnUnansweredDetectionFreezesTheNextRunUntilReleased)
{
    const fs::path file = FingerprintFile();
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    TerminalCommand("finger place " + file.string());
    ASSERT_EQ(Start(&OnFinger), S_OK);
    ASSERT_TRUE(WaitUntil([] { return g_nDetections >= 1; }));
    // The callback's detection is never released before this stop, and the start that follows has
    // no callback.
    Pipe().Call<void>("StopCapture_finger", 0);  // the detection was never acknowledged
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(WaitForFrames(3));
    // Still frozen: the new run's image was never filled, so nothing is found;
    // the capture's release lets the frames in again.
    std::vector<BYTE> image;
    // The first capture finds nothing, because the new run's image was never filled while frozen.
    // Its StopCheck_finger releases the freeze, so the next capture, three frames later, returns
    // 1.
    EXPECT_EQ(Capture(image), 0);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_EQ(Capture(image), 1);
}

TEST_F(FingerCaptureTest, SensorSettersNeedARunningGraph)
{
    CClockPump pump;
    // Before any start, both setters return 0. Once the graph runs, they return 1 and log exactly
    // these two writes, in call order.
    EXPECT_EQ(Pipe().Call<int>("SetGain_finger", 2), 0);
    EXPECT_EQ(Pipe().Call<int>("SetExposure_finger", 500), 0);
    WriteFingerCalibration(Root());
    ASSERT_EQ(Start(), S_OK);
    TerminalClearLog();
    EXPECT_EQ(Pipe().Call<int>("SetGain_finger", 2), 1);
    EXPECT_EQ(Pipe().Call<int>("SetExposure_finger", 500), 1);
    EXPECT_EQ(TerminalLog("CAM1"), (std::vector<std::string>{"CAM1: set 3 2 flags 2", "CAM1: set 259 500 flags 2"}));

    // A second start changes nothing, not even the window.
    EXPECT_EQ(Pipe().Call<HRESULT>("StartCapture_finger", reinterpret_cast<HWND>(0x7002), 0, 0, 100, 100, FALSE), S_OK);
    ASSERT_TRUE(WaitForFrames(1));
    EXPECT_FALSE(LastPresentedFrame(reinterpret_cast<HWND>(0x7002)));
    int nWidth = 0, nHeight = 0;
    Pipe().Call<void>("GetFingerPreviewSize", &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 250);
}

TEST_F(FingerCaptureTest, WithoutPreviewTheImageStillComes)
{
    const fs::path file = FingerprintFile();
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    TerminalCommand("finger place " + file.string());
    ASSERT_EQ(Start(nullptr, TRUE), S_OK);
    ASSERT_TRUE(WaitForFrames(2));
    const auto shown = LastPresentedFrame(PREVIEW);
    ASSERT_TRUE(shown);
    // Nothing was drawn into the preview buffer.
    EXPECT_EQ(std::count(shown->pixels.begin(), shown->pixels.end(), 0), long(shown->pixels.size()));
    std::vector<BYTE> image;
    EXPECT_EQ(Capture(image), 1);
}

TEST_F(FingerCaptureTest, StopPrunesTheTemporaryFolderPastFiftyOneEntries)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    // Stop prunes the folder only past 51 entries. 51 files stay. 52 go down to 1, keeping
    // f100.tmp. 60 files plus a sub-folder make 61 entries and leave 2: f100.tmp and the
    // sub-folder with its file.
    struct Case { int nFiles; bool bWithFolder; long nLeft; };
    // A sub-folder counts as an entry but is never emptied, so it stays.
    for (const Case c : {Case{51, false, 51}, Case{52, false, 1}, Case{60, true, 2}}) {
        SCOPED_TRACE(c.nFiles);
        fs::remove_all(Host("Temp"));
        fs::create_directories(Host("Temp"));
        // Numbers from 100 up give every name three digits, so "f100.tmp" sorts first among the
        // files.
        for (int i = 0; i < c.nFiles; ++i) std::ofstream(Host("Temp") / ("f" + std::to_string(100 + i) + ".tmp")) << i;
        if (c.bWithFolder) {
            fs::create_directories(Host("Temp") / "sub");
            std::ofstream(Host("Temp") / "sub" / "kept.tmp") << 1;
        }
        ASSERT_EQ(Start(), S_OK);
        Pipe().Call<void>("StopCapture_finger", 0);
        EXPECT_EQ(std::distance(fs::directory_iterator(Host("Temp")), fs::directory_iterator()), c.nLeft);
        if (c.nLeft < c.nFiles) {
            EXPECT_TRUE(fs::exists(Host("Temp") / "f100.tmp"));  // the first one listed
        }
        if (c.bWithFolder) {
            EXPECT_TRUE(fs::exists(Host("Temp") / "sub" / "kept.tmp"));
        }
    }
    // These 60 files join the 2 entries the last case left, giving 62; a stop with no graph
    // running removes none of them.
    for (int i = 0; i < 60; ++i) std::ofstream(Host("Temp") / ("g" + std::to_string(i) + ".tmp")) << i;
    Pipe().Call<void>("StopCapture_finger", 0);  // not running: nothing happens
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("Temp")), fs::directory_iterator()), 62);
}

TEST_F(FingerCaptureTest, GraphFailuresAreReportedAndTheFilterReused)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    // With the driver gone, start fails with a negative HRESULT and records two boxes. The second
    // box names the failed Connect call and shows the HRESULT in hex.
    TerminalCommand("driver CAM1 vanish");
    const HRESULT hr = Start();
    EXPECT_LT(hr, 0);
    auto boxes = UtilBaseRecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"PlayerDShow Sample");
    EXPECT_EQ(boxes[0].text, L"HANDLE handle = FindFirstDevice\r\n");
    wchar_t szExpected[200];
    std::swprintf(szExpected, 200, L"FAILED(hr=0x%x) in pGraphBuilder_finger->Connect(pFSrcPinOut_finger, pFDecodePinIn_finger)\n",
                  unsigned(hr));
    EXPECT_EQ(boxes[1].text, szExpected);

    TerminalCommand("driver CAM1 normal");
    // Once the driver is back, the start succeeds, but it still records a single box with this
    // text.
    EXPECT_EQ(Start(), S_OK);
    boxes = UtilBaseRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Could not create pF_finger\r\n");
}
