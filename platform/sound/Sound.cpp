// The recorded sound output. What plays is kept per process (as the wave
// device plays one sound for its caller at a time); the volume and the
// record are the terminal's, in the root's host folder.
#include "Sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "SoundRecord.h"
#include "UtilBase.h"
#include "WaveImage.h"
#include "core/Clock.h"
#include "core/LastError.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr size_t SOUND_FILE_LIMIT = size_t(32) << 20;   // larger than any sound the terminal keeps
constexpr DWORD DEFAULT_VOLUME = 0xFFFFFFFF;
const WCHAR* const SYSTEM_SOUNDS[] = {L"SystemAsterisk", L"SystemDefault",  L"SystemExclamation", L"SystemExit",
                                      L"SystemHand",     L"SystemQuestion", L"SystemStart"};

fs::path RecordFile() { return HostStateFolder() / "sound.log"; }
fs::path VolumeFile() { return HostStateFolder() / "sound-volume"; }

std::mutex s_lock;   // the sound playing in this process, and writes of the volume
struct Playing {
    std::string what;
    int64_t nEndMs = 0;
    bool bLoop = false;
    unsigned nRootGeneration = 0;   // a sound of a root this process has left plays no more
};
std::optional<Playing> s_playing;

DWORD ReadVolume()
{
    std::ifstream in(VolumeFile());
    std::string text;
    if (!std::getline(in, text)) return DEFAULT_VOLUME;
    char* pEnd = nullptr;
    const unsigned long nVolume = std::strtoul(text.c_str(), &pEnd, 16);
    return pEnd == text.c_str() || nVolume > 0xFFFFFFFFul ? DEFAULT_VOLUME : DWORD(nVolume);
}

bool WriteVolume(DWORD dwVolume)
{
    std::error_code ec;
    fs::create_directories(HostStateFolder(), ec);
    const fs::path temp = VolumeFile().string() + "." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        char text[16];
        std::snprintf(text, sizeof text, "%08X\n", unsigned(dwVolume));
        out << text;
        if (!out) return false;
    }
    fs::rename(temp, VolumeFile(), ec);
    return !ec;
}

// Record fields are separated by tabs: control characters in a name would
// break the line, so they are shown as '?'.
std::string Field(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text;
}

void Record(const std::string& outcome, const std::string& what, const std::string& format, DWORD dwDurationMs,
            const std::string& mode)
{
    const DWORD dwVolume = ReadVolume();
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\t%u ms\tvolume 0x%08X\t", unsigned(dwDurationMs), unsigned(dwVolume));
    const std::string line = std::to_string(TerminalClock::NowMs()) + "\t" + outcome + "\t" + Field(what) + "\t" +
                             Field(format) + numbers + mode + "\n";
    std::error_code ec;
    fs::create_directories(HostStateFolder(), ec);
    // One write on a descriptor opened for appending: lines of several
    // processes never mix.
    const int fd = open(RecordFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t cbWritten = write(fd, line.data(), line.size());
        close(fd);
    }
    const std::wstring text = WideFromUtf8(outcome + " " + Field(what) + " (" + Field(format) + ")");
    RetailMsg(L"PlaySound: %s\r\n", text.c_str());
}

const WCHAR* KnownSystemSound(const WCHAR* pszName)
{
    for (const WCHAR* pszKnown : SYSTEM_SOUNDS)
        if (EqualsNoCase(pszName, pszKnown)) return pszKnown;
    return nullptr;
}

bool IsPlaying(int64_t nNowMs)
{
    return s_playing && s_playing->nRootGeneration == TerminalRootGeneration() &&
           (s_playing->bLoop || nNowMs < s_playing->nEndMs);
}

// Stops what plays; called with the lock held.
void StopPlaying()
{
    if (IsPlaying(TerminalClock::NowMs())) Record("stopped", s_playing->what, "-", 0, "-");
    s_playing.reset();
}

// Plays one sound that has been found and read: records it and, unless
// asynchronous, waits until it has played.
BOOL Play(const std::string& what, const std::string& format, DWORD dwDurationMs, DWORD fdwSound)
{
    const bool bAsync = (fdwSound & SND_ASYNC) != 0;
    const bool bLoop = bAsync && (fdwSound & SND_LOOP) != 0;
    {
        std::lock_guard lock(s_lock);
        if ((fdwSound & SND_NOSTOP) != 0 && IsPlaying(TerminalClock::NowMs())) {
            Record("refused", what, "another sound is playing", 0, bAsync ? "async" : "sync");
            return FALSE;
        }
        StopPlaying();
        Record("played", what, format, dwDurationMs, bLoop ? "async loop" : bAsync ? "async" : "sync");
        s_playing = Playing{what, TerminalClock::NowMs() + dwDurationMs, bLoop, TerminalRootGeneration()};
    }
    if (!bAsync) Sleep(dwDurationMs);
    return TRUE;
}

BOOL PlayDefault(const std::string& missing, DWORD fdwSound)
{
    if ((fdwSound & SND_NODEFAULT) != 0) {
        Record("refused", missing, "not found", 0, (fdwSound & SND_ASYNC) ? "async" : "sync");
        return FALSE;
    }
    return Play("alias:SystemDefault", "system sound", 0, fdwSound);
}

