// Names are matched component by component against what exists, because
// Windows CE's file system matched them without regard to case:
// "\WINDOWS\Para.CAL" must find "Windows/para.cal". The match is made in the
// open folder, and the name it finds is opened there, so what was matched is
// what is used.
#include "core/RootWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "core/LastError.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
std::atomic<bool> s_bNoOpenat2{false};

bool HasControlCharacter(std::wstring_view text)
{
    for (wchar_t c : text)
        if (c < 0x20) return true;
    return false;
}

// The components of a terminal path, ".." taken lexically within the root.
Result<std::vector<std::string>> SplitTerminalPath(std::wstring_view terminalPath)
{
    if (terminalPath.empty() || HasControlCharacter(terminalPath) || !IsWellFormedWide(terminalPath))
        return ErrorCode{ERROR_INVALID_NAME};
    std::vector<std::string> components;
    size_t nStart = 0;
    while (nStart <= terminalPath.size()) {
        size_t nEnd = terminalPath.find_first_of(L"\\/", nStart);
        if (nEnd == std::wstring_view::npos) nEnd = terminalPath.size();
        const std::wstring_view part = terminalPath.substr(nStart, nEnd - nStart);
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
    return components;
}

bool IsLink(int folderFd, const std::string& name)
{
    struct stat st {};
    return fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The first name in the folder equal to component without regard to case,
// or component itself when none is (a name still to be made keeps the case
// it was given). Asked only when the name as given is not there. A host
// name that is not UTF-8 cannot be written as a terminal path, so it
// matches nothing.
std::string MatchNameWithoutCase(int folderFd, const std::string& component)
{
    CFileDescriptor listing = OpenReadableFolder(folderFd);
    DIR* pDir = listing.IsOpen() ? fdopendir(listing.Get()) : nullptr;
    if (pDir == nullptr) return component;
    listing.Release();  // the stream owns it now
    const std::wstring wanted = WideFromUtf8(component);
    std::string found = component;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string name = pEntry->d_name;
        if (name == "." || name == "..") continue;
        const std::wstring wide = WideFromUtf8(name);
        if (EqualsNoCase(wide, wanted) && Utf8FromWide(wide) == name) {
            found = name;
            break;
        }
    }
    closedir(pDir);
    return found;
}

// All of the folders at once, where the kernel can refuse every link on the
// way itself: the common case of names already in their host case.
CFileDescriptor OpenFoldersAtOnce(int rootFd, const std::vector<std::string>& folders)
{
    if (folders.empty() || s_bNoOpenat2.load(std::memory_order_relaxed)) return {};
    std::string relative;
    for (const std::string& folder : folders) {
        if (!relative.empty()) relative += '/';
        relative.append(folder);
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
    // An older kernel, or a sandbox that forbids the call: the walk below
    // does the same one folder at a time.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) s_bNoOpenat2 = true;
    return CFileDescriptor(fd < 0 ? -1 : int(fd));
}

// Opens the folders before the last component from the root, one at a time
// when the kernel's walk did not do it; bMatchCase matches each name as the
// terminal's file system does.
Result<RootEntry> Walk(const fs::path& root, const std::vector<std::string>& components, bool bMatchCase,
                       bool bRefuseLinkedLast)
{
    RootEntry entry;
    entry.host = root;
    // The root itself may be reached through links on the host; only what
    // is beneath it is the terminal's.
    CFileDescriptor folder(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) return ErrorCode{long(Win32ErrorFromErrno(errno))};
    if (components.empty()) {
        entry.folder = std::move(folder);
        entry.name = std::string(1, '.');  // not a literal: GCC 12 warns falsely of an overlap there
        return entry;
    }
    const std::vector<std::string> folders(components.begin(), components.end() - 1);
    if (CFileDescriptor all = OpenFoldersAtOnce(folder.Get(), folders); all.IsOpen()) {
        folder = std::move(all);
        for (const std::string& name : folders) entry.host /= name;
    } else {
        for (size_t i = 0; i < folders.size(); ++i) {
            std::string name = folders[i];
            CFileDescriptor next(openat(folder.Get(), name.c_str(), FOLDER_FLAGS));
            if (!next.IsOpen() && errno == ENOENT && bMatchCase) {
                name = MatchNameWithoutCase(folder.Get(), folders[i]);
                if (name != folders[i]) next = CFileDescriptor(openat(folder.Get(), name.c_str(), FOLDER_FLAGS));
                else errno = ENOENT;
            }
            if (!next.IsOpen()) {
                const int nError = errno;
                if (nError == ELOOP || IsLink(folder.Get(), name)) return ErrorCode{ERROR_ACCESS_DENIED};
                if (nError != ENOENT && nError != ENOTDIR) return ErrorCode{long(Win32ErrorFromErrno(nError))};
                // A folder on the way is missing: the rest cannot exist.
                entry.host /= name;
                for (size_t j = i + 1; j < components.size(); ++j) entry.host /= components[j];
                entry.name = components.back();
                return entry;
            }
            folder = std::move(next);
            entry.host /= name;
        }
    }
    entry.name = components.back();
    struct stat st {};
    bool bExists = fstatat(folder.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!bExists && bMatchCase) {
        entry.name = MatchNameWithoutCase(folder.Get(), components.back());
        bExists = entry.name != components.back() &&
                  fstatat(folder.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (bRefuseLinkedLast && bExists && S_ISLNK(st.st_mode)) return ErrorCode{ERROR_ACCESS_DENIED};
    entry.host /= entry.name;
    entry.folder = std::move(folder);
    return entry;
}
}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

CFileDescriptor::~CFileDescriptor()
{
    if (m_fd >= 0) close(m_fd);
}

Result<RootEntry> OpenTerminalEntry(std::wstring_view terminalPath)
{
    auto components = SplitTerminalPath(terminalPath);
    if (!components) return ErrorCode{components.Error()};
    return Walk(TerminalRoot(), *components, true, true);
}

Result<RootEntry> OpenHostEntry(const fs::path& host)
{
    const fs::path root = TerminalRoot();
    const fs::path relative = host.lexically_normal().lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
        RootEntry entry;
        entry.host = host;
        entry.name = host.filename().string();
        entry.folder = CFileDescriptor(open(host.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (entry.name.empty() || entry.name == "..") return ErrorCode{ERROR_INVALID_NAME};
        return entry;
    }
    std::vector<std::string> components;
    for (const fs::path& part : relative)
        if (!part.empty() && part != ".") components.push_back(part.string());
    return Walk(root, components, false, false);
}

CFileDescriptor OpenEntryAsFolder(const RootEntry& entry)
{
    if (!entry.HasFolder()) {
        errno = ENOENT;
        return {};
    }
    return CFileDescriptor(openat(entry.folder.Get(), entry.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

CFileDescriptor OpenReadableFolder(int folderFd)
{
    return CFileDescriptor(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}
