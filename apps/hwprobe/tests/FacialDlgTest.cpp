// The face camera test driven headless on the simulated terminal's face
// camera: the still taken with the light, saved raw to the storage card.
#include <filesystem>

#include "FacialDlg.h"
#include "ProbeFixture.h"
#include "core/Registry.h"
#include "core/Sync.h"
#include "media/Presenter.h"
#include "media/testing/NewFrames.h"

namespace {
namespace fs = std::filesystem;

// Fixture for the face camera dialog, with a clock pump and a reader for the camera's light flag.
class FacialDlgTest : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        m_pPump = std::make_unique<CClockPump>();
    }
    // Dialogs are closed while the pump still exists, and only then is the pump released ahead of
    // the base tear-down.
    void TearDown() override
    {
        CloseAll();
        m_pPump.reset();
        ProbeTest::TearDown();
    }
    fs::path Folder() const { return Host("Storage Card/SentravoData/Check"); }
    // Reads the OpenLED DWORD under the camera driver's key, or returns 0xFFFFFFFF when that key
    // cannot be opened.
    static DWORD Light()
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\Drivers\\BuiltIn\\QciBus\\OV7660", 0, 0, &hKey) != ERROR_SUCCESS)
            return 0xFFFFFFFF;
        DWORD dwValue = 0xFFFFFFFF, cbValue = sizeof dwValue, dwType = 0;
        RegQueryValueEx(hKey, L"OpenLED", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue);
        RegCloseKey(hKey);
        return dwValue;
    }

    std::unique_ptr<CClockPump> m_pPump;
};
}

TEST_F(FacialDlgTest, StillTakenWithTheLightAndSavedRaw)
{
    // The check folder is made first so that the save can write into it.
    fs::create_directories(Folder());
    Load("QK3C");
    Open<CFacialDlg>(L"FacialCamera");
    // This model's face camera focuses on the still and draws its guide frame.
    EXPECT_EQ(m_calls->m_uOpenFlags, 3u);
    CAM_SIZE_INFO info{};
    m_calls->GetSizeInfo(CAM_KIND_FACE, &info);
    // The saved file must match this raw size, so a zero size would make the check meaningless.
    ASSERT_GT(info.rawSize, 0);
    // Capture is tapped only after the preview has delivered frames.
    ASSERT_TRUE(WaitForNewFrames());

    Tap(IDC_CAPTURE);
    EXPECT_EQ(TextOf(IDC_CAPTURE), L"Preview");
    EXPECT_TRUE(IsWindowVisible(Item(IDC_PICTURE)));
    EXPECT_EQ(Light(), 0u);   // on for the still, off again after it

    Tap(IDC_SAVE);
    // The first box asks about the slow save, and the second confirms it.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{
                              L"HwProbe: Save bmp and raw to /Storage Card/SentravoData/Check/.May need long time",
                              L"HwProbe: bmp raw save ok"}));
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(Folder())) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].filename().string().starts_with("face"));
    // The single saved file is the raw frame, byte for byte as long as the camera's raw size.
    EXPECT_EQ(fs::file_size(saved[0]), uintmax_t(info.rawSize));

    Tap(IDC_CAPTURE);
    EXPECT_EQ(TextOf(IDC_CAPTURE), L"Capture");
    EXPECT_FALSE(IsWindowVisible(Item(IDC_PICTURE)));

    // F4 closes the dialog, which closes and exits the camera exactly once.
    UiKey(VK_F4);
    EXPECT_TRUE(Finish());
    EXPECT_EQ(m_calls->m_nCameraCloses, 1);
    EXPECT_EQ(m_calls->m_nCameraExits, 1);
}

TEST_F(FacialDlgTest, CameraInUseElsewhereShowsCameraErrorAndStaysOpen)
{
    // Another process holds the face camera.
    HANDLE hGuard = CreateEvent(nullptr, FALSE, FALSE, L"FaceOpenedSignEvent");
    Load("QK3C");
    Open<CFacialDlg>(L"FacialCamera");
    // Opening fails with a camera error, yet the dialog stays up.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Camera error"});
    EXPECT_TRUE(IsWindow(m_hDlg));
    // No still was captured, so there is nothing to save.
    Tap(IDC_SAVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: No data to save"});
    // The guard event is released only after the checks, keeping the camera marked busy
    // throughout.
    CloseHandle(hGuard);
}
