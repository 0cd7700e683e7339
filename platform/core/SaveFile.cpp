/*
 * Saves host files whole and reads them back. A save reaches the target's folder through
 * OpenHostEntry, writes the bytes to a hidden sibling named "." + name + ".~save", syncs it, then
 * renames it over the target. Every step after the open goes through that one folder descriptor,
 * never through the path again. The lock from LockCard is held from clearing an old temporary to
 * the commit, and any growth is checked against the card's free room first.
 */
#include "core/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/LastError.h"
#include "core/RootWalk.h"
#include "core/StorageCard.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view SAVE_SUFFIX = ".~save";
}

std::string SaveTemporaryNameOf(std::string_view name) { return "." + std::string(name) + std::string(SAVE_SUFFIX); }

fs::path SaveTemporaryOf(const fs::path& target)
{
    return target.parent_path() / SaveTemporaryNameOf(target.filename().string());
}

bool IsSaveTemporaryName(std::string_view name)
{
    // At least one character must sit between the dot and the suffix: ".x.~save" (8 characters)
    // counts, while ".~save" and "..~save" do not.
    return name.size() > SAVE_SUFFIX.size() + 1 && name.front() == '.' && name.ends_with(SAVE_SUFFIX);
}

void RemoveSaveTemporaryOf(const fs::path& target)
{
    auto entry = OpenHostEntry(target);
    // The root has no name in a parent folder to sit beside, and a missing folder cannot hold a
    // temporary, so neither case removes anything.
    if (entry && entry->HasFolder() && !entry->IsRoot())
        unlinkat(entry->folder.Get(), SaveTemporaryNameOf(entry->name).c_str(), 0);
}

bool CommitSaveTemporary(int folderFd, const std::string& temporary, const std::string& name)
{
    if (renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        unlinkat(folderFd, temporary.c_str(), 0);
        return false;
    }
    // folderFd may be open only as a place, which cannot be synced. A readable descriptor is
    // opened for the fsync, and its failure does not fail the commit.
    if (const CFileDescriptor folder = OpenReadableFolder(folderFd); folder.IsOpen()) fsync(folder.Get());
    return true;
}

bool SaveFileWhole(const fs::path& target, std::string_view bytes, mode_t mode)
{
    auto entry = OpenHostEntry(target);
    if (!entry) {
        SetLastError(DWORD(entry.Error()));
        return false;
    }
    if (!entry->HasFolder() || entry->IsRoot()) {
        SetLastError(entry->HasFolder() ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return false;
    }
    const int folder = entry->folder.Get();
    const std::string temporary = SaveTemporaryNameOf(entry->name);
    const CardPlace card = CardPlaceOf(entry->host);
    auto lock = LockCard(card);
    // What a killed save left goes first: it takes room on the card.
    unlinkat(folder, temporary.c_str(), 0);
    struct stat old {};
    const bool bExisted = fstatat(folder, entry->name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    const uint64_t cbOld = bExisted ? uint64_t(old.st_size) : 0;
    // Only growth asks for room: replacing 100 bytes with 150 asks the card for 50. An old name
    // that is not a regular file counts as 0 bytes.
    if (bytes.size() > cbOld && !CardHasRoomFor(card, bytes.size() - cbOld)) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    // O_EXCL after the unlink makes the save fail if something reappeared at that name, rather
    // than writing into it.
    const int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    if (bExisted) fchmod(fd, old.st_mode & 07777);
    int nError = 0;
    for (size_t cbDone = 0; cbDone < bytes.size() && nError == 0;) {
        const ssize_t n = write(fd, bytes.data() + cbDone, bytes.size() - cbDone);
        if (n < 0 && errno == EINTR) continue;
        // A write returning 0 is taken as EIO, so the loop cannot spin forever.
        if (n <= 0) nError = n < 0 ? errno : EIO;
        else cbDone += size_t(n);
    }
    // Syncing before the rename means the name is never left on unwritten data.
    if (nError == 0 && fsync(fd) != 0) nError = errno;
    close(fd);
    if (nError != 0) {
        SetLastError(Win32ErrorFromErrno(nError));
        unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return CommitSaveTemporary(folder, temporary, entry->name);
}

int ReadFileWhole(const std::filesystem::path& file, std::string& bytes)
{
    bytes.clear();
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Errors come back as errno and the last error is left untouched, unlike the save path.
    if (fd < 0) return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int nErrno = errno;
            close(fd);
            bytes.clear();
            return nErrno;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    return 0;
}
