// Paths are resolved component by component against what exists, because the
// original file system matched names without regard to case: "\WINDOWS\Para.CAL"
// must find "Windows/para.cal".
#include "core/TerminalRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Strings.h"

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

std::string HexOf(std::string_view bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// The registry a terminal leaves the factory with: the build of its system
// and of the SDK installed on it, which the programs show and nothing on the
// terminal writes. Written in the registry's own store format (the registry
// cannot be opened here: it finds its store through the root being made).
void WriteFactoryRegistry(const fs::path& store)
{
    const std::pair<const char*, const char*> versions[] = {{"SystemBuilt", "Build 1.0.0"}, {"SDKCABVersion", "1.0.0"}};
    std::string text = "terminal-registry 1\n";
    text += "key " + HexOf("HKLM\\System") + "\n";
    text += "key " + HexOf("HKLM\\System\\SystemVersion") + "\n";
    for (const auto& [pszName, pszValue] : versions)   // REG_SZ, terminated as a caller stores it
        text += "value " + HexOf(pszName) + " 1 " + HexOf(std::string_view(pszValue, std::strlen(pszValue) + 1)) + "\n";
    const int fd = open(store.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool bWritten = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!bWritten) unlink(store.c_str());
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
    if (bFresh) WriteFactoryRegistry(host / "registry");
    const fs::path ini = root / "Windows" / "MainMenu.ini";
    if (!fs::exists(ini, ec)) {
        std::ofstream out(ini);
        out << "[BASE]\r\nLanguage=English\r\nFontSize=0\r\nScreenAngle=0\r\nDoubleBattery=0\r\n"
               "TestMode=0\r\nHasRTC=1\r\nUSBLock=0\r\nPhoneModule=NONE\r\nUTCTime=0\r\n";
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

bool HasControlCharacter(std::wstring_view text)
{
    for (wchar_t c : text)
        if (c < 0x20) return true;
    return false;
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
    if (terminalPath.empty() || HasControlCharacter(terminalPath)) return ErrorCode{ERROR_INVALID_NAME};
    const fs::path& root = TerminalRoot();

    std::vector<std::string> components;
    size_t nStart = 0;
    while (nStart <= terminalPath.size()) {
        size_t nEnd = terminalPath.find_first_of(L"\\/", nStart);
        if (nEnd == std::wstring_view::npos) nEnd = terminalPath.size();
        std::wstring_view part = terminalPath.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            if (components.empty()) return ErrorCode{ERROR_ACCESS_DENIED};
            components.pop_back();
            continue;
        }
        if (part.find(L':') != std::wstring_view::npos) return ErrorCode{ERROR_INVALID_NAME};
        components.push_back(Utf8FromWide(part));
    }
    if (!components.empty() && EqualsNoCase(WideFromUtf8(components.front()), L".terminal"))
        return ErrorCode{ERROR_ACCESS_DENIED};

    fs::path host = root;
    bool bExisting = true;  // once a component is missing, the rest cannot exist
    for (const std::string& component : components) {
        if (bExisting) {
            struct stat st {};
            const fs::path exact = host / component;
            if (lstat(exact.c_str(), &st) == 0) {
                if (S_ISLNK(st.st_mode)) return ErrorCode{ERROR_ACCESS_DENIED};
                host = exact;
                continue;
            }
            std::error_code ec;
            bool bFound = false;
            const std::wstring wanted = WideFromUtf8(component);
            for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (EqualsNoCase(WideFromUtf8(name), wanted)) {
                    if (it->is_symlink(ec)) return ErrorCode{ERROR_ACCESS_DENIED};
                    host /= name;
                    bFound = true;
                    break;
                }
            }
            if (bFound) continue;
            bExisting = false;
        }
        host /= component;
    }
    return host;
}
