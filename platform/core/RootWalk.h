// Names in the terminal root opened one folder at a time: each folder on the
// way is opened relative to the one before it, and none is entered if it is
// a symbolic link. Every call on the root's files acts through the folder
// descriptor this gives, never through a path string resolved again, so a
// folder swapped for a link while a program works in it cannot lead out of
// the root, whatever moment the swap falls on.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/Result.h"

// A file descriptor, closed when it goes.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(other.Release()) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor();

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// One name in the root: the folder that holds it, open, and its name there.
struct RootEntry {
    // Not open when a folder on the way does not exist (or is a file).
    CFileDescriptor folder;
    // The host name in that folder; "." for the root itself.
    std::string name;
    // The same place as a host path: for the storage card's bounds and for
    // callers that hand the path on.
    std::filesystem::path host;

    bool HasFolder() const { return folder.IsOpen(); }
    bool IsRoot() const { return name == "."; }
};

// A terminal path ("\Windows\para.cal", "/Storage Card/x", "temp\a.txt"):
// either separator, each existing component matched without regard to case,
// "." and ".." taken within the root. Refused with ERROR_ACCESS_DENIED when
// it climbs above the root, passes through or ends on a symbolic link, or
// names the host-only folder; ERROR_INVALID_NAME for a drive letter, a device
// name, a control character, or wide text that is no text (half a surrogate
// pair, a value past U+10FFFF).
Result<RootEntry> OpenTerminalEntry(std::wstring_view terminalPath);

// A host path inside the root (one a terminal path resolved to, or one in
// the host-only folder), its names taken as they are; a link beneath the
// root on the way is refused as above. A path outside the root is opened as
// it is named: the host's own files are not the terminal's to guard.
Result<RootEntry> OpenHostEntry(const std::filesystem::path& host);

// The entry itself opened as a folder for listing (O_RDONLY), never
// through a link; not open, with errno set, when it is not a folder.
CFileDescriptor OpenEntryAsFolder(const RootEntry& entry);

// A folder descriptor that can be synced or listed, for one opened only as a
// place (O_PATH).
CFileDescriptor OpenReadableFolder(int folderFd);
