/*
 * Tests the terminal's sound calls (PlaySound, PlaySoundImage and the waveOut volume) by reading
 * back the root's sound record rather than listening. Each test runs on a TerminalTest fixture.
 * Wave files are written through Host() paths, and time moves only through TerminalClock::Advance,
 * so durations are exact. The checks cover the order of played, refused and stopped lines, their
 * format text, duration, volume and mode, plus the error codes and the retail log.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "WaveFixture.h"
#include "core/Clock.h"
#include "core/LastError.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"
#include "sound/Sound.h"
#include "sound/SoundRecord.h"

namespace {
class SoundTest : public TerminalTest
{
protected:
    // Parent folders are created first because ofstream does not create them; the bytes land at
    // the host path Host gives for the terminal path.
    void WriteFile(const char* pszPath, const std::vector<BYTE>& bytes)
    {
        std::filesystem::create_directories(Host(pszPath).parent_path());
        std::ofstream(Host(pszPath), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
    }
    // Condenses each record line to "outcome what", so that whole sequences can be compared as one
    // vector.
    std::vector<std::string> Outcomes()
    {
        std::vector<std::string> lines;
        for (const PlayedSound& sound : PlayedSounds()) lines.push_back(sound.outcome + " " + sound.what);
        return lines;
    }
    // A missing log reads as an empty string, because the failed stream yields no characters.
    std::string RetailLog()
    {
        std::ifstream in(HostStateFolder() / "RetailMsg.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
}

// Shows that the volume is kept for the terminal: a forked child sets it, and the parent then
// reads the same value through a WAVE_MAPPER handle and a null handle.
TEST_F(SoundTest, VolumeIsOneForTheTerminalAndOutlivesTheProcessThatSetIt)
{
    DWORD dwVolume = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &dwVolume), MMSYSERR_NOERROR);
    EXPECT_EQ(dwVolume, 0xFFFFFFFFu);   // a fresh terminal plays at full volume

    const pid_t child = fork();
    // The child exits 0 only if the set succeeded. _exit skips the child's atexit handlers and
    // static destructors.
    if (child == 0) _exit(waveOutSetVolume(nullptr, 0x19961996) == MMSYSERR_NOERROR ? 0 : 1);
    int nStatus = -1;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    ASSERT_EQ(nStatus, 0);
    ASSERT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(uintptr_t(WAVE_MAPPER)), &dwVolume), MMSYSERR_NOERROR);
    EXPECT_EQ(dwVolume, 0x19961996u);

    // A null out pointer and device handle 3 are refused, and neither refusal alters the stored
    // volume, as checked just after.
    EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(uintptr_t(3)), 0), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(waveOutGetVolume(nullptr, &dwVolume), MMSYSERR_NOERROR);
    EXPECT_EQ(dwVolume, 0x19961996u);
}

TEST_F(SoundTest, SystemSoundsFilesAndImagesAreRecordedWithFormatDurationAndVolume)
{
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x40003000), MMSYSERR_NOERROR);
    const std::vector<BYTE> wave = HalfSecondWave();
    WriteFile("Windows/Notify.wav", wave);

    EXPECT_TRUE(PlaySound(L"SystemQuestion", nullptr, SND_ALIAS | SND_ASYNC));
    // Backslashes and a different letter case still reach Windows/Notify.wav, while the record
    // keeps the path as it was given.
    EXPECT_TRUE(PlaySound(L"\\windows\\notify.WAV", nullptr, SND_FILENAME | SND_ASYNC));
    EXPECT_TRUE(PlaySoundImage(wave.data(), wave.size(), SND_MEMORY | SND_ASYNC | SND_LOOP));
    EXPECT_TRUE(PlaySound(reinterpret_cast<const WCHAR*>(wave.data()), nullptr, SND_MEMORY | SND_ASYNC));
    // A null sound with no flags stops the sound that is playing, giving the seventh line.
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));

    const std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 7u);
    EXPECT_EQ(sounds[0].what, "alias:SystemQuestion");
    EXPECT_EQ(sounds[0].format, "system sound");
    EXPECT_EQ(sounds[0].mode, "async");
    EXPECT_EQ(sounds[0].dwVolume, 0x40003000u);
    // The alias took no time: nothing was left to stop.
    EXPECT_EQ(sounds[1].what, "file:\\windows\\notify.WAV");
    EXPECT_EQ(sounds[1].format, "PCM 22050 Hz 16-bit 1 ch");
    // 22050 data bytes at 44100 bytes a second give 500 ms.
    EXPECT_EQ(sounds[1].dwDurationMs, 500u);
    // Each new sound stops the half second still playing.
    EXPECT_EQ(sounds[2].outcome + " " + sounds[2].what, "stopped file:\\windows\\notify.WAV");
    EXPECT_EQ(sounds[3].what, "memory:" + std::to_string(wave.size()));
    EXPECT_EQ(sounds[3].mode, "async loop");
    EXPECT_EQ(sounds[4].outcome, "stopped");
    EXPECT_EQ(sounds[5].what, "memory:" + std::to_string(wave.size()));
    EXPECT_EQ(sounds[5].dwDurationMs, 500u);
    EXPECT_EQ(sounds[6].outcome, "stopped");
    EXPECT_NE(RetailLog().find("PlaySound: played alias:SystemQuestion"), std::string::npos);

    // Once it has played out there is nothing to stop.
    ClearPlayedSounds();
    // No SND_FILENAME flag is given, yet the record shows the name taken as a file.
    EXPECT_TRUE(PlaySound(L"/Windows/Notify.wav", nullptr, SND_ASYNC));
    // The full 500 ms passes, so the purge finds nothing playing and adds no stopped line.
    TerminalClock::Advance(500);
    EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
    EXPECT_EQ(Outcomes(), std::vector<std::string>{"played file:/Windows/Notify.wav"});
}

TEST_F(SoundTest, BadImagesAndMissingSoundsFailOrFallBackToTheDefault)
{
    std::vector<BYTE> cut = HalfSecondWave();
    // Halving keeps the header, whose RIFF size still claims the full length; this is why the
    // first two reasons are about the RIFF size.
    cut.resize(cut.size() / 2);
    WriteFile("Windows/Cut.wav", cut);
    WriteFile("Windows/Text.wav", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0});

    SetLastError(0);
    // A refused image sets ERROR_INVALID_DATA as the last error.
    EXPECT_FALSE(PlaySoundImage(cut.data(), cut.size(), SND_MEMORY | SND_ASYNC));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    // The header's own RIFF size would reach past the bytes held: refused
    // when the length is known, and still refused with SND_MEMORY alone
    // since the image ends before its chunks do.
    EXPECT_FALSE(PlaySound(L"/Windows/Cut.wav", nullptr, SND_FILENAME | SND_ASYNC));
    // SND_NODEFAULT makes a refused or missing sound fail instead of falling back to the default
    // sound.
    EXPECT_FALSE(PlaySound(L"/Windows/Text.wav", nullptr, SND_FILENAME | SND_NODEFAULT));
    EXPECT_FALSE(PlaySound(L"NoSuchSound", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT));
    EXPECT_FALSE(PlaySound(L"/Windows/None.wav", nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
    // A path that climbs out of the root is recorded as "not found", the sixth reason.
    EXPECT_FALSE(PlaySound(L"../../../etc/hostname", nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
    EXPECT_TRUE(PlaySound(L"NoSuchSound", nullptr, SND_ALIAS | SND_ASYNC));
    // An alias number is no text to read.
    EXPECT_FALSE(PlaySound(reinterpret_cast<const WCHAR*>(uintptr_t(0x5351)), nullptr, SND_ALIAS_ID | SND_ASYNC));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    const std::vector<PlayedSound> sounds = PlayedSounds();
    ASSERT_EQ(sounds.size(), 8u);
    const char* const reasons[] = {"RIFF size beyond the image", "RIFF size beyond the image", "not a RIFF/WAVE image",
                                   "not found", "not found", "not found"};
    for (size_t i = 0; i < std::size(reasons); ++i) {
        EXPECT_EQ(sounds[i].outcome, "refused") << i;
        EXPECT_EQ(sounds[i].format, reasons[i]) << i;
    }
    EXPECT_EQ(sounds[6].outcome + " " + sounds[6].what, "played alias:SystemDefault");
    EXPECT_EQ(sounds[7].outcome + " " + sounds[7].what, "refused alias-id");
}

TEST_F(SoundTest, NoStopRefusesWhileASoundPlays)
{
    const std::vector<BYTE> wave = HalfSecondWave();
    // SND_ASYNC alone on PlaySoundImage still plays the image.
    ASSERT_TRUE(PlaySoundImage(wave.data(), wave.size(), SND_ASYNC));
    // SND_NOSTOP refuses while the 500 ms image is still playing; once the clock has moved 500 ms,
    // the same call plays.
    EXPECT_FALSE(PlaySound(L"SystemHand", nullptr, SND_ALIAS | SND_ASYNC | SND_NOSTOP));
    TerminalClock::Advance(500);
    EXPECT_TRUE(PlaySound(L"SystemHand", nullptr, SND_ALIAS | SND_ASYNC | SND_NOSTOP));
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"played memory:" + std::to_string(wave.size()),
                                                    "refused alias:SystemHand", "played alias:SystemHand"}));
}

TEST_F(SoundTest, AWaitedSoundReturnsWhenItHasPlayedOnTheTerminalsClock)
{
    const std::vector<BYTE> wave = HalfSecondWave();
    const int64_t nStartMs = TerminalClock::NowMs();
    std::atomic<int64_t> nDoneMs{-1};
    // The synchronous call blocks this thread until terminal time passes the sound's duration. The
    // main thread drives that time forward.
    std::thread player([&] {
        PlaySoundImage(wave.data(), wave.size(), SND_MEMORY);
        nDoneMs = TerminalClock::NowMs();
    });
    // The clock moves until the sound has played, however late the host runs the player.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The main thread adds 10 ms of terminal time per real millisecond until the player reports
    // back, bounded by 30 real seconds.
    while (nDoneMs < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TerminalClock::Advance(10);
    }
    player.join();
    ASSERT_GE(nDoneMs.load(), 0);
    // At least 500 ms of terminal time has passed. It may be more, because the clock moves in 10
    // ms steps while the player runs late.
    EXPECT_GE(nDoneMs - nStartMs, 500);
    ASSERT_EQ(PlayedSounds().size(), 1u);
    EXPECT_EQ(PlayedSounds()[0].mode, "sync");
}
