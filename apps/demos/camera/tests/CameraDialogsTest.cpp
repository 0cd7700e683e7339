// The finger menu, the capture dialogs and the calibration driven headless:
// over the simulated terminal's cameras through a copy of the camera manager
// loaded for each test, and over a scripted camera where the terminal
// cannot play the case.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "DemosDlg.h"
#include "Resources.h"
#include "camera/CameraCaptureDlg.h"
#include "camera/CameraDemo.h"
#include "camera/CameraResources.h"
#include "camera/FingerCalibrateDlg.h"
#include "camera/tests/CameraTestSupport.h"
#include "core/Sync.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"
#include "tests/FakeDemosCalls.h"
#include "ui/testing/UiFixture.h"

namespace {
namespace fs = std::filesystem;

// A camera whose answers the test writes.
class CScriptedCameraCalls final : public CCameraDemoCalls
{
public:
    // GetSizeInfo hands back this record and returns its decodedSize.
    CAM_SIZE_INFO m_info{250000, 500, 500, 750000, 250, 250};
    int m_nCalibration = 0;
    bool m_bMeasures = true;  // false: the record is left as it came
    // In field order these give result 2.0, var 1.5, mean 120.25, saturation 0.5, gain 3.0 and
    // exposure 440.0, which the expected status strings below print to three decimals.
    CAM_CALIB_PARAM m_measured{2.0f, 1.5f, 120.25f, 0.5f, 3.0f, 440.0f};
    // Each calibration entry records its name here. Tests clear the list before each case to check
    // which entry a model takes.
    std::vector<std::string> m_calls;

