// The tour of the test menu's entries for the terminal's own hardware (keys,
// memory, screen, touch panel, sound, vibrator, face camera, finger sensor
// calibration), as a user takes it on a fresh terminal: every entry opened
// and closed by a tap on the screen, driven with the terminal's keys and
// stylus from outside as termctl drives them, checked on the screen and in
// what the terminal reports. Every wait polls with a generous deadline.
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "HwProbeDlg.h"
#include "KeyTable.h"
#include "ProbeFixture.h"
#include "TerminalCalls.h"
#include "device/DeviceResources.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"
#include "sound/SoundRecord.h"
#include "ui/CommCtrl.h"

namespace {
namespace fs = std::filesystem;

// The finger sensor's calibration, bound to the loaded camera library.
class CCalibrationCalls final : public CDeviceProbeCalls
{
public:
    int GetModel() override { return m_devCtl.Call<int>("DEV_GetModel"); }
    int CameraInit() override { return m_hub.Call<int>("CAM_CameraInit"); }
    int CameraExit() override { return m_hub.Call<int>("CAM_CameraExit"); }
    int CalibrateFingerCamera(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight) override
    {
        return m_hub.Call<int>("CAM_CalibrateFingerCamera", hWnd, nLeft, nTop, nWidth, nHeight);
    }
    int CalibrateFingerCamera2(HWND hWnd, int nLeft, int nTop, int nWidth, int nHeight,
                               CAM_CALIB_PARAM* pParam) override
    {
        return m_hub.Call<int>("CAM_CalibrateFingerCamera2", hWnd, nLeft, nTop, nWidth, nHeight, pParam);
    }

private:
    CLoadedLibrary m_devCtl{L"DevCtl"};
    CLoadedLibrary m_hub{L"CamHub"};
};

// The program's calls on the loaded libraries, with the terminal's own
// memory and sound output as the program has them.
class CLocalTourCalls final : public CLoadedCalls
{
public:
    CDeviceProbeCalls& Device() override { return m_device; }
    size_t GetAvailablePhysicalMemory() override { return TerminalCalls::AvailablePhysicalMemory(); }
    DWORD GetWaveVolume() override { return TerminalCalls::WaveVolume(); }
    void SetWaveVolume(DWORD dwVolume) override { TerminalCalls::SetWaveVolume(dwVolume); }
    void PlaySystemSound(const WCHAR* pszName) override { TerminalCalls::PlaySystemSound(pszName); }
    void PlayWave(const std::vector<BYTE>& wave) override { TerminalCalls::PlayWave(wave); }

private:
    CCalibrationCalls m_device;
};

class HwProbeLocalTour : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        RegisterDeviceResources();
    }
    void TearDown() override
    {
        {
            CClockPump pump;
            CloseAll();
        }
        ProbeTest::TearDown();
    }

    // The menu on the fresh terminal, as the program starts it.
    void StartMenu(const char* pszIdentity = "QK3C")
    {
        TerminalSet("model", pszIdentity);
        UnloadLibraries();
        m_calls = std::make_unique<CLocalTourCalls>();
        RunOnUiThread([this] {
            CHwProbeDlg dlg(*m_calls);
            m_nResult = int(dlg.DoModal());
        });
        m_hMenu = WaitForWindow(L"HwProbe");
        ASSERT_NE(m_hMenu, nullptr);
    }

    int Termctl(const std::string& words)
    {
        const std::string command =
            std::string(TVR_BIN_DIR) + "/termctl --root '" + Root().string() + "' " + words + " >/dev/null";
        return std::system(command.c_str());
    }
    // The screen point of a control, from its top-left corner.
    static POINT PointOf(HWND hControl, int dx, int dy)
    {
        RECT rc{};
        GetWindowRect(hControl, &rc);
        return POINT{rc.left + dx, rc.top + dy};
    }
    static POINT CentreOf(HWND hControl)
    {
        RECT rc{};
        GetWindowRect(hControl, &rc);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    bool TapOnScreen(POINT pt) { return Termctl("tap " + std::to_string(pt.x) + " " + std::to_string(pt.y)) == 0; }
    bool Stylus(const char* pszAction, POINT pt)
    {
        return Termctl(std::string(pszAction) + " " + std::to_string(pt.x) + " " + std::to_string(pt.y)) == 0;
    }

    // Taps a menu button on the screen and waits for the test it opens.
    HWND Enter(UINT nButton)
    {
        EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(m_hMenu, int(nButton)))));
        HWND hTest = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            hTest = UiFindTopLevel(nullptr);
            return hTest != nullptr && hTest != m_hMenu && IsWindowVisible(hTest);
        })) << "button " << nButton << " opened nothing";
        return hTest;
    }
    // Taps the test's own way out on the screen, once it takes taps; the
    // menu comes back. Before, whatever the test shows by then is on the
    // screen, whole.
    void Leave(HWND hTest, UINT nExit)
    {
        EXPECT_EQ(UiCaptionOverflows(hTest), std::vector<std::wstring>{});
        const HWND hExit = GetDlgItem(hTest, int(nExit));
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(hExit) != FALSE; })) << "exit " << nExit;
        EXPECT_TRUE(TapOnScreen(CentreOf(hExit)));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hTest) && UiFindTopLevel(nullptr) == m_hMenu; }))
            << "exit " << nExit;
    }
    void Quit()
    {
        EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(m_hMenu, IDOK))));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(m_hMenu); }));
        EXPECT_TRUE(Finish());
    }

    static COLORREF ScreenAt(POINT pt) { return UiCaptureScreen().At(pt.x, pt.y); }
    bool Shows(HWND hTest, UINT nId, const std::wstring& text)
    {
        return WaitUntil([&] { return LongTextOf(nId, hTest) == text; });
    }
    static bool Reddish(COLORREF cr) { return int(GetRValue(cr)) > int(GetBValue(cr)) + 30; }

    HWND m_hMenu = nullptr;
};
}

