#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "HubTestSupport.h"
#include "core/Sync.h"

namespace {
std::atomic<int> g_nFingerCalls{0}, g_nMrzCalls{0}, g_nWrongSize{0};
void OnFinger(unsigned char*, int nSize, int nFlag)
{
    if (nSize != 250000 || nFlag != 1) ++g_nWrongSize;
    ++g_nFingerCalls;
}
void OnMrz(unsigned char*, int nSize, int nExtra)
{
    if (nSize != 145600 || nExtra != 145408) ++g_nWrongSize;
    ++g_nMrzCalls;
}
}

TEST_F(CamHubTest, WithoutAManagerEveryCallFails)
{
    LoadHub();
    CAM_SIZE_INFO info;
    std::memset(&info, 0xA5, sizeof info);
    auto expectNothing = [&] {
        EXPECT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 1, &info), 0);
        EXPECT_EQ(info.rawSize, int(0xA5A5A5A5));  // untouched
        EXPECT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 0);
        std::vector<BYTE> buffer;
        EXPECT_EQ(Capture(buffer), 0);
        EXPECT_EQ(Hub().Call<int>("CAM_CaptureImage", static_cast<void*>(buffer.data()), 250000, 0u), 0);
        EXPECT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(buffer.data()), static_cast<void*>(buffer.data())), 0);
        EXPECT_EQ(Hub().Call<int>("CAM_SetFingerSensorParam", 1, 2, 3, 0, 0, 0), 0);
        EXPECT_EQ(Hub().Call<int>("CAM_FingerCallbackDone"), 0);
        EXPECT_EQ(Hub().Call<int>("CAM_SetMrzParam", 0x1234), 0);
        // A calibration answer of 0 would mean "no error": none was made.
        EXPECT_EQ(Hub().Call<int>("CAM_CalibrateFingerCamera", PREVIEW_WINDOW, 0, 0, 400, 400), -5);
        CAM_CALIB_PARAM param{};
        EXPECT_EQ(Hub().Call<int>("CAM_CalibrateFingerCamera2", PREVIEW_WINDOW, 0, 0, 400, 400, &param), -5);
        EXPECT_EQ(Hub().Call<int>("CAM_CameraExit"), 0);
    };
    expectNothing();
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(Hub().Call<int>("CAM_CameraExit"), 1);
    expectNothing();
}

