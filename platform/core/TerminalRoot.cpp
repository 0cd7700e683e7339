// Where the root is, and what a fresh one holds. Terminal paths are resolved
// in it by the walk in RootWalk.cpp.
#include "core/TerminalRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/RootWalk.h"

namespace fs = std::filesystem;

namespace {
std::mutex s_rootLock;
fs::path s_root;
std::atomic<unsigned> s_nGeneration{1};
constexpr const char* HOST_FOLDER = ".terminal";
// What HostStateFolder gives for a root whose host folder is refused: a
// path beneath a device, where nothing can be made, opened or found, so
// every use of it fails instead of reaching a folder someone else controls.
constexpr const char* REFUSED_HOST_FOLDER = "/dev/null/refused-terminal-root";

// The modes of the root's own folders and default files, less the umask's
// bits: under umask 000 the usual 0777 and 0666 would let any local user
// change what the terminal's programs read.
constexpr mode_t FOLDER_MODE = 0755;
constexpr mode_t FILE_MODE = 0644;

// The folder of the root at relative, opened one folder at a time from the
// root and never through a link beneath it (bMake makes those missing, with
// mode), so the default contents are written in the root and nowhere else.
CFileDescriptor OpenFolderBeneath(const fs::path& root, const fs::path& relative, bool bMake, mode_t mode)
{
    CFileDescriptor folder(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& part : relative) {
        if (!folder.IsOpen()) break;
        if (bMake) mkdirat(folder.Get(), part.c_str(), mode);
        folder = CFileDescriptor(openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// A new file of the default contents at root/relative (never replacing one);
// false when it could not be written whole.
bool WriteNewFile(const fs::path& root, const fs::path& relative, std::string_view bytes)
{
    const CFileDescriptor folder = OpenFolderBeneath(root, relative.parent_path(), false, 0);
    if (!folder.IsOpen()) return false;
    const int fd = openat(folder.Get(), relative.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          FILE_MODE);
    if (fd < 0) return false;
    bool bWritten = true;
    for (size_t cbDone = 0; cbDone < bytes.size() && bWritten;) {
        const ssize_t n = write(fd, bytes.data() + cbDone, bytes.size() - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) bWritten = false;
        else cbDone += size_t(n);
    }
    close(fd);
    return bWritten;
}

// Makes root/relative and the folders above it beneath the root that are
// missing, each with mode (less the umask's bits).
void MakeFolders(const fs::path& root, const fs::path& relative, mode_t mode)
{
    OpenFolderBeneath(root, relative, true, mode);
}

// The system's notification sound, "/Windows/Notify.wav": a short chime of
// two notes, 16-bit mono PCM at 22050 Hz, each note fading out.
void WriteNotifySound(const fs::path& root, const fs::path& relative)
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
    WriteNewFile(root, relative, wave);
}

// Why the root's host folder cannot be used, or empty when it can: it must
// be a folder (not a link to one) of this user's, and the owner's alone.
// Someone who could rename the folder in a root open to others could put one
// of theirs in its place, with a sealing key and a registry they can read.
std::string HostFolderProblem(const fs::path& host)
{
    struct stat st {};
    // Made again when it is gone, as on a fresh root.
    if (lstat(host.c_str(), &st) != 0 && errno == ENOENT && mkdir(host.c_str(), 0700) != 0 && errno != EEXIST)
        return "the folder " + host.string() + " cannot be made (" + std::strerror(errno) + ")";
    if (lstat(host.c_str(), &st) != 0)
        return "the folder " + host.string() + " cannot be reached (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return host.string() + " is not a folder";
    if (st.st_uid != geteuid())
        return "the folder " + host.string() + " belongs to user " + std::to_string(st.st_uid) + ", not to user " +
               std::to_string(geteuid());
    if ((st.st_mode & 07777) != 0700 && chmod(host.c_str(), 0700) != 0)
        return "the folder " + host.string() + " cannot be made the owner's alone (" + std::strerror(errno) + ")";
    return {};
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
            MakeFolders(root, fs::path("Storage Card") / "SentravoData" / folder, FOLDER_MODE);
    for (const char* folder : {"Windows", "Storage Card", "Temp", "My Documents"})
        MakeFolders(root, folder, FOLDER_MODE);
    if (bFresh && !fs::exists(root / "Windows" / "Notify.wav", ec)) WriteNotifySound(root, "Windows/Notify.wav");
    if (bFresh && !fs::exists(root / "Windows" / "PSConfig.psr", ec))
        WriteNewFile(root, "Windows/PSConfig.psr", "&0001 = 0000 0001 00c6 00a0\r\n");
    // The host folder holds the terminal's socket, its secrets and the files
    // that steer its hardware (serial-ports, storage-card): the owner's
    // alone, whatever the umask, and made so again on a root that was not.
    const bool bHostUsable = HostFolderProblem(root / HOST_FOLDER).empty();
    if (bFresh && bHostUsable) WriteFactoryRegistry(root / HOST_FOLDER / "registry");
    const fs::path ini = root / "Windows" / "MainMenu.ini";
    if (!fs::exists(ini, ec))
        WriteNewFile(root, "Windows/MainMenu.ini",
                     "[BASE]\r\nLanguage=English\r\nFontSize=0\r\nScreenAngle=0\r\nDoubleBattery=0\r\n"
                     "TestMode=0\r\nHasRTC=1\r\nUSBLock=0\r\nPhoneModule=NONE\r\nUTCTime=0\r\n");
}

// Makes the root when it does not exist: the user's private terminal, so it
// and the folders made to hold it are the owner's alone whatever the umask.
// A root that exists keeps its mode: its owner chose it.
void CreateRoot(const fs::path& root)
{
    fs::path path;
    for (const fs::path& part : root) {
        path /= part;
        if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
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
        CreateRoot(root);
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
        CreateRoot(fs::absolute(root, ec));
        s_root = fs::weakly_canonical(root, ec);
        if (ec) s_root = fs::absolute(root);
        CreateDefaultContents(s_root);
    }
    ++s_nGeneration;
}

unsigned TerminalRootGeneration() { return s_nGeneration.load(); }

Result<fs::path> CheckedHostStateFolder()
{
    const fs::path host = TerminalRoot() / HOST_FOLDER;
    const std::string problem = HostFolderProblem(host);
    if (problem.empty()) return host;
    // Said once for each root and each reason, not at every call.
    static std::mutex s_saidLock;
    static std::string s_said;
    {
        std::lock_guard lock(s_saidLock);
        if (s_said != problem) {
            s_said = problem;
            std::fprintf(stderr, "terminal: %s; the terminal root %s cannot be used\n", problem.c_str(),
                         host.parent_path().c_str());
        }
    }
    return ErrorCode{ERROR_ACCESS_DENIED};
}

fs::path HostStateFolder()
{
    auto host = CheckedHostStateFolder();
    return host ? host.Release() : fs::path(REFUSED_HOST_FOLDER);
}

Result<fs::path> ResolveTerminalPath(std::wstring_view terminalPath)
{
    auto entry = OpenTerminalEntry(terminalPath);
    if (!entry) return ErrorCode{entry.Error()};
    return entry->host;
}
