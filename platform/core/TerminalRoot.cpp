// Where the root is, and what a fresh one holds. Terminal paths are resolved
// in it by the walk in RootWalk.cpp.
#include "core/TerminalRoot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/RootWalk.h"

namespace fs = std::filesystem;

namespace {
std::mutex s_rootLock;
fs::path s_root;
std::atomic<unsigned> s_nGeneration{1};
constexpr const char* HOST_FOLDER = ".terminal";

// The system's notification sound, "/Windows/Notify.wav": a short chime of
// two notes, 16-bit mono PCM at 22050 Hz, each note fading out.
void WriteNotifySound(const fs::path& file)
{
    constexpr uint32_t RATE = 22050, SAMPLES = RATE * 2 / 5;   // 400 ms
    std::string wave;
    auto put = [&](uint32_t nValue, int cbValue) {
        for (int i = 0; i < cbValue; ++i) wave += char((nValue >> (8 * i)) & 0xFF);
    };
    wave += "RIFF";
    put(36 + SAMPLES * 2, 4);
    wave += "WAVEfmt ";
    put(16, 4);
    put(1, 2);          // PCM
    put(1, 2);          // mono
    put(RATE, 4);
    put(RATE * 2, 4);   // bytes a second
    put(2, 2);          // block
    put(16, 2);         // bits
    wave += "data";
    put(SAMPLES * 2, 4);
    for (uint32_t i = 0; i < SAMPLES; ++i) {
        const bool bSecond = i >= SAMPLES / 2;
        const double t = double(bSecond ? i - SAMPLES / 2 : i) / RATE;
        const double dSample = 9000.0 * std::exp(-t * 12.0) * std::sin(2.0 * M_PI * (bSecond ? 1320.0 : 880.0) * t);
        put(uint32_t(int32_t(std::lround(dSample))) & 0xFFFF, 2);
    }
    std::ofstream(file, std::ios::binary) << wave;
}

// The contents every fresh terminal starts with.
void CreateDefaultContents(const fs::path& root)
{
    std::error_code ec;
    // A new terminal's storage card comes with the folders its programs save
    // into (they do not make them), its system folder with the system's
    // sound, and the Bluetooth chip's persistent store with its factory
    // address record (the adapter's default address 00a0c6000001); what the
    // user deletes later stays deleted.
    const bool bFresh = !fs::exists(root / HOST_FOLDER, ec);
    if (bFresh)
        for (const char* folder : {"Check", "Photo", "Video"})
            fs::create_directories(root / "Storage Card" / "SentravoData" / folder, ec);
    for (const char* folder : {"Windows", "Storage Card", "Temp", "My Documents"})
        fs::create_directories(root / folder, ec);
    if (bFresh && !fs::exists(root / "Windows" / "Notify.wav", ec)) WriteNotifySound(root / "Windows" / "Notify.wav");
    if (bFresh && !fs::exists(root / "Windows" / "PSConfig.psr", ec))
        std::ofstream(root / "Windows" / "PSConfig.psr", std::ios::binary) << "&0001 = 0000 0001 00c6 00a0\r\n";
    // The host folder holds the terminal's socket, its secrets and the files
    // that steer its hardware (serial-ports, storage-card): the owner's
    // alone, whatever the umask, and made so again on a root that was not.
    const fs::path host = root / HOST_FOLDER;
    mkdir(host.c_str(), 0700);
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700)
        chmod(host.c_str(), 0700);
    const fs::path ini = root / "Windows" / "MainMenu.ini";
    if (!fs::exists(ini, ec)) {
        std::ofstream out(ini);
        out << "[BASE]\r\nLanguage=English\r\nFontSize=0\r\nScreenAngle=0\r\nDoubleBattery=0\r\n"
               "TestMode=0\r\nHasRTC=1\r\nUSBLock=0\r\nPhoneModule=0\r\nUTCTime=0\r\n";
    }
}

fs::path DefaultRoot()
{
    if (const char* pszRoot = std::getenv("TERMINAL_ROOT"); pszRoot && *pszRoot) return fs::absolute(pszRoot);
    if (const char* pszData = std::getenv("XDG_DATA_HOME"); pszData && *pszData)
        return fs::path(pszData) / "terminal-root";
    if (const char* pszHome = std::getenv("HOME"); pszHome && *pszHome)
        return fs::path(pszHome) / ".local" / "share" / "terminal-root";
    return fs::temp_directory_path() / ("terminal-root-" + std::to_string(getuid()));
}
}

fs::path TerminalRoot()
{
    std::lock_guard lock(s_rootLock);
    if (s_root.empty()) {
        fs::path root = DefaultRoot();
        std::error_code ec;
        fs::create_directories(root, ec);
        s_root = fs::weakly_canonical(root, ec);
        if (ec) s_root = root;
        CreateDefaultContents(s_root);
    }
    return s_root;
}

void UseTerminalRoot(const fs::path& root)
{
    {
        std::lock_guard lock(s_rootLock);
        std::error_code ec;
        fs::create_directories(root, ec);
        s_root = fs::weakly_canonical(root, ec);
        if (ec) s_root = fs::absolute(root);
        CreateDefaultContents(s_root);
    }
    ++s_nGeneration;
}

unsigned TerminalRootGeneration() { return s_nGeneration.load(); }

fs::path HostStateFolder() { return TerminalRoot() / HOST_FOLDER; }

Result<fs::path> ResolveTerminalPath(std::wstring_view terminalPath)
{
    auto entry = OpenTerminalEntry(terminalPath);
    if (!entry) return ErrorCode{entry.Error()};
    return entry->host;
}
