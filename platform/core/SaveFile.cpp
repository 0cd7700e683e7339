#include "core/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/LastError.h"
#include "core/StorageCard.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view SAVE_SUFFIX = ".~save";
}

fs::path SaveTemporaryOf(const fs::path& target)
{
    return target.parent_path() / ("." + target.filename().string() + std::string(SAVE_SUFFIX));
}

bool IsSaveTemporaryName(std::string_view name)
{
    return name.size() > SAVE_SUFFIX.size() + 1 && name.front() == '.' && name.ends_with(SAVE_SUFFIX);
}

bool CommitSaveTemporary(const fs::path& temporary, const fs::path& target)
{
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        unlink(temporary.c_str());
        return false;
    }
    const int fdFolder = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) {
        fsync(fdFolder);
        close(fdFolder);
    }
    return true;
}

bool SaveFileWhole(const fs::path& target, std::string_view bytes, mode_t mode)
{
    const fs::path temporary = SaveTemporaryOf(target);
    const CardPlace card = CardPlaceOf(target);
    auto lock = LockCard();
    // What a killed save left goes first: it takes room on the card.
    unlink(temporary.c_str());
    struct stat old {};
    const bool bExisted = stat(target.c_str(), &old) == 0;
    const uint64_t cbOld = bExisted ? uint64_t(old.st_size) : 0;
    if (bytes.size() > cbOld && !CardHasRoomFor(card, bytes.size() - cbOld)) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    if (bExisted) fchmod(fd, old.st_mode & 07777);
    int nError = 0;
    for (size_t cbDone = 0; cbDone < bytes.size() && nError == 0;) {
        const ssize_t n = write(fd, bytes.data() + cbDone, bytes.size() - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) nError = n < 0 ? errno : EIO;
        else cbDone += size_t(n);
    }
    if (nError == 0 && fsync(fd) != 0) nError = errno;
    close(fd);
    if (nError != 0) {
        SetLastError(Win32ErrorFromErrno(nError));
        unlink(temporary.c_str());
        return false;
    }
    return CommitSaveTemporary(temporary, target);
}
