// Files open through the terminal root. Share modes are kept between the
// handles of this process (the terminal's programs each keep their files to
// themselves); drivers keep their own exclusivity in the simulated terminal.
#include "core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/SaveFile.h"
#include "core/StorageCard.h"
#include "core/LastError.h"
#include "core/RootWalk.h"
#include "core/Strings.h"

namespace {
struct OpenFileRecord {
    dev_t device;
    ino_t inode;
    DWORD dwAccess;
    DWORD dwShareMode;
    const void* pOwner;
};
// Guards s_openFiles: CreateFile's check-and-insert and the destructor's erase both take it, so a
// check never sees a half-updated table.
std::mutex s_openLock;
std::vector<OpenFileRecord> s_openFiles;

// One record per open CFileObject in this process, keyed by device and inode so two paths to the
// same host file meet in the sharing check; pOwner is the file object, used only to find its
// record again when it is destroyed.
class CFileObject final : public CKernelObject
{
public:
    CFileObject(int fd, CardPlace card) : m_fd(fd), m_card(std::move(card)) {}
    // The share record is removed before the descriptor is closed; the erase matches by owner, and
    // CreateFile pushes at most one record per object, so at most one record goes.
    ~CFileObject() override
    {
        {
            std::lock_guard lock(s_openLock);
            std::erase_if(s_openFiles, [this](const OpenFileRecord& r) { return r.pOwner == this; });
        }
        close(m_fd);
    }
    // Loops until cbToRead bytes arrive or end of file; EINTR retries. On error *pcbRead still
    // holds the bytes already read. Example: 100 asked with 30 left gives a read of 30, then 0, so
    // TRUE with 30.
    BOOL Read(void* pBuffer, DWORD cbToRead, DWORD* pcbRead) override
    {
        DWORD cbTotal = 0;
        while (cbTotal < cbToRead) {
            const ssize_t n = ::read(m_fd, static_cast<char*>(pBuffer) + cbTotal, cbToRead - cbTotal);
            if (n < 0) {
                if (errno == EINTR) continue;
                SetLastError(Win32ErrorFromErrno(errno));
                *pcbRead = cbTotal;
                return FALSE;
            }
            if (n == 0) break;
            cbTotal += DWORD(n);
        }
        *pcbRead = cbTotal;
        return TRUE;
    }
    // Off the card, or on a card without a capacity, the write is plain. Otherwise the card lock
    // is held across measuring the file, counting free room and writing, so the room counted is
    // the room used.
    BOOL Write(const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten) override
    {
        if (!m_card.OnCard()) return WriteAll(pBuffer, cbToWrite, pcbWritten);
        auto lock = LockCard(m_card);
        const auto nCapacity = CardCapacity(m_card);
        if (!nCapacity) return WriteAll(pBuffer, cbToWrite, pcbWritten);
        struct stat st {};
        const off_t nHere = lseek(m_fd, 0, SEEK_CUR);
        if (nHere < 0 || fstat(m_fd, &st) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            *pcbWritten = 0;
            return FALSE;
        }
        // Only bytes past the current end take room on the card.
        const uint64_t nUsed = CardBytesUsed(m_card);
        // Clamped to 0 when usage already exceeds capacity, so the unsigned subtraction cannot
        // wrap.
        const uint64_t nFree = nUsed < *nCapacity ? *nCapacity - nUsed : 0;
        const uint64_t nSize = uint64_t(st.st_size);
        const uint64_t nEnd = uint64_t(nHere) + cbToWrite;
        // A write wholly inside the present content never needs room. Example: size 1000, position
        // 990, 50 bytes gives nEnd 1040; the 40 new bytes fit if nFree is at least 40.
        if (nEnd <= nSize || nEnd - nSize <= nFree) return WriteAll(pBuffer, cbToWrite, pcbWritten);
        // Write what fits, up to the card's last free byte, then report the
        // card full with the count really written.
        const uint64_t nLastEnd = nSize + nFree;
        // Example: size 1000, nFree 20, position 990, 50 bytes gives nLastEnd 1020 and cbFits 30.
        // A position already past nLastEnd, after a seek beyond the end, gives 0 and nothing is
        // written. This branch is reached only when nEnd exceeds nLastEnd, so cbFits is below
        // cbToWrite and the cast cannot overflow.
        const DWORD cbFits = nLastEnd > uint64_t(nHere) ? DWORD(nLastEnd - uint64_t(nHere)) : 0;
        // Even when the partial write succeeds the call returns FALSE with ERROR_DISK_FULL, and
        // *pcbWritten holds the bytes that did fit.
        if (!WriteAll(pBuffer, cbFits, pcbWritten)) return FALSE;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    int Fd() const { return m_fd; }
    const CardPlace& Card() const { return m_card; }

private:
    // Loops until every byte is written; EINTR retries. On error *pcbWritten is the count already
    // written, and the last error comes from errno.
    BOOL WriteAll(const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten)
    {
        DWORD cbTotal = 0;
        while (cbTotal < cbToWrite) {
            const ssize_t n = ::write(m_fd, static_cast<const char*>(pBuffer) + cbTotal, cbToWrite - cbTotal);
            if (n < 0) {
                if (errno == EINTR) continue;
                SetLastError(Win32ErrorFromErrno(errno));
                *pcbWritten = cbTotal;
                return FALSE;
            }
            cbTotal += DWORD(n);
        }
        *pcbWritten = cbTotal;
        return TRUE;
    }

    int m_fd;
    CardPlace m_card;
};

// Holds the searched folder's descriptor and the sorted names that matched when FindFirstFile
// listed it. m_nNext indexes the next name to report, and FindNextFile moves it on. Names are
// looked at again only when reported.
class CFindObject final : public CKernelObject
{
public:
    CFileDescriptor m_folder;
    std::vector<std::string> m_matches;
    size_t m_nNext = 0;
};

// Example: a writable regular "a.txt" gets ARCHIVE, since no other attribute applies. A read-only
// ".cfg" gets READONLY and HIDDEN. A name starting with a dot is hidden, except "." itself.
DWORD AttributesOf(const struct stat& st, const std::string& name)
{
    DWORD dw = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((st.st_mode & S_IWUSR) == 0) dw |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != ".") dw |= FILE_ATTRIBUTE_HIDDEN;
    if (dw == 0) dw = FILE_ATTRIBUTE_ARCHIVE;
    return dw;
}

// Shifts Unix seconds to the FILETIME epoch of 1601 and counts in 100-nanosecond units. Example:
// tv_sec 0 and tv_nsec 0 give 116444736000000000. The low 32 bits are then split from the high
// ones.
FILETIME FileTimeFromTimespec(const timespec& ts)
{
    const uint64_t n = (uint64_t(ts.tv_sec) + 11644473600ULL) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
    return FILETIME{DWORD(n), DWORD(n >> 32)};
}

// Case-insensitive through towupper. '?' matches any one character and '*' any run. A leftover
// ".*" after the name is used up also matches. Example: pattern "*.*" against "readme" backtracks
// until the name is consumed with p at '.', and substr(1) == ".*" gives true.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name)
{
    // Iterative wildcard match with backtracking to the last '*'.
    size_t p = 0, n = 0, nStar = std::wstring_view::npos, nMark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || std::towupper(pattern[p]) == std::towupper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            nStar = p++;
            nMark = n;
        } else if (nStar != std::wstring_view::npos) {
            p = nStar + 1;
            n = ++nMark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size() || pattern.substr(p) == L".*";
}

// Stats the name without following links. It fails for an entry gone since listing and for a
// symlink, so callers skip it. Folders report size 0. The creation time is the host's
// status-change time, st_ctim. The name is copied with MAX_PATH as its limit.
bool FillFindData(int folderFd, const std::string& name, WIN32_FIND_DATA* pData)
{
    struct stat st {};
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) return false;
    *pData = WIN32_FIND_DATA{};
    pData->dwFileAttributes = AttributesOf(st, name);
    pData->ftCreationTime = FileTimeFromTimespec(st.st_ctim);
    pData->ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
    pData->ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
    const uint64_t cbSize = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    pData->nFileSizeHigh = DWORD(cbSize >> 32);
    pData->nFileSizeLow = DWORD(cbSize);
    CopyTerminated(WideFromUtf8(name), pData->cFileName, MAX_PATH);
    return true;
}

