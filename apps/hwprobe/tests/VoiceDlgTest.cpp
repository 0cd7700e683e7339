// The sound test driven headless: the volume slider and the notification
// sound read from the terminal's "/Windows/Notify.wav".
#include <filesystem>
#include <fstream>

#include "ProbeFixture.h"
#include "VoiceDlg.h"
#include "ui/CommCtrl.h"

namespace {
class VoiceDlgTest : public ProbeTest
{
protected:
    void OpenVoice()
    {
        if (!m_calls) Load();
        Open<CVoiceDlg>(L"Voice");
    }
};
}

TEST_F(VoiceDlgTest, SliderSetsBothChannelsAndAsksASound)
{
    Load().m_dwVolume = 0x30004000;   // right 0x3000, left 0x4000
    OpenVoice();
    HWND hSlider = Item(IDC_VOICE_SLIDER);
    EXPECT_EQ(SendMessageW(hSlider, TBM_GETPOS, 0, 0), 0x4000);

    RECT rc{};
    GetWindowRect(hSlider, &rc);
    UiTap(rc.right - 2, (rc.top + rc.bottom) / 2);
    Idle();
    const DWORD dwLevel = DWORD(SendMessageW(hSlider, TBM_GETPOS, 0, 0));
    EXPECT_GT(dwLevel, 0x4000u);
    EXPECT_EQ(m_calls->m_dwVolume, dwLevel | (dwLevel << 16));
    ASSERT_FALSE(m_calls->m_sounds.empty());
    EXPECT_EQ(m_calls->m_sounds.back(), L"SystemQuestion");
}

TEST_F(VoiceDlgTest, NotificationSoundIsReadOnceAndPlayedFromMemory)
{
    // A terminal whose sound file was deleted.
    std::filesystem::remove(Host("Windows/Notify.wav"));
    Load();
    OpenVoice();
    Tap(IDC_VOICE_PLAY);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Can not Open Sound file"});
    EXPECT_TRUE(m_calls->m_waves.empty());

    const std::vector<BYTE> wave{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    std::filesystem::create_directories(Host("Windows"));
    std::ofstream(Host("Windows/Notify.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    Tap(IDC_VOICE_PLAY);
    // Gone from the folder, the sound still plays: it is held once read.
    std::filesystem::remove(Host("Windows/Notify.wav"));
    Tap(IDC_VOICE_PLAY);
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_EQ(m_calls->m_waves.size(), 2u);
    EXPECT_EQ(m_calls->m_waves[0], wave);
    EXPECT_EQ(m_calls->m_waves[1], wave);
}