BOOL PlayImage(const std::string& what, std::span<const BYTE> image, DWORD fdwSound)
{
    Result<WaveFormat> format = ParseWaveImage(image);
    if (!format) {
        Record("refused", what, WaveFaultText(format.Error()), 0, (fdwSound & SND_ASYNC) ? "async" : "sync");
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    return Play(what, DescribeWaveFormat(*format), format->dwDurationMs, fdwSound);
}

std::optional<std::vector<BYTE>> ReadSoundFile(const WCHAR* pszPath)
{
    Result<fs::path> host = ResolveTerminalPath(pszPath);
    if (!host) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*host, ec)) return std::nullopt;
    const uintmax_t cbFile = fs::file_size(*host, ec);
    if (ec || cbFile > SOUND_FILE_LIMIT) return std::nullopt;
    std::vector<BYTE> bytes(static_cast<size_t>(cbFile));
    std::ifstream in(*host, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return std::nullopt;
    return bytes;
}

bool IsDefaultDevice(HWAVEOUT hWaveOut)
{
    const auto nDevice = reinterpret_cast<uintptr_t>(hWaveOut);
    return nDevice == 0 || nDevice == uintptr_t(UINT(WAVE_MAPPER)) || nDevice == uintptr_t(-1);
}
}

BOOL PlaySound(const WCHAR* pszSound, HMODULE, DWORD fdwSound)
{
    if (pszSound == nullptr || (fdwSound & SND_PURGE) != 0) {
        std::lock_guard lock(s_lock);
        StopPlaying();
        return TRUE;
    }
    // pszSound is then a module's resource or an alias number, not text:
    // the terminal's programs carry no sound resources and name their
    // system sounds.
    if ((fdwSound & SND_RESOURCE) == SND_RESOURCE || (fdwSound & SND_ALIAS_ID) == SND_ALIAS_ID) {
        Record("refused", (fdwSound & SND_ALIAS_ID) == SND_ALIAS_ID ? "alias-id" : "resource", "not carried", 0,
               (fdwSound & SND_ASYNC) ? "async" : "sync");
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if ((fdwSound & SND_MEMORY) != 0) {
        // The image's length is its own RIFF size: the header is read first.
        const auto* pImage = reinterpret_cast<const BYTE*>(pszSound);
        // An image that claims more than any sound the terminal keeps is
        // refused before anything past its header is read.
        const size_t cbImage = WaveImageLength(std::span<const BYTE>(pImage, 8));
        return PlaySoundImage(pImage, cbImage == 0 || cbImage > SOUND_FILE_LIMIT ? 8 : cbImage, fdwSound);
    }
    const bool bAlias = (fdwSound & SND_ALIAS) != 0, bFile = (fdwSound & SND_FILENAME) != 0;
    if (!bFile) {
        if (const WCHAR* pszKnown = KnownSystemSound(pszSound))
            return Play("alias:" + Utf8FromWide(pszKnown), "system sound", 0, fdwSound);
        if (bAlias) return PlayDefault("alias:" + Utf8FromWide(pszSound), fdwSound);
    }
    const std::string what = "file:" + Utf8FromWide(pszSound);
    std::optional<std::vector<BYTE>> bytes = ReadSoundFile(pszSound);
    if (!bytes) return PlayDefault(what, fdwSound);
    return PlayImage(what, *bytes, fdwSound);
}

BOOL PlaySoundImage(const BYTE* pImage, size_t cbImage, DWORD fdwSound)
{
    if (pImage == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return PlayImage("memory:" + std::to_string(cbImage), std::span<const BYTE>(pImage, cbImage), fdwSound);
}

MMRESULT waveOutGetVolume(HWAVEOUT hWaveOut, DWORD* pdwVolume)
{
    if (pdwVolume == nullptr) return MMSYSERR_INVALPARAM;
    if (!IsDefaultDevice(hWaveOut)) return MMSYSERR_BADDEVICEID;
    *pdwVolume = ReadVolume();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hWaveOut, DWORD dwVolume)
{
    if (!IsDefaultDevice(hWaveOut)) return MMSYSERR_BADDEVICEID;
    std::lock_guard lock(s_lock);
    return WriteVolume(dwVolume) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

std::vector<PlayedSound> PlayedSounds()
{
    std::vector<PlayedSound> sounds;
    std::ifstream in(RecordFile());
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        for (size_t nStart = 0;;) {
            const size_t nTab = line.find('\t', nStart);
            fields.push_back(line.substr(nStart, nTab - nStart));
            if (nTab == std::string::npos) break;
            nStart = nTab + 1;
        }
        if (fields.size() != 7) continue;
        PlayedSound sound;
        sound.outcome = fields[1];
        sound.what = fields[2];
        sound.format = fields[3];
        sound.dwDurationMs = DWORD(std::strtoul(fields[4].c_str(), nullptr, 10));
        const size_t nHex = fields[5].find("0x");
        sound.dwVolume = nHex == std::string::npos ? 0 : DWORD(std::strtoul(fields[5].c_str() + nHex, nullptr, 16));
        sound.mode = fields[6];
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

void ClearPlayedSounds()
{
    std::error_code ec;
    fs::remove(RecordFile(), ec);
}