// The entry of a terminal path, or false with the error already set as the
// last error. Every call below acts on the entry's open folder.
bool Open(const WCHAR* pszName, RootEntry& entry)
{
    // A null name is refused before any lookup.
    if (pszName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto opened = OpenTerminalEntry(pszName);
    if (!opened) {
        SetLastError(DWORD(opened.Error()));
        return false;
    }
    entry = opened.Release();
    return true;
}

// The entry's own status, not a link's target; false with errno set.
bool StatEntry(const RootEntry& entry, struct stat& st)
{
    // An entry whose folder did not resolve is reported as ENOENT, so callers treat it as missing.
    if (!entry.HasFolder()) {
        errno = ENOENT;
        return false;
    }
    return fstatat(entry.folder.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes all of a buffer; false with errno set.
bool WriteFully(int fd, const char* pBytes, size_t cb)
{
    // A write that returns 0 becomes EIO, so the loop cannot spin forever without progress.
    for (size_t cbDone = 0; cbDone < cb;) {
        const ssize_t n = ::write(fd, pBytes + cbDone, cb - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        cbDone += size_t(n);
    }
    return true;
}

// Copies the rest of one open file into another; 0 or the errno.
int CopyBytes(int fdFrom, int fdTo)
{
    // Reads and writes in 64 KiB pieces until end of file. EINTR on read retries. The errno of the
    // first failed read or write is returned.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fdFrom, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!WriteFully(fdTo, buffer.data(), size_t(n))) return errno;
    }
}
}

// The name must be exactly five characters, so "COM10:" or "COM1:x" go through the root as files.
bool IsDeviceName(const WCHAR* pszName)
{
    if (pszName == nullptr) return false;
    // Three letters, one digit, a colon: "COM1:", "PWI1:", "DMS1:".
    const std::wstring_view name(pszName);
    if (name.size() != 5 || name[4] != L':' || !std::iswdigit(name[3])) return false;
    return std::iswalpha(name[0]) && std::iswalpha(name[1]) && std::iswalpha(name[2]);
}

HANDLE CreateFile(const WCHAR* pszName, DWORD dwAccess, DWORD dwShareMode, SECURITY_ATTRIBUTES*, DWORD dwCreation,
                  DWORD, HANDLE)
{
    // Device names skip the root and the share table entirely; sharing for them is up to the
    // opener.
    if (IsDeviceName(pszName)) {
        DeviceOpener opener = GetDeviceOpener();
        if (opener == nullptr) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        auto device = opener(pszName, dwAccess, dwShareMode);
        if (!device) return INVALID_HANDLE_VALUE;  // the opener set the error
        return AddHandle(std::move(device));
    }
    RootEntry entry;
    if (!Open(pszName, entry)) return INVALID_HANDLE_VALUE;

    // O_NOFOLLOW makes an open through a link in the last component fail. GENERIC_ALL counts as
    // both read and write. Asking for neither opens read-only.
    int nFlags = O_CLOEXEC | O_NOFOLLOW;
    const bool bRead = (dwAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool bWrite = (dwAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    nFlags |= bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
    switch (dwCreation) {
    case CREATE_NEW: nFlags |= O_CREAT | O_EXCL; break;
    // No O_TRUNC here, so a sharing violation found later cannot empty a file another handle
    // holds.
    case CREATE_ALWAYS: nFlags |= O_CREAT; break;  // truncated below, once sharing is checked
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: nFlags |= O_CREAT; break;
    // TRUNCATE_EXISTING has no O_CREAT, so a missing file fails the open. It needs write access,
    // because the file is cut to 0 after the open.
    case TRUNCATE_EXISTING:
        if (!bWrite) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (!entry.HasFolder()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct stat before {};
    // The earlier state also decides the card-full check for new names and the
    // ERROR_ALREADY_EXISTS report at the end.
    const bool bExisted = StatEntry(entry, before);
    if (bExisted && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    CardPlace card = CardPlaceOf(entry.host);
    // A new name takes room in its folder: a full card has none left.
    if (!bExisted && (nFlags & O_CREAT) && CardIsFull(card)) {
        SetLastError(ERROR_DISK_FULL);
        return INVALID_HANDLE_VALUE;
    }
    // The 0644 mode is used only when the open creates the file.
    const int fd = openat(entry.folder.Get(), entry.name.c_str(), nFlags, 0644);
    if (fd < 0) {
        // EEXIST comes from CREATE_NEW's O_EXCL when the name already exists.
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Stats the opened descriptor itself, so the check is on what was actually opened rather than
    // on the name.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);  // a folder put in the file's place since it was looked at
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The object is made before the sharing check so its address can be the record's owner. If the
    // check fails, the reset runs the destructor, which finds no record and closes the descriptor.
    auto file = std::make_shared<CFileObject>(fd, std::move(card));
    bool bShared = true;
    {
        std::lock_guard lock(s_openLock);
        // Every earlier open of the same inode must share the access asked for, and this open must
        // share the read and write access each earlier one holds. Example: an earlier reader
        // sharing only FILE_SHARE_READ, then a writer, fails bTheyAllow.
        for (const auto& r : s_openFiles) {
            if (r.device != st.st_dev || r.inode != st.st_ino) continue;
            const bool bTheyAllow = (!bRead || (r.dwShareMode & FILE_SHARE_READ)) &&
                                    (!bWrite || (r.dwShareMode & FILE_SHARE_WRITE));
            const bool bWeAllow = (!(r.dwAccess & GENERIC_READ) || (dwShareMode & FILE_SHARE_READ)) &&
                                  (!(r.dwAccess & GENERIC_WRITE) || (dwShareMode & FILE_SHARE_WRITE));
            if (!bTheyAllow || !bWeAllow) {
                bShared = false;
                break;
            }
        }
        // The insert happens under the same lock as the check, so two concurrent opens cannot both
        // pass against each other.
        if (bShared) s_openFiles.push_back({st.st_dev, st.st_ino, dwAccess, dwShareMode, file.get()});
    }
    if (!bShared) {
        file.reset();  // closes the descriptor; it takes the table lock itself
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncating only after the share check leaves a file open elsewhere intact. If ftruncate
    // fails, `file` goes out of scope at the return, which removes its record and closes it.
    if ((dwCreation == CREATE_ALWAYS || dwCreation == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = AddHandle(std::move(file));
    // The last error is set on success too: ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS
    // met an existing file, otherwise ERROR_SUCCESS.
    const bool bReportsExisting = dwCreation == CREATE_ALWAYS || dwCreation == OPEN_ALWAYS;
    SetLastError(bReportsExisting && bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// With a high part the offset is high:low. Example: high 1, low 0x10 gives 0x100000010. Without
// one, the low part is sign-extended, so a negative distance moves back. Success sets
// ERROR_SUCCESS so a low result equal to INVALID_SET_FILE_POINTER can be told apart.
DWORD SetFilePointer(HANDLE hFile, LONG nDistance, LONG* pnDistanceHigh, DWORD dwMethod)
{
    auto file = LookupHandleAs<CFileObject>(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t nOffset = pnDistanceHigh ? (int64_t(*pnDistanceHigh) << 32) | uint32_t(nDistance) : int64_t(nDistance);
    const int nWhence = dwMethod == FILE_BEGIN ? SEEK_SET : dwMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    if (dwMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t nResult = lseek(file->Fd(), off_t(nOffset), nWhence);
    if (nResult < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);  // before the start of the file
        return INVALID_SET_FILE_POINTER;
    }
    if (pnDistanceHigh) *pnDistanceHigh = LONG(uint64_t(nResult) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(nResult));
}

// Success sets ERROR_SUCCESS, so a size whose low part equals INVALID_FILE_SIZE can be told apart
// from failure. A bad handle and a failed fstat both report ERROR_INVALID_HANDLE.
DWORD GetFileSize(HANDLE hFile, DWORD* pdwSizeHigh)
{
    auto file = LookupHandleAs<CFileObject>(hFile);
    struct stat st {};
    if (!file || fstat(file->Fd(), &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (pdwSizeHigh) *pdwSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(st.st_size));
}

// Cuts or extends the file to the current position, under the card lock. Shrinking needs no room.
BOOL SetEndOfFile(HANDLE hFile)
{
    auto file = LookupHandleAs<CFileObject>(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lock = LockCard(file->Card());
    struct stat st {};
    const off_t nHere = lseek(file->Fd(), 0, SEEK_CUR);
    if (nHere < 0 || fstat(file->Fd(), &st) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    // Growing a file takes room as writing does; the file stays as it was.
    if (nHere > st.st_size && !CardHasRoomFor(file->Card(), uint64_t(nHere) - uint64_t(st.st_size))) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (ftruncate(file->Fd(), nHere) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto file = LookupHandleAs<CFileObject>(hFile);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return fsync(file->Fd()) == 0 ? TRUE : FALSE;
}

// Refuses folders and entries whose owner write bit is clear, the same bit AttributesOf reports as
// read-only. A missing name and a missing folder give different errors.
BOOL DeleteFile(const WCHAR* pszName)
{
    RootEntry entry;
    if (!Open(pszName, entry)) return FALSE;
    struct stat st {};
    if (!StatEntry(entry, st)) {
        SetLastError(entry.HasFolder() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlinkat(entry.folder.Get(), entry.name.c_str(), 0) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Both paths are resolved before anything is checked. The root cannot be moved, and an existing
// target is refused.
BOOL MoveFile(const WCHAR* pszExisting, const WCHAR* pszNew)
{
    RootEntry from, to;
    if (!Open(pszExisting, from) || !Open(pszNew, to)) return FALSE;
    struct stat st {};
    if (!StatEntry(from, st)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (from.IsRoot()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const bool bFromFolder = S_ISDIR(st.st_mode);
    const uint64_t cbFrom = bFromFolder ? 0 : uint64_t(st.st_size);
    if (StatEntry(to, st)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!to.HasFolder()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // What comes onto the card from elsewhere takes room there; a move
    // within the card takes none.
    const CardPlace toCard = CardPlaceOf(to.host);
    auto lock = LockCard(toCard);
    if (toCard.OnCard() && !CardPlaceOf(from.host).OnCard()) {
        uint64_t cbMoved = cbFrom;
        // A folder counts the bytes of the files inside it. A folder that cannot be opened counts
        // 0.
        if (bFromFolder) {
            const CFileDescriptor folder = OpenEntryAsFolder(from);
            cbMoved = folder.IsOpen() ? BytesOfFilesIn(folder.Get()) : 0;
        }
        if (!CardHasRoomFor(toCard, cbMoved)) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
    }
    // Never over a name that appeared since it was looked at.
    int nResult = renameat2(from.folder.Get(), from.name.c_str(), to.folder.Get(), to.name.c_str(), RENAME_NOREPLACE);
    // renameat2 returns EINVAL among other cases when the filesystem lacks RENAME_NOREPLACE. The
    // target is then checked again, and a plain renameat is used only if it is still absent.
    if (nResult != 0 && errno == EINVAL) {
        if (fstatat(to.folder.Get(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
        else nResult = renameat(from.folder.Get(), from.name.c_str(), to.folder.Get(), to.name.c_str());
    }
    if (nResult != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// The source must be a regular file, opened without following a link. An existing target must be a
// writable regular file. Only growth over the old target needs card room. Example: a 500-byte
// source over a 200-byte target needs 300.
BOOL CopyFile(const WCHAR* pszExisting, const WCHAR* pszNew, BOOL bFailIfExists)
{
    RootEntry from, to;
    if (!Open(pszExisting, from) || !Open(pszNew, to)) return FALSE;
    constexpr int SOURCE_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;  // a pipe there does not hang us
    const CFileDescriptor source(from.HasFolder() ? openat(from.folder.Get(), from.name.c_str(), SOURCE_FLAGS) : -1);
    struct stat st {};
    if (!source.IsOpen() || fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!to.HasFolder()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat target {};
    const bool bTargetExists = StatEntry(to, target);
    if (bFailIfExists && bTargetExists) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    if (bTargetExists && (!S_ISREG(target.st_mode) || (target.st_mode & S_IWUSR) == 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The copy is made beside the target and renamed over it, so a copy
    // that fails half-way (a full card, a kill) leaves an old target whole.
    const int folder = to.folder.Get();
    const CardPlace toCard = CardPlaceOf(to.host);
    auto lock = LockCard(toCard);
    const std::string temporary = SaveTemporaryNameOf(to.name);
    // Removes a temporary left by an earlier cut-short copy, so the O_EXCL open below can succeed.
    unlinkat(folder, temporary.c_str(), 0);
    const uint64_t cbFrom = uint64_t(st.st_size);
    const uint64_t cbOld = bTargetExists ? uint64_t(target.st_size) : 0;
    if (cbFrom > cbOld && !CardHasRoomFor(toCard, cbFrom - cbOld)) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    // Created owner-only, then given the source's permission bits by fchmod before any bytes are
    // copied.
    const CFileDescriptor copy(
        openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    int nError = copy.IsOpen() ? 0 : errno;
    if (nError == 0 && fchmod(copy.Get(), st.st_mode & 07777) != 0) nError = errno;
    if (nError == 0) nError = CopyBytes(source.Get(), copy.Get());
    // The data is synced before the commit replaces the target, so the renamed file holds the full
    // copy.
    if (nError == 0 && fsync(copy.Get()) != 0) nError = errno;
    // On any failure the temporary is removed, and the target stays as it was; the descriptors
    // close when they go out of scope.
    if (nError != 0) {
        if (copy.IsOpen()) unlinkat(folder, temporary.c_str(), 0);
        SetLastError(Win32ErrorFromErrno(nError));
        return FALSE;
    }
    // The result is whatever the commit of the temporary over the target reports.
    return CommitSaveTemporary(folder, temporary, to.name) ? TRUE : FALSE;
}

BOOL CreateDirectory(const WCHAR* pszName, SECURITY_ATTRIBUTES*)
{
    RootEntry entry;
    if (!Open(pszName, entry)) return FALSE;
    if (!entry.HasFolder()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat st {};
    // The card-full refusal applies only to a name not there yet; an existing name fails at
    // mkdirat instead.
    if (!StatEntry(entry, st) && CardIsFull(CardPlaceOf(entry.host))) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (mkdirat(entry.folder.Get(), entry.name.c_str(), 0755) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectory(const WCHAR* pszName)
{
    RootEntry entry;
    if (!Open(pszName, entry)) return FALSE;
    // The root is refused before anything else. unlinkat with AT_REMOVEDIR removes only an empty
    // folder.
    if (entry.IsRoot()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!entry.HasFolder()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (unlinkat(entry.folder.Get(), entry.name.c_str(), AT_REMOVEDIR) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributes(const WCHAR* pszName)
{
    RootEntry entry;
    if (!Open(pszName, entry)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (!StatEntry(entry, st)) {
        SetLastError(entry.HasFolder() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The hidden attribute comes from the entry's own host name.
    return AttributesOf(st, entry.name);
}

BOOL SetFileAttributes(const WCHAR* pszName, DWORD dwAttributes)
{
    RootEntry entry;
    if (!Open(pszName, entry)) return FALSE;
    struct stat st {};
    if (!StatEntry(entry, st)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Read-only is kept as the owner's write permission; other attributes
    // have no meaning on the host and are accepted, as Windows CE accepts them.
    mode_t mode = st.st_mode & 07777;
    mode = (dwAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
    if (fchmodat(entry.folder.Get(), entry.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL GetDiskFreeSpaceEx(const WCHAR* pszDirectoryName, ULARGE_INTEGER* pFreeBytesAvailable,
                        ULARGE_INTEGER* pTotalBytes, ULARGE_INTEGER* pTotalFreeBytes)
{
    RootEntry entry;
    // A null directory means the root.
    if (!Open(pszDirectoryName ? pszDirectoryName : L"\\", entry)) return FALSE;
    struct stat st {};
    if (!StatEntry(entry, st)) {
        SetLastError(entry.HasFolder() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    uint64_t nTotal = 0, nFree = 0, nAvailable = 0;
    const CardPlace card = CardPlaceOf(entry.host);
    const auto nCapacity = CardCapacity(card);
    // On a card, free space is capacity minus bytes used, clamped at 0, and available equals free.
    // Off the card the host filesystem is asked.
    if (nCapacity) {
        const uint64_t nUsed = CardBytesUsed(card);
        nTotal = *nCapacity;
        nFree = nAvailable = nUsed < nTotal ? nTotal - nUsed : 0;
    } else {
        struct statvfs vfs {};
        // An O_PATH descriptor lets fstatvfs look at the entry itself without following a link.
        const CFileDescriptor place(openat(entry.folder.Get(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!place.IsOpen() || fstatvfs(place.Get(), &vfs) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        // Example: 1000 blocks with f_frsize 4096 gives a total of 4096000 bytes. f_bavail
        // excludes blocks reserved by the host, so available can be less than free.
        const uint64_t nUnit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        nTotal = uint64_t(vfs.f_blocks) * nUnit;
        nFree = uint64_t(vfs.f_bfree) * nUnit;
        nAvailable = uint64_t(vfs.f_bavail) * nUnit;
    }
    if (pFreeBytesAvailable) pFreeBytesAvailable->QuadPart = nAvailable;
    if (pTotalBytes) pTotalBytes->QuadPart = nTotal;
    if (pTotalFreeBytes) pTotalFreeBytes->QuadPart = nFree;
    return TRUE;
}

HANDLE FindFirstFile(const WCHAR* pszPattern, WIN32_FIND_DATA* pData)
{
    if (pszPattern == nullptr || pData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring pattern(pszPattern);
    // Splits at the last backslash or slash. Example: "\\Data\\*.txt" gives folder "\\Data\\" and
    // leaf "*.txt". With no separator, the root folder is searched.
    const size_t nSlash = pattern.find_last_of(L"\\/");
    const std::wstring folder = nSlash == std::wstring::npos ? L"\\" : pattern.substr(0, nSlash + 1);
    const std::wstring leaf = nSlash == std::wstring::npos ? pattern : pattern.substr(nSlash + 1);
    if (!IsWellFormedWide(leaf)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    // Host names read back one wide unit per character: a surrogate pair in
    // the pattern is matched as the character it encodes, as an open takes it.
    const std::wstring wantedLeaf = WideFromUtf8(Utf8FromWide(leaf));
    RootEntry entry;
    if (!Open(folder.c_str(), entry)) return INVALID_HANDLE_VALUE;
    auto find = std::make_shared<CFindObject>();
    find->m_folder = OpenEntryAsFolder(entry);
    DIR* pDir = nullptr;
    if (find->m_folder.IsOpen()) {
        // A separate readable descriptor is opened because closedir closes the one handed to
        // fdopendir, and m_folder must stay open for later stats.
        CFileDescriptor listing = OpenReadableFolder(find->m_folder.Get());
        pDir = listing.IsOpen() ? fdopendir(listing.Get()) : nullptr;
        if (pDir) listing.Release();  // the stream owns it now
    }
    if (pDir == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Skips ".", "..", the root's ".terminal", save temporaries and links that d_type shows. Links
    // a listing reports as DT_UNKNOWN are still refused later by FillFindData.
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string name = pEntry->d_name;
        if (name == "." || name == "..") continue;
        if (entry.IsRoot() && name == ".terminal") continue;
        if (IsSaveTemporaryName(name)) continue;  // a save in progress, or one a kill cut short
        if (pEntry->d_type == DT_LNK) continue;
        if (MatchesPattern(wantedLeaf, WideFromUtf8(name))) find->m_matches.push_back(name);
    }
    closedir(pDir);
    // Names are sorted by their UTF-8 bytes, so repeated searches report the same order.
    std::sort(find->m_matches.begin(), find->m_matches.end());
    // Names gone since the listing are skipped. A handle is made only once one name fills pData;
    // otherwise the find object is freed and ERROR_FILE_NOT_FOUND is set.
    while (find->m_nNext < find->m_matches.size()) {
        if (FillFindData(find->m_folder.Get(), find->m_matches[find->m_nNext++], pData)) return AddHandle(find);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

// Continues from m_nNext, skipping names gone since FindFirstFile. ERROR_NO_MORE_FILES is set once
// the list is used up.
BOOL FindNextFile(HANDLE hFind, WIN32_FIND_DATA* pData)
{
    auto find = LookupHandleAs<CFindObject>(hFind);
    if (!find || !pData) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    while (find->m_nNext < find->m_matches.size()) {
        if (FillFindData(find->m_folder.Get(), find->m_matches[find->m_nNext++], pData)) return TRUE;
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
}

BOOL FindClose(HANDLE hFind)
{
    // The type check keeps FindClose from closing a handle that is not a search.
    if (!LookupHandleAs<CFindObject>(hFind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hFind);
}
