// The road of one fingerprint capture, as the hardware test tool takes it.
#include <gtest/gtest.h>

#include "HubTestSupport.h"
#include "media/testing/NewFrames.h"
#include "ui/WinUser.h"
#include "ui/testing/UiFixture.h"

// Places a fingerprint image on the sensor, then checks the whole path: init, size query, open,
// capture, decode to a bitmap, preview, close and exit.
TEST_F(CamHubTest, PlacedFingerprintIsCapturedAndDecoded)
{
#ifndef PIPE_TESTS_HAVE_IMAGE_IO
    GTEST_SKIP() << "built without the image library";
#else
    const auto file = FingerprintFile("105_3.tif");
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    ASSERT_EQ(TerminalCommand("finger place " + file.string()).rfind("finger placed", 0), 0u);

    LoadHub();
    ASSERT_EQ(Init(), 1);
    CAM_SIZE_INFO info{};
    // 750000 is a 500 x 500 grey image decoded at 3 bytes per pixel.
    ASSERT_EQ(Hub().Call<int>("CAM_GetSizeInfo", 1, &info), 750000);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(2));

    std::vector<BYTE> raw;
    ASSERT_EQ(Capture(raw, info.rawSize), 1);
    EXPECT_GT(Correlation(raw, FingerprintWindow(file)), 0.9);
    // The 0xA5 fill makes bytes the decoder leaves unwritten differ from the expected grey values.
    std::vector<BYTE> bitmap(size_t(info.decodedSize), 0xA5);
    EXPECT_EQ(Hub().Call<int>("CAM_DecodeToBmp", static_cast<const void*>(raw.data()), static_cast<void*>(bitmap.data())), 1);
    // A bottom-up grey picture: the bitmap's first row is the image's last.
    for (const auto& [x, y] : {std::pair{0, 0}, {250, 250}, {499, 123}, {17, 499}}) {
        // Example: pixel (x=17, y=499) lands in bitmap row 0, at byte (0 * 500 + 17) * 3 = 51.
        const size_t i = (size_t(499 - y) * 500 + size_t(x)) * 3;
        const BYTE v = raw[size_t(y) * 500 + size_t(x)];
        EXPECT_EQ(bitmap[i], v);
        EXPECT_EQ(bitmap[i + 1], v);
        EXPECT_EQ(bitmap[i + 2], v);
    }
    auto shown = LastPresentedFrame(PREVIEW_WINDOW);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nWidth, info.previewWidth);
    EXPECT_EQ(shown->rcPlace.right - shown->rcPlace.left, 250);

    Close();
    // After the close, the last frame shown in the preview window is no longer visible.
    EXPECT_FALSE(LastPresentedFrame(PREVIEW_WINDOW)->bVisible);
    EXPECT_EQ(Hub().Call<int>("CAM_CameraExit"), 1);
#endif
}

// With no finger placed, the camera opens and frames arrive, yet Capture returns 0.
TEST_F(CamHubTest, BareSensorGivesNoFinger)
{
    CClockPump pump;
    WriteFingerCalibration(Root());
    LoadHub();
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(Open(1, PREVIEW_WINDOW, &PREVIEW_RECT), 1);
    ASSERT_TRUE(WaitForFrames(2));
    std::vector<BYTE> raw;
    EXPECT_EQ(Capture(raw), 0);
    Close();
}

namespace {
LRESULT DialogLikeProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hWnd, uMsg, wParam, lParam); }

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The finger test of the hardware test tool, on a screen: its window holds
// the preview control's rectangle.
class CamHubWindowTest : public UiTest
{
protected:
    // The hub library is unloaded while a clock pump runs, before the UI fixture tears down.
    void TearDown() override
    {
        if (m_pHub) {
            CClockPump pump;
            m_pHub.reset();
        }
        UiTest::TearDown();
    }
    std::unique_ptr<CLoadedLibrary> m_pHub;
};
}

TEST_F(CamHubWindowTest, FingerprintShowsInTheWindowAndIsCaptured)
{
#ifndef PIPE_TESTS_HAVE_IMAGE_IO
    GTEST_SKIP() << "built without the image library";
#else
    const auto file = FingerprintFile("103_2.tif");
    if (file.empty()) GTEST_SKIP() << "no fingerprint data";
    CClockPump pump;
    WriteFingerCalibration(Root());
    // Model QK3C is the identity that the factory test expects to initialise.
    TerminalSet("model", "QK3C");
    TerminalCommand("finger place " + file.string());
    WNDCLASSW cls{};
    cls.lpfnWndProc = &DialogLikeProc;
    cls.lpszClassName = L"FingerTest";
    RegisterClassW(&cls);
    HWND hDialog = CreateWindowExW(0, L"FingerTest", L"Finger", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(hDialog, nullptr);

    m_pHub = std::make_unique<CLoadedLibrary>(L"CamHub");
    CLoadedLibrary& hub = *m_pHub;
    ASSERT_EQ(hub.Call<int>("CAM_CameraInit"), 1);
    const RECT rcPreview = {10, 40, 230, 260};  // the control's 224 x 224 rectangle shrunk by 2 on each side
    ASSERT_EQ(hub.Call<int>("CAM_OpenCamera", 1, hDialog, &rcPreview, 0u), 1);
    ASSERT_TRUE(WaitForNewFrames());
    std::vector<BYTE> raw(250000);
    ASSERT_EQ(hub.Call<int>("CAM_Capture", static_cast<void*>(raw.data()), 250000), 1);
    // The dispatched messages let the window paint before its screen is read.
    PumpMessages();

    // The screen shows the print upright in the rectangle: its picture,
    // sampled back to 250 x 250, matches every second pixel of the capture.
    const UiImage screen = UiCaptureWindow(hDialog);
    std::vector<BYTE> shown(220 * 220), captured(220 * 220);
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 220; ++x) {
            shown[size_t(y) * 220 + size_t(x)] = GetRValue(screen.At(10 + x, 40 + y));
            // Samples odd rows and even columns of the 500-wide capture; e.g. x = y = 219 gives
            // 219 * 250 / 220 = 248, so column 496 and row 497.
            captured[size_t(y) * 220 + size_t(x)] = raw[size_t(y * 250 / 220 * 2 + 1) * 500 + size_t(x * 250 / 220 * 2)];
        }
    EXPECT_GT(Correlation(shown, captured), 0.8);
    EXPECT_GT(Correlation(raw, FingerprintWindow(file)), 0.9);

    hub.Call<void>("CAM_CloseCamera");
    PumpMessages();
    EXPECT_EQ(GetWindow(hDialog, GW_CHILD), nullptr);  // the video window went with the camera
    EXPECT_EQ(hub.Call<int>("CAM_CameraExit"), 1);
    DestroyWindow(hDialog);
#endif
}