TEST_F(HwProbeLocalTour, KeysMemoryAndVibratorAnswerTheTerminal)
{
    TerminalSet("memory.available", 12 << 20);
    StartMenu();

    // Key: the terminal's keys reach the test, light their keys and show
    // their labels; Enter and the keypad's Esc never close it.
    HWND hTest = Enter(IDC_BTN_KEY);
    const int nR = FindKey(g_keyTable, '3', false).nIndex, nQ = FindKey(g_keyTable, '3', true).nIndex;
    ASSERT_GE(nR, 0);
    ASSERT_GE(nQ, 0);
    // The colour near the bottom of a key of the picture: green when lit.
    const auto lit = [&](int nIndex) {
        const RECT& rc = g_keyTable[nIndex].rcKey;
        POINT pt{(rc.left + rc.right) / 2, rc.bottom - 2};
        ClientToScreen(hTest, &pt);
        const COLORREF cr = ScreenAt(pt);
        return GetGValue(cr) > 150 && GetRValue(cr) < 60 && GetBValue(cr) < 60;
    };
    EXPECT_FALSE(lit(nR));
    ASSERT_EQ(Termctl("key 3"), 0);
    EXPECT_TRUE(Shows(hTest, IDC_KEY_LABEL, L"3")) << LongTextOf(IDC_KEY_LABEL, hTest);
    EXPECT_TRUE(WaitUntil([&] { return lit(nR); }));
    EXPECT_FALSE(lit(nQ));
    ASSERT_EQ(Termctl("key shift down"), 0);
    ASSERT_EQ(Termctl("key 3"), 0);
    ASSERT_EQ(Termctl("key shift up"), 0);
    EXPECT_TRUE(Shows(hTest, IDC_KEY_LABEL, L"#")) << LongTextOf(IDC_KEY_LABEL, hTest);
    EXPECT_TRUE(WaitUntil([&] { return lit(nQ); }));
    ASSERT_EQ(Termctl("key esc"), 0);
    EXPECT_TRUE(Shows(hTest, IDC_KEY_LABEL, L"Esc")) << LongTextOf(IDC_KEY_LABEL, hTest);
    ASSERT_EQ(Termctl("key enter"), 0);
    EXPECT_TRUE(Shows(hTest, IDC_KEY_LABEL, L"Ent")) << LongTextOf(IDC_KEY_LABEL, hTest);
    EXPECT_TRUE(IsWindow(hTest));
    // The keys type, too: into the field once it has the focus, Enter
    // included.
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_KEY_EDIT))));
    for (const char* pszKey : {"h", "i", "enter", "7"}) ASSERT_EQ(Termctl(std::string("key ") + pszKey), 0) << pszKey;
    EXPECT_TRUE(Shows(hTest, IDC_KEY_EDIT, L"hi\r\n7")) << LongTextOf(IDC_KEY_EDIT, hTest);
    Leave(hTest, IDC_KEY_EXIT);

    // Memory: the free memory the terminal reports, less what is left to
    // the system, written and read back.
    {
        CClockPump pump;
        hTest = Enter(IDC_BTN_MEMORY);
        EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_MEMORY_START))));
        const std::wstring figure = std::to_wstring((12 << 20) - 0x280000) + L" OK";
        EXPECT_TRUE(Shows(hTest, IDC_MEMORY_RESULT, figure)) << LongTextOf(IDC_MEMORY_RESULT, hTest);
        Leave(hTest, IDC_MEMORY_QUIT);
    }

    // VibratMotor: the terminal's vibrator runs between Start and Stop.
    hTest = Enter(IDC_BTN_VIBRATION);
    EXPECT_EQ(TerminalGetLong("led.1"), 0);
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_VIBRA_START))));
    EXPECT_TRUE(WaitUntil([] { return TerminalGetLong("led.1") == 1; }));
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_VIBRA_STOP))));
    EXPECT_TRUE(WaitUntil([] { return TerminalGetLong("led.1") == 0; }));
    EXPECT_TRUE(BoxTexts().empty());
    Leave(hTest, IDCANCEL);

    Quit();
}