TEST_F(CamHubTest, FactoryByModelCode)
{
    const struct {
        const char* pszIdentity;
        const char* pszKey;
        int nInit;
        const wchar_t* pszBox;
    } cases[] = {
        {"QK3C", "", 1, nullptr},
        {"none", "KESTRANE", 0, L"Out of memory when creating CameraMgr"},  // model 10 has no cameras
        {"none", "sentravo3", 0, L"Unknown camera version"},                 // model 0
        {"P52A", "", 1, nullptr},                  // model 15's pipeline is built beside CamPipe3
        {"RWVV", "", 0, L"Init CameraMgr error"},  // the pipelines of the other models are not on this terminal
        {"KT6K", "", 0, L"Init CameraMgr error"},
    };
    for (const auto& c : cases) {
        LoadHub(c.pszIdentity, c.pszKey);
        EXPECT_EQ(Init(), c.nInit) << c.pszIdentity << " " << c.pszKey;
        auto boxes = HubBoxes();
        if (c.pszBox) {
            ASSERT_EQ(boxes.size(), 1u) << c.pszIdentity;
            EXPECT_EQ(boxes[0], c.pszBox);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // A failed start is tried again, never answered with 1 the second time.
        EXPECT_EQ(Init(), c.nInit) << c.pszIdentity << " " << c.pszKey;
        EXPECT_EQ(HubBoxes().size(), c.pszBox ? 1u : 0u);
    }
}

TEST_F(CamHubTest, SizeTableOfTheCamPipe3Terminal)
{
    LoadHub();
    ASSERT_EQ(Init(), 1);
    const struct {
        int nKind;
        CAM_SIZE_INFO info;
    } cases[] = {
        {1, {250000, 500, 500, 750000, 250, 250}},
        {2, {1920000, 1600, 1200, 5760000, 184, 138}},
        {5, {640000, 1600, 400, 1920000, 240, 200}},
        {6, {480000, 1600, 300, 1440000, 400, 200}},
        {7, {145600, 520, 280, 436800, 0, 0}},
        {3, {0, 0, 0, 0, 0, 0}},
        {4, {0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CAM_SIZE_INFO info;
        std::memset(&info, 0xA5, sizeof info);
        EXPECT_EQ(Hub().Call<int>("CAM_GetSizeInfo", c.nKind, &info), c.info.decodedSize) << c.nKind;
        EXPECT_EQ(std::memcmp(&info, &c.info, sizeof info), 0) << "kind " << c.nKind << ": " << info.rawSize << " "
                                                                << info.rawWidth << "x" << info.rawHeight << " "
                                                                << info.decodedSize << " " << info.previewWidth << "x"
                                                                << info.previewHeight;
    }
}

TEST_F(CamHubTest, FaceDecodedSizeHoldsTheFullFrameWhileAStripRuns)
{
    CClockPump pump;
    LoadHub();
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(Open(CAM_KIND_BARCODE, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    // A program sizing its face buffers now decodes the face kind later:
    // the full frame's 5760000 bytes, not the strip's.
    CAM_SIZE_INFO info{};
    EXPECT_EQ(Hub().Call<int>("CAM_GetSizeInfo", CAM_KIND_FACE, &info), 5760000);
    EXPECT_EQ(info.decodedSize, 5760000);
    EXPECT_EQ(Hub().Call<int>("CAM_GetSizeInfo", CAM_KIND_BARCODE, &info), 1920000);
    Close();
}

TEST_F(CamHubTest, GuardEventOfAnotherProcessRefusesItsKind)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    LoadHub();
    ASSERT_EQ(Init(), 1);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Another program keeps the finger camera for itself while it runs.
        HANDLE hEvent = CreateEvent(nullptr, TRUE, FALSE, L"FingerOpenedSignEvent");
        char c = hEvent ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 0);
    EXPECT_EQ(Open(7, PREVIEW_WINDOW, &PREVIEW_RECT), 1);  // the MRZ camera has no guard
    Close();
    (void)!write(toChild[1], "x", 1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    Close();
}

TEST_F(CamHubTest, OneCameraAtATime)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    LoadHub();
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(Open(0, PREVIEW_WINDOW, &PREVIEW_RECT), 0);
    EXPECT_EQ(Open(1, nullptr, &PREVIEW_RECT), 0);
    EXPECT_EQ(Open(1, PREVIEW_WINDOW, nullptr), 0);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    EXPECT_EQ(Open(2, PREVIEW_WINDOW, &PREVIEW_RECT), 0);
    const HWND other = reinterpret_cast<HWND>(0x8002);
    EXPECT_EQ(Open(1, other, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_FALSE(LastPresentedFrame(other));  // still in the first window
    Close();
    ASSERT_EQ(Open(7, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    std::vector<BYTE> buffer;
    EXPECT_EQ(Capture(buffer, 145600), 0);  // the MRZ camera's frames go to its callback only
    Close();
}

TEST_F(CamHubTest, CallbacksShareOneFieldButNeverTheOthersBuffer)
{
    const auto file = FingerprintFile();
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    TerminalCommand("finger place " + file.string());
    LoadHub();
    ASSERT_EQ(Init(), 1);
    g_nFingerCalls = g_nMrzCalls = g_nWrongSize = 0;

    // The MRZ callback set last holds the field: the finger camera gets no callback.
    Hub().Call<void>("CAM_SetFingerDetectCallback", &OnFinger);
    Hub().Call<void>("CAM_SetMrzFrameCallback", &OnMrz);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_EQ(g_nFingerCalls + g_nMrzCalls, 0);
    Close();

    Hub().Call<void>("CAM_SetFingerDetectCallback", &OnFinger);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitUntil([] { return g_nFingerCalls >= 1; }));
    EXPECT_EQ(Hub().Call<int>("CAM_FingerCallbackDone"), 1);
    ASSERT_TRUE(WaitUntil([] { return g_nFingerCalls >= 2; }));
    Close();

    // The close cleared the field.
    const int nFingerCalls = g_nFingerCalls;
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_EQ(g_nFingerCalls, nFingerCalls);
    Close();

    Hub().Call<void>("CAM_SetMrzFrameCallback", &OnMrz);
    ASSERT_EQ(Open(7, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitUntil([] { return g_nMrzCalls >= 2; }));
    Close();
    EXPECT_EQ(g_nWrongSize, 0);
}

TEST_F(CamHubTest, SensorParametersReportWhatWasSet)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    LoadHub();
    ASSERT_EQ(Init(), 1);
    // With no finger graph only the threshold can be kept.
    EXPECT_EQ(Hub().Call<int>("CAM_SetFingerSensorParam", 2, 500, 30, 0, 0, 0), 4);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    TerminalClearLog();
    EXPECT_EQ(Hub().Call<int>("CAM_SetFingerSensorParam", 2, 500, 30, 0, 0, 0), 7);
    EXPECT_EQ(TerminalLog("CAM1"), (std::vector<std::string>{"CAM1: set 3 2 flags 2", "CAM1: set 259 500 flags 2"}));
    Close();
    EXPECT_EQ(Hub().Call<int>("CAM_SetMrzParam", 0x1234), 0);  // no MRZ graph runs
    ASSERT_EQ(Open(7, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    TerminalClearLog();
    EXPECT_EQ(Hub().Call<int>("CAM_SetMrzParam", 0x1234), 1);
    EXPECT_EQ(TerminalLog("CAM1"), (std::vector<std::string>{"CAM1: set 261 4660 flags 2"}));
    Close();
}

TEST_F(CamHubTest, FaceCameraAsTheDemonstrationAndPhotoProgramsUseIt)
{
    CClockPump pump(10);
    LoadHub();
    ASSERT_EQ(Init(), 1);
    CAM_SIZE_INFO info{};
    ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 2, &info), 5760000);
    ASSERT_EQ(Open(2, PREVIEW_WINDOW, &PREVIEW_RECT, CAM_OPEN_FOCUS_STILL | CAM_OPEN_GUIDE_FRAME), 1);
    ASSERT_TRUE(WaitForFrames(2));
    std::vector<BYTE> raw(size_t(info.rawSize));
    // Image code 1 has no format byte: the still is refused and nothing is taken.
    EXPECT_EQ(Hub().Call<int>("CAM_CaptureImage", static_cast<void*>(raw.data()), info.rawSize, 1u), 0);
    EXPECT_EQ(Hub().Call<int>("CAM_Capture", static_cast<void*>(raw.data()), info.rawSize), 1);
    std::vector<BYTE> decoded(size_t(info.decodedSize));
    EXPECT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(raw.data()), static_cast<void*>(decoded.data())), 1);
    Close();
}

namespace {
// A decoded 1600 x 1200 face image as a bottom-up DIB shows it (the way
// ImgKit shows and saves it): the brightness of the pixel at column x of
// picture row y, counted from the top of the screen.
int ShownBrightness(const std::vector<BYTE>& decoded, int x, int y)
{
    const size_t i = (size_t(1199 - y) * 1600 + size_t(x)) * 3;
    return decoded[i] + decoded[i + 1] + decoded[i + 2];
}
}

TEST_F(CamHubTest, FacePictureShowsUprightAndMirroredBottomUp)
{
    CClockPump pump(10);
    LoadHub();
    ASSERT_EQ(Init(), 1);
    CAM_SIZE_INFO info{};
    ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 2, &info), 5760000);
    ASSERT_EQ(Open(2, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(3));
    std::vector<BYTE> raw;
    ASSERT_EQ(Capture(raw, info.rawSize), 1);
    std::vector<BYTE> decoded(size_t(info.decodedSize));
    ASSERT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(raw.data()), static_cast<void*>(decoded.data())), 1);
    // The generated person: dark hair above the forehead, the face's skin
    // down to the chin, the wall beside and below it.
    const int hair = ShownBrightness(decoded, 800, 250), forehead = ShownBrightness(decoded, 800, 400);
    const int chin = ShownBrightness(decoded, 800, 880);
    EXPECT_LT(hair * 3, forehead) << "the hair belongs at the top of the picture";
    EXPECT_LT(hair * 3, chin) << "the chin belongs at the bottom of the picture";
    // The mouth (red lips) lies between the eyes and the chin.
    const size_t mouth = (size_t(1199 - 760) * 1600 + 800) * 3;
    EXPECT_GT(decoded[mouth + 2], decoded[mouth + 1] * 2);
    // The live preview (top row first as presented) shows the same way up:
    // its rows step 8 sensor rows, so the hair is near row 18, the chin near 97.
    auto shown = LastPresentedFrame(PREVIEW_WINDOW);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->nWidth, 184);
    auto previewBrightness = [&](int x, int y) {
        const BYTE* p = shown->pixels.data() + (size_t(y) * 184 + size_t(x)) * 3;
        return p[0] + p[1] + p[2];
    };
    EXPECT_LT(previewBrightness(91, 18) * 3, previewBrightness(91, 97));

    // A picture file is what stands before the camera, upright: its bright
    // top-left corner shows at the top, on the right as in a mirror.
    {
        std::ofstream file(Host("corner.pgm"), std::ios::binary);
        file << "P5\n16 12\n255\n";
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) file.put(char(x < 8 && y < 6 ? 230 : 30));
    }
    ASSERT_EQ(TerminalCommand("camera source face /corner.pgm"), "source.face=/corner.pgm\n");
    ASSERT_TRUE(WaitForFrames(3));
    ASSERT_EQ(Capture(raw, info.rawSize), 1);
    ASSERT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(raw.data()), static_cast<void*>(decoded.data())), 1);
    const int topRight = ShownBrightness(decoded, 1200, 300), topLeft = ShownBrightness(decoded, 400, 300);
    const int bottomRight = ShownBrightness(decoded, 1200, 900);
    EXPECT_GT(topRight, topLeft * 3);
    EXPECT_GT(topRight, bottomRight * 3);
    Close();
}