    // Calls not overridden keep the base class's no-camera answers, so Capture and CaptureImage
    // return 0.
    int CameraInit() override { return 1; }
    int GetSizeInfo(int, CAM_SIZE_INFO* pInfo) override
    {
        *pInfo = m_info;
        return m_info.decodedSize;
    }
    int OpenCamera(int, HWND, const RECT*, unsigned int) override { return 1; }
    int CalibrateFingerCamera(HWND, int, int, int, int) override
    {
        m_calls.push_back("calibrate");
        return m_nCalibration;
    }
    int CalibrateFingerCamera2(HWND, int, int, int, int, CAM_CALIB_PARAM* pParam) override
    {
        m_calls.push_back("calibrate2");
        if (m_bMeasures) *pParam = m_measured;
        return m_nCalibration;
    }
};

class CCameraTestCalls final : public CFakeDemosCalls
{
public:
    // This must be set, by Load or directly, before any dialog is opened, because Camera()
    // dereferences it unchecked.
    CCameraDemoCalls* m_pCamera = nullptr;
    CCameraDemoCalls& Camera() override { return *m_pCamera; }
};

class CameraDialogsTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        TerminalSet("battery.voltage", 3900);
        // Every message box is answered with IDOK and recorded for BoxTexts.
        UiSetMessageBoxAnswer(IDOK);
        // Both the launcher's and the camera's templates are registered, so any test can open
        // either.
        RegisterDemosResources();
        RegisterCameraResources();
        m_pPump = std::make_unique<CClockPump>();
    }
    void TearDown() override
    {
        // Open dialogs are closed first, because they may still call the loaded camera manager
        // that the next line frees.
        CloseAll();
        m_pLoaded.reset();
        m_pPump.reset();
        UiTest::TearDown();
    }

    // The camera manager for a terminal of this identity (QK3C: model 5).
    void Load(const char* pszIdentity, int nModel)
    {
        // The terminal identity and the host's MainMenu.ini are set up before the camera manager
        // copy is loaded for this test.
        TerminalSet("model", pszIdentity);
        fs::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\n";
        m_pLoaded = std::make_unique<CLoadedCameraCalls>();
        m_calls.m_pCamera = m_pLoaded.get();
        m_calls.m_nModel = nModel;
    }
    template <typename Dlg>
    void Open(const wchar_t* pszCaption)
    {
        // The dialog runs modally on the UI thread, so the test thread finds it by its caption
        // instead of holding it.
        RunOnUiThread([this] {
            Dlg dlg(m_calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(pszCaption);
        ASSERT_NE(m_hDlg, nullptr);
    }
    void CloseAll()
    {
        // This makes up to 3000 tries 2 ms apart, about 6 s in all, posting WM_CLOSE to the top
        // window on every 20th try until the UI thread has finished.
        for (int i = 0; i < 3000; ++i) {
            if (Finish(0)) return;
            if (HWND hTop = UiFindTopLevel(nullptr); hTop && i % 20 == 0) PostMessageW(hTop, WM_CLOSE, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(Finish());
    }
    HWND Item(UINT nId) { return GetDlgItem(m_hDlg, int(nId)); }
    // A command the buttons do not offer at that moment (as a key gives it).
    void Command(UINT nId)
    {
        // The click is posted directly to the dialog, so the handler runs even when the button is
        // disabled or hidden, unlike with Tap.
        PostMessageW(m_hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), LPARAM(Item(nId)));
        UiWaitIdle(5000);
    }
    void Tap(UINT nId)
    {
        ASSERT_TRUE(UiTapWindow(Item(nId))) << nId;
        UiWaitIdle(5000);
    }
    std::wstring TextOf(UINT nId)
    {
        WCHAR sz[256] = {};
        GetWindowTextW(Item(nId), sz, 256);
        return sz;
    }
    bool IsShown(UINT nId) { return IsWindowVisible(Item(nId)) != FALSE; }
    bool IsEnabled(UINT nId) { return IsWindowEnabled(Item(nId)) != FALSE; }
    RECT ClientRect(UINT nId)
    {
        RECT rc{};
        GetWindowRect(Item(nId), &rc);
        // Mapping both corners from the screen into the dialog gives the same client coordinates
        // that the dialogs themselves compute.
        MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    std::vector<std::wstring> BoxTexts()
    {
        std::vector<std::wstring> texts;
        // Each box is joined as "caption: text" to match the expected strings, for example "Demos:
        // No data to save".
        for (const UiRecordedBox& box : UiRecordedMessageBoxes()) texts.push_back(box.caption + L": " + box.text);
        return texts;
    }
    fs::path Folder() const { return Host("Storage Card/SentravoData/Check"); }
    std::vector<fs::path> Saved() const
    {
        std::vector<fs::path> files;
        if (fs::exists(Folder()))
            for (const auto& entry : fs::directory_iterator(Folder())) files.push_back(entry.path());
        return files;
    }

    CCameraTestCalls m_calls;
    std::unique_ptr<CLoadedCameraCalls> m_pLoaded;
    std::unique_ptr<CClockPump> m_pPump;
    HWND m_hDlg = nullptr;
    int m_nResult = -1;
};
}

TEST_F(CameraDialogsTest, PictureFitsItsAreaWithoutGrowing)
{
    // Tracing 250 x 250: the scale is 184 / 250 = 0.736, giving 184 x 184, so left = 12 + (216 -
    // 184) / 2 = 28 and top = 34 + 0 + 3 = 37. For 400 x 200, the top is 34 + (184 - 108) / 2 + 3
    // = 75. For 100 x 80, the left is 12 + 58 = 70 and the top 34 + 52 + 3 = 89.
    const CRect rcArea(12, 34, 228, 218);   // 216 x 184
    const struct {
        int cx, cy;
        CRect expected;
    } cases[] = {
        {250, 250, CRect(28, 37, 212, 221)},    // scaled by 0.736, centred across
        {400, 200, CRect(12, 75, 228, 183)},    // width decides: 216 x 108
        {100, 80, CRect(70, 89, 170, 169)},     // smaller: its own size, centred
        {0, 0, CRect(120, 129, 120, 129)},      // no preview: no picture
    };
    for (const auto& c : cases) EXPECT_EQ(FitPicture(rcArea, c.cx, c.cy), c.expected) << c.cx << " x " << c.cy;
}

TEST_F(CameraDialogsTest, FingerMenuOpensTheCaptureWhichFreezesAndSavesThePrint)
{
    WriteFingerCalibration(Root());
    WriteRingPgm(Host("ring.pgm"));
    // rfind with position 0 returns 0 only when the reply begins with "finger placed".
    ASSERT_EQ(TerminalCommand("finger place " + Host("ring.pgm").string()).rfind("finger placed", 0), 0u);
    Load("QK3C", 5);

    RunOnUiThread([this] { RunCameraDemo(IDC_ICON_FINGER, m_calls, nullptr); });
    m_hDlg = WaitForWindow(L"Finger");
    ASSERT_NE(m_hDlg, nullptr);
    const HWND hMenu = m_hDlg;
    EXPECT_FALSE(IsShown(IDC_MENU_BLUETOOTH));
    Tap(IDC_MENU_CAPTURE);
    m_hDlg = WaitForWindow(L"Capture Fingerprint");
    ASSERT_NE(m_hDlg, nullptr);

    // The 250 x 250 preview shrinks into its area (232 x 200, 8 in) and the
    // camera draws 2 pixels inside the picture.
    const RECT rcArea = ClientRect(IDC_CAM_AREA);
    const RECT rcPicture = ClientRect(IDC_CAM_PICTURE);
    // A 250 x 250 preview limited by the area's height comes out square, 8 pixels in from the top
    // and bottom edges.
    EXPECT_EQ(rcPicture.right - rcPicture.left, rcArea.bottom - rcArea.top - 16);
    EXPECT_EQ(rcPicture.bottom - rcPicture.top, rcArea.bottom - rcArea.top - 16);
    EXPECT_EQ(rcPicture.top, rcArea.top + 8 + 3);
    EXPECT_EQ(m_pLoaded->m_rcOpened.left, rcPicture.left + 2);
    EXPECT_EQ(m_pLoaded->m_rcOpened.bottom, rcPicture.bottom - 2);
    // The finger camera opens with flags 0. The face camera on this model opens with 3, as checked
    // in the face test.
    EXPECT_EQ(m_pLoaded->m_uFlags, 0u);
    // During the live preview the picture control stays hidden. It is shown only once a frame is
    // frozen.
    EXPECT_FALSE(IsShown(IDC_CAM_PICTURE));
    EXPECT_FALSE(IsEnabled(IDC_CAM_SAVE));

    // Nothing captured yet: nothing to save.
    Command(IDC_CAM_SAVE);
    // Save is disabled, but the posted command still reaches the handler, which answers with a box
    // instead of a file.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Demos: No data to save"});

    ASSERT_TRUE(WaitForNewFrames());
    Tap(IDC_CAM_CAPTURE);
    // While a frame is frozen, the capture button reads "New". Tapping it again goes back to live.
    EXPECT_EQ(TextOf(IDC_CAM_CAPTURE), L"New");
    EXPECT_TRUE(IsShown(IDC_CAM_PICTURE));
    EXPECT_TRUE(IsEnabled(IDC_CAM_SAVE));

    // The frozen frame on the screen is the print, the right way up: its
    // centre is a ridge valley ring of the rings, its corners white.
    EXPECT_GT(ShownRingCorrelation(Item(IDC_CAM_PICTURE)), 0.5);
    const UiImage shown = UiCaptureWindow(Item(IDC_CAM_PICTURE));
    ASSERT_GT(shown.cx, 100);
    // A light red channel in the corner confirms that the white corners of the print landed in the
    // picture's corners.
    EXPECT_GT(GetRValue(shown.At(2, 2)), 200);

    // No storage card folder (the user deleted it): the save fails and makes none.
    fs::remove_all(Folder());
    Tap(IDC_CAM_SAVE);
    const std::vector<std::wstring> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"Demos: Can not create the bmp file.");
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_EQ(TextOf(IDC_CAM_STATUS), L"");
    EXPECT_TRUE(IsEnabled(IDC_CAM_CAPTURE) && IsEnabled(IDC_CAM_SAVE) && IsEnabled(IDCANCEL));

    // Back to live, then saved: the last frozen frame, raw.
    fs::create_directories(Folder());
    Tap(IDC_CAM_CAPTURE);
    EXPECT_EQ(TextOf(IDC_CAM_CAPTURE), L"Capture");
    EXPECT_FALSE(IsShown(IDC_CAM_PICTURE));
    EXPECT_FALSE(IsEnabled(IDC_CAM_SAVE));
    // Saving after returning to live shows no box. The frame saved is the one frozen earlier.
    const size_t nBoxes = BoxTexts().size();
    Command(IDC_CAM_SAVE);
    EXPECT_EQ(BoxTexts().size(), nBoxes);
    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = saved[0].filename().string();
    // The name is "finger", then 14 characters, then ".raw", 24 in all.
    EXPECT_TRUE(name.starts_with("finger") && name.ends_with(".raw") && name.size() == 6 + 14 + 4) << name;
    std::ifstream in(saved[0], std::ios::binary);
    const std::vector<BYTE> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds the raw frame's 250000 bytes, not the decoded picture.
    ASSERT_EQ(raw.size(), 250000u);
    EXPECT_GT(Correlation(raw, RingWindow()), 0.9);

    // Exit ends the capture and its camera, then the menu.
    Tap(IDCANCEL);
    // Exit closes the camera and exits the manager exactly once each.
    EXPECT_EQ(m_pLoaded->m_nCloses, 1);
    EXPECT_EQ(m_pLoaded->m_nExits, 1);
    m_hDlg = hMenu;
    Tap(IDOK);
    EXPECT_TRUE(Finish());
}

TEST_F(CameraDialogsTest, BareFingerSensorTakesNothing)
{
    WriteFingerCalibration(Root());
    Load("QK3C", 5);
    Open<CFingerCameraDlg>(L"Capture Fingerprint");
    ASSERT_TRUE(WaitForNewFrames());
    Tap(IDC_CAM_CAPTURE);
    // A capture on the bare sensor shows the kind's nothing-taken box and stays live.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Demos: No Finger"});
    EXPECT_EQ(TextOf(IDC_CAM_CAPTURE), L"Capture");
    EXPECT_FALSE(IsShown(IDC_CAM_PICTURE));
    // A capture that took nothing leaves nothing to save.
    Command(IDC_CAM_SAVE);
    EXPECT_EQ(BoxTexts().back(), L"Demos: No data to save");
}

TEST_F(CameraDialogsTest, FaceCameraFocusesOnModelsThatCanAndSavesTheFrame)
{
    fs::create_directories(Folder());
    Load("QK3C", 5);
    RunOnUiThread([this] { RunCameraDemo(IDC_ICON_CAMERA, m_calls, nullptr); });
    m_hDlg = WaitForWindow(L"Facial Camera");
    ASSERT_NE(m_hDlg, nullptr);
    // The face camera's open flags, 3, differ from the finger camera's 0.
    EXPECT_EQ(m_pLoaded->m_uFlags, 3u);
    CAM_SIZE_INFO info{};
    m_pLoaded->GetSizeInfo(CAM_KIND_FACE, &info);
    ASSERT_GT(info.rawSize, 0);
    ASSERT_TRUE(WaitForNewFrames());

    Tap(IDC_CAM_CAPTURE);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(TextOf(IDC_CAM_CAPTURE), L"New");
    Tap(IDC_CAM_SAVE);
    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().starts_with("facial"));
    // The saved file's size equals the manager's reported rawSize, so the face frame is also saved
    // undecoded.
    EXPECT_EQ(fs::file_size(saved[0]), uintmax_t(info.rawSize));
    Tap(IDCANCEL);
    EXPECT_TRUE(Finish());
    EXPECT_EQ(m_pLoaded->m_nCloses, 1);
}

TEST_F(CameraDialogsTest, FaceCameraInUseElsewhereSaysCameraError)
{
    // While this named event exists, the camera reads as opened elsewhere. The dialog shows
    // "Camera error" but stays open.
    HANDLE hGuard = CreateEvent(nullptr, FALSE, FALSE, L"FaceOpenedSignEvent");
    Load("QK3C", 5);
    Open<CFacialCameraDlg>(L"Facial Camera");
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Demos: Camera error"});
    EXPECT_TRUE(IsWindow(m_hDlg));
    CloseHandle(hGuard);
}

TEST_F(CameraDialogsTest, CalibrationReportsWhatItMeasured)
{
    // The bare sensor of model 5, calibrated for real.
    WriteFingerCalibration(Root());
    Load("QK3C", 5);
    Open<CFingerCalibrateDlg>(L"Calibrate Scanner");
    Tap(IDC_CAM_CALIBRATE);
    // The real model-5 calibration went through the measuring entry exactly once.
    EXPECT_EQ(m_pLoaded->m_nMeasuredCalibrations, 1);
    const std::wstring status = TextOf(IDC_CAM_STATUS);
    EXPECT_TRUE(status.starts_with(L"Ret=")) << status;
    EXPECT_NE(status.find(L"\r\nVar="), std::wstring::npos);
    EXPECT_NE(status.find(L"\r\nSaturetion="), std::wstring::npos);
    EXPECT_NE(status.find(L"\r\nExposure="), std::wstring::npos);
    EXPECT_TRUE(IsEnabled(IDC_CAM_CALIBRATE) && IsEnabled(IDCANCEL));
}

TEST_F(CameraDialogsTest, CalibrationTextsByModelAndResult)
{
    CScriptedCameraCalls camera;
    m_calls.m_pCamera = &camera;
    const struct {
        int nModel;
        int nResult;
        const char* pszCall;
        std::wstring box;
        std::wstring status;
    } cases[] = {
        {5, 0, "calibrate2", L"Demos: Calibration complete",
         L"Ret=2.000(success)\r\nVar=1.500\r\nMean=120.250\r\nSaturetion=0.500\r\nGain=3.000\r\nExposure=440.000"},
        {3, 4, "calibrate2", L"Demos: Calibration failed!",
         L"Ret=2.000(DirtySensor)\r\nVar=1.500\r\nMean=120.250\r\nSaturetion=0.500\r\nGain=3.000\r\nExposure=440.000"},
        {20, 0, "calibrate", L"Demos: Calibration complete", L"success\r\n"},
        {20, 2, "calibrate", L"Demos: Calibration failed!", L"TooDark\r\n"},
        {15, 7, "calibrate", L"Demos: Calibration failed!", L"\r\n"},
    };
    for (const auto& c : cases) {
        m_calls.m_nModel = c.nModel;
        camera.m_nCalibration = c.nResult;
        camera.m_calls.clear();
        Open<CFingerCalibrateDlg>(L"Calibrate Scanner");
        Tap(IDC_CAM_CALIBRATE);
        EXPECT_EQ(camera.m_calls, std::vector<std::string>{c.pszCall}) << c.nModel;
        EXPECT_EQ(BoxTexts().back(), c.box) << c.nModel;
        EXPECT_EQ(TextOf(IDC_CAM_STATUS), c.status) << c.nModel;
        Tap(IDCANCEL);
        ASSERT_TRUE(Finish());
        // Exit ends each calibration dialog with IDCANCEL.
        EXPECT_EQ(m_nResult, IDCANCEL);
    }
}

TEST_F(CameraDialogsTest, ACalibrationThatMeasuredNothingShowsNoOldValues)
{
    CScriptedCameraCalls camera;
    m_calls.m_pCamera = &camera;
    m_calls.m_nModel = 6;
    Open<CFingerCalibrateDlg>(L"Calibrate Scanner");
    Tap(IDC_CAM_CALIBRATE);
    EXPECT_TRUE(TextOf(IDC_CAM_STATUS).starts_with(L"Ret=2.000(success)\r\nVar=1.500"));
    // The second run is not made and fills nothing in.
    camera.m_bMeasures = false;
    // -5 has no word, and the scripted camera leaves the record as the dialog zeroed it. The
    // status therefore shows "Ret=0.000()" and zeros, not the first run's values.
    camera.m_nCalibration = -5;
    Tap(IDC_CAM_CALIBRATE);
    EXPECT_EQ(BoxTexts().back(), L"Demos: Calibration failed!");
    EXPECT_EQ(TextOf(IDC_CAM_STATUS),
              L"Ret=0.000()\r\nVar=0.000\r\nMean=0.000\r\nSaturetion=0.000\r\nGain=0.000\r\nExposure=0.000");
    Tap(IDCANCEL);
    ASSERT_TRUE(Finish());
}

TEST_F(CameraDialogsTest, LauncherIconsOpenTheFingerMenuItsTransferAndTheFaceCamera)
{
    CScriptedCameraCalls camera;
    m_calls.m_pCamera = &camera;
    RunOnUiThread([this] {
        CDemosDlg dlg(m_calls);
        dlg.DoModal();
    });
    const HWND hLauncher = WaitForWindow(L"Demos");
    ASSERT_NE(hLauncher, nullptr);
    const auto tapIcon = [&](UINT nId) {
        m_hDlg = hLauncher;
        ASSERT_TRUE(UiTapWindow(Item(nId)));
    };
    const auto close = [&](HWND hWnd) {
        PostMessageW(hWnd, WM_CLOSE, 0, 0);
        UiWaitIdle(5000);
    };

    tapIcon(IDC_ICON_FINGER);
    m_hDlg = WaitForWindow(L"Finger");
    ASSERT_NE(m_hDlg, nullptr);
    const HWND hMenu = m_hDlg;
    // The transfer's button is there though never shown.
    Command(IDC_MENU_BLUETOOTH);
    // The transfer's dialog is found by the caption "Bluetooth Send".
    const HWND hTransfer = WaitForWindow(L"Bluetooth Send");
    ASSERT_NE(hTransfer, nullptr);
    // Exit waits for the radio this terminal had off.
    Advance(6000);
    close(hTransfer);
    EXPECT_FALSE(IsWindow(hTransfer));
    Tap(IDC_MENU_CALIBRATE);
    const HWND hCalibrate = WaitForWindow(L"Calibrate Scanner");
    ASSERT_NE(hCalibrate, nullptr);
    close(hCalibrate);
    m_hDlg = hMenu;
    Tap(IDOK);
    EXPECT_FALSE(IsWindow(hMenu));

    tapIcon(IDC_ICON_CAMERA);
    const HWND hFace = WaitForWindow(L"Facial Camera");
    ASSERT_NE(hFace, nullptr);
    close(hFace);
    // With the scripted camera opening successfully, the face dialog opens and closes without any
    // box.
    EXPECT_TRUE(BoxTexts().empty());
    close(hLauncher);
    EXPECT_TRUE(Finish());
}