TEST_F(HwProbeLocalTour, ScreenTouchPanelAndSoundOnTheTerminal)
{
    StartMenu();

    // Display: the slider starts at the level the terminal's backlight
    // reports; the colour pages fill the screen, two seconds each.
    HWND hTest = Enter(IDC_BTN_DISPLAY);
    const HWND hSlider = GetDlgItem(hTest, IDC_DISPLAY_SLIDER);
    EXPECT_EQ(SendMessageW(hSlider, TBM_GETPOS, 0, 0), TerminalGetLong("backlight.level"));
    const POINT middle = PointOf(hTest, 120, 40);
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_DISPLAY_COLOR))));
    for (COLORREF cr : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu, 0x000000u}) {
        EXPECT_TRUE(WaitUntil([&] { return ScreenAt(middle) == cr; })) << std::hex << cr << " " << ScreenAt(middle);
        Advance(2000);
    }
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(hSlider) != FALSE; }));
    // The slider moved by the stylus sets the backlight the terminal reports.
    RECT rcSlider{};
    GetWindowRect(hSlider, &rcSlider);
    EXPECT_TRUE(TapOnScreen(POINT{rcSlider.right - 2, (rcSlider.top + rcSlider.bottom) / 2}));
    EXPECT_TRUE(WaitUntil([&] { return SendMessageW(hSlider, TBM_GETPOS, 0, 0) > 20; }));
    EXPECT_TRUE(WaitUntil([&] {
        return TerminalGetLong("backlight.level") == SendMessageW(hSlider, TBM_GETPOS, 0, 0);
    })) << TerminalGetLong("backlight.level");
    Leave(hTest, IDC_TEST_EXIT);

    // Screen: a stroke of the stylus is drawn where it went, and Clear
    // wipes it.
    hTest = Enter(IDC_BTN_SCREEN);
    const HWND hArea = GetDlgItem(hTest, IDC_TOUCH_AREA);
    const POINT from = PointOf(hArea, 20, 60), to = PointOf(hArea, 120, 60), halfway = PointOf(hArea, 70, 60);
    EXPECT_NE(ScreenAt(halfway), 0x0000FFu);
    EXPECT_TRUE(Stylus("press", from));
    EXPECT_TRUE(Stylus("move", to));
    EXPECT_TRUE(Stylus("release", to));
    EXPECT_TRUE(WaitUntil([&] { return ScreenAt(halfway) == 0x0000FFu; })) << std::hex << ScreenAt(halfway);
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_TOUCH_CLEAR))));
    EXPECT_TRUE(WaitUntil([&] { return ScreenAt(halfway) != 0x0000FFu; }));
    Leave(hTest, IDC_TEST_EXIT);

    // Voice: the slider shows the terminal's volume; moved, it sets both
    // channels and asks a sound; PlaySound plays the system's sound file.
    {
        CClockPump pump;
        ClearPlayedSounds();
        hTest = Enter(IDC_BTN_VOICE);
        const HWND hVolume = GetDlgItem(hTest, IDC_VOICE_SLIDER);
        EXPECT_EQ(SendMessageW(hVolume, TBM_GETPOS, 0, 0), LRESULT(TerminalCalls::WaveVolume() & 0xFFFF));
        RECT rcVolume{};
        GetWindowRect(hVolume, &rcVolume);
        EXPECT_TRUE(TapOnScreen(POINT{rcVolume.left + 2, (rcVolume.top + rcVolume.bottom) / 2}));
        // Each step of the slider asks the question sound at its new volume.
        const auto level = [&] { return DWORD(SendMessageW(hVolume, TBM_GETPOS, 0, 0)); };
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<PlayedSound> played = PlayedSounds();
            return level() < 0xFFFFu && !played.empty() && played.back().dwVolume == (level() | level() << 16);
        }));
        EXPECT_EQ(TerminalCalls::WaveVolume(), level() | level() << 16);
        for (const PlayedSound& sound : PlayedSounds())
            EXPECT_EQ(sound.outcome + " " + sound.what + " " + sound.mode, "played alias:SystemQuestion async");

        // The slider's last step may still be sounding; the sound file is
        // played once, from memory, to its end.
        EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_VOICE_PLAY))));
        std::vector<PlayedSound> files;
        EXPECT_TRUE(WaitUntil([&] {
            files.clear();
            for (const PlayedSound& sound : PlayedSounds())
                if (!sound.what.starts_with("alias:")) files.push_back(sound);
            return !files.empty();
        }));
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].outcome + " " + files[0].what,
                  "played memory:" + std::to_string(fs::file_size(Host("Windows/Notify.wav"))));
        EXPECT_EQ(files[0].format, "PCM 22050 Hz 16-bit 1 ch");
        EXPECT_EQ(files[0].dwDurationMs, 400u);
        EXPECT_EQ(files[0].mode, "sync");
        EXPECT_TRUE(BoxTexts().empty());
        Leave(hTest, IDC_TEST_EXIT);
    }

    Quit();
}

TEST_F(HwProbeLocalTour, FaceCameraAndTheFingerSensorsCalibration)
{
    CClockPump pump;
    StartMenu();

    // FacialCamera: the generated face in the live preview, then frozen as
    // a still: skin in the middle, the wall beside it, dark eyes above.
    HWND hTest = Enter(IDC_BTN_FACIAL);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(WaitForNewFrames());
    const RECT rcPreview = m_calls->m_rcPreview;
    POINT previewMiddle{(rcPreview.left + rcPreview.right) / 2, (rcPreview.top + rcPreview.bottom) / 2};
    ClientToScreen(hTest, &previewMiddle);
    EXPECT_TRUE(WaitUntil([&] { return Reddish(ScreenAt(previewMiddle)); })) << std::hex << ScreenAt(previewMiddle);
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_CAPTURE))));
    EXPECT_TRUE(Shows(hTest, IDC_CAPTURE, L"Preview"));
    const HWND hStill = GetDlgItem(hTest, IDC_PICTURE);
    EXPECT_TRUE(IsWindowVisible(hStill));
    const auto faceInStill = [&] {
        const UiImage still = UiCaptureWindow(hStill);
        if (still.cx < 40 || still.cy < 40) return false;
        const auto at = [&](int nX, int nY) { return still.At(still.cx * nX / 1600, still.cy * nY / 1200); };
        const COLORREF skin = at(800, 620), wall = at(80, 600), eye = at(700, 500);
        return Reddish(skin) && !Reddish(wall) && GetRValue(eye) < 80 && GetGValue(skin) > GetGValue(eye) + 60;
    };
    EXPECT_TRUE(WaitUntil(faceInStill));
    Leave(hTest, IDC_TEST_EXIT);

    // FingerAdjust on a sensor that was never calibrated: the calibration
    // runs on the empty sensor and reports what it measured.
    EXPECT_FALSE(fs::exists(Host("Windows/para.cal")));
    hTest = Enter(IDC_BTN_FINGER_ADJUST);
    EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_ADJUST_START))));
    std::vector<std::wstring> boxes;
    EXPECT_TRUE(WaitUntil([&] { return !(boxes = BoxTexts()).empty(); }, std::chrono::minutes(5)));
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"HwProbe: Calibration Complete"});
    EXPECT_TRUE(Shows(hTest, IDC_ADJUST_STATUS, L"Clean the sensor and don't touch it during calibration"));
    // The values shown are those of the settings the calibration stored,
    // with the sensor's mean brightness in the band it aims for.
    const std::wstring values = LongTextOf(IDC_ADJUST_VALUES, hTest);
    float fVar = 0, fMean = 0, fSaturation = 0, fGain = 0, fExposure = 0;
    ASSERT_EQ(std::swscanf(values.c_str(),
                           L"Ret=0.000(success)\r\nVar=%f\r\nMean=%f\r\nSaturetion=%f\r\nGain=%f\r\nExposure=%f",
                           &fVar, &fMean, &fSaturation, &fGain, &fExposure),
              5)
        << values;
    EXPECT_GT(fMean, 219.0f);
    EXPECT_LT(fMean, 221.0f);
    std::ifstream stored(Host("Windows/para.cal"), std::ios::binary);
    int32_t settings[3] = {-1, -1, -1};
    stored.read(reinterpret_cast<char*>(settings), sizeof settings);
    EXPECT_EQ(stored.gcount(), std::streamsize(sizeof settings));
    EXPECT_EQ(settings[1], int32_t(fGain)) << values;
    EXPECT_EQ(settings[2], int32_t(fExposure)) << values;
    EXPECT_EQ(fs::file_size(Host("Windows/xqm.raw")), 712u * 480u);
    Leave(hTest, IDC_ADJUST_EXIT);

    // FingerCamera then shows a finger placed on the calibrated sensor:
    // ridges and valleys across the middle of the still.
    const auto print = FingerprintFile("101_1.tif");
    if (!print.empty()) {
        ASSERT_EQ(TerminalCommand("finger place " + print.string()).rfind("finger placed", 0), 0u);
        hTest = Enter(IDC_BTN_FINGER);
        EXPECT_TRUE(WaitForNewFrames());
        EXPECT_TRUE(TapOnScreen(CentreOf(GetDlgItem(hTest, IDC_CAPTURE))));
        EXPECT_TRUE(Shows(hTest, IDC_CAPTURE, L"Preview")) << "no finger seen after the calibration";
        const UiImage still = UiCaptureWindow(GetDlgItem(hTest, IDC_PICTURE));
        ASSERT_GT(still.cx, 40);
        int nDarkest = 255, nLightest = 0;
        for (int x = still.cx / 2 - 20; x < still.cx / 2 + 20; ++x) {
            nDarkest = std::min<int>(nDarkest, GetRValue(still.At(x, still.cy / 2)));
            nLightest = std::max<int>(nLightest, GetRValue(still.At(x, still.cy / 2)));
        }
        EXPECT_GT(nLightest - nDarkest, 60);
        Leave(hTest, IDC_TEST_EXIT);
    }

    Quit();
}
