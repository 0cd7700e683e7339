/*
 * Decides whether a host path lies in the root's "Storage Card" folder, reads the card's capacity
 * from a one-line file, and measures use by walking the card's files at each question. CardPlaceOf
 * gives the CardPlace that every other call takes; CardIsFull and CardHasRoomFor combine the
 * capacity with a fresh walk. CCardLock joins a process-wide std::mutex with an flock on a file
 * beside the capacity file, so that a check and the write it allows run under one lock for all
 * threads and processes of the root. A place off the card, or a capacity that cannot be read,
 * limits nothing.
 */
#include "core/StorageCard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>

#include "core/RootWalk.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* CARD_FOLDER = "Storage Card";
constexpr const char* CARD_CAPACITY_FILE = "storage-card";
constexpr const char* CARD_LOCK_FILE = "storage-card.lock";
// One mutex for every card of this process; a CCardLock takes it before the file lock, so only one
// thread of a process at a time waits in flock.
std::mutex s_cardLock;
}

CardPlace CardPlaceOf(const fs::path& host)
{
    const fs::path root = TerminalRoot();
    auto resolved = ResolveTerminalPath(L"/Storage Card");
    // When the terminal path "/Storage Card" resolves, that host path is the card; otherwise it is
    // the folder of that name directly under the root.
    const fs::path card = resolved ? resolved.Release() : root / CARD_FOLDER;
    // Resolved paths are plain and inside the root: a prefix of components
    // is enough.
    auto c = card.begin();
    auto h = host.begin();
    // Each component of the card path must equal the host component at the same place: card
    // "/r/Storage Card" matches "/r/Storage Card/a.txt" and the card folder itself, while
    // "/r/Other" fails on the third component and "/r" runs out first.
    for (; c != card.end(); ++c, ++h) {
        if (h == host.end() || *h != *c) return {};
    }
    return {card, HostStateFolder() / CARD_CAPACITY_FILE};
}

std::optional<uint64_t> CardCapacity(const CardPlace& place)
{
    if (!place.OnCard()) return std::nullopt;
    std::ifstream in(place.capacityFile);
    std::string line;
    // Only the first line counts, and it must be "capacity=" followed by at least one digit; a CR
    // left by a CRLF file is dropped first.
    if (!in || !std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    constexpr std::string_view KEY = "capacity=";
    if (line.size() <= KEY.size() || line.compare(0, KEY.size(), KEY) != 0) return std::nullopt;
    uint64_t nCapacity = 0;
    for (size_t i = KEY.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t nDigit = uint64_t(c - '0');
        // Overflow is checked before the multiply-add: at 1844674407370955161 a next digit 6 gives
        // a limit of 1844674407370955160, which is smaller, so the value is refused instead of
        // wrapping; digit 5 still fits and reaches UINT64_MAX.
        if (nCapacity > (UINT64_MAX - nDigit) / 10) return std::nullopt;
        nCapacity = nCapacity * 10 + nDigit;
    }
    return nCapacity;
}

uint64_t BytesOfFilesIn(int folderFd)
{
    CFileDescriptor listing = OpenReadableFolder(folderFd);
    DIR* pDir = listing.IsOpen() ? fdopendir(listing.Get()) : nullptr;
    if (pDir == nullptr) return 0;
    // fdopendir now owns the descriptor and closedir closes it, so the CFileDescriptor gives it up
    // rather than closing it a second time.
    const int fd = listing.Release();  // the stream owns it now
    uint64_t nBytes = 0;
    while (const dirent* pEntry = readdir(pDir)) {
        const char* pszName = pEntry->d_name;
        if (std::string_view(pszName) == "." || std::string_view(pszName) == "..") continue;
        struct stat st {};
        // Entries are not followed: a symbolic link is neither a file nor a folder here and adds
        // nothing, and an entry that vanishes mid-walk is skipped.
        if (fstatat(fd, pszName, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            nBytes += uint64_t(st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
            const CFileDescriptor sub(openat(fd, pszName, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.IsOpen()) nBytes += BytesOfFilesIn(sub.Get());
        }
    }
    closedir(pDir);
    return nBytes;
}

uint64_t CardBytesUsed(const CardPlace& place)
{
    auto entry = OpenHostEntry(place.folder);
    if (!entry) return 0;
    const CFileDescriptor folder = OpenEntryAsFolder(*entry);
    return folder.IsOpen() ? BytesOfFilesIn(folder.Get()) : 0;
}

bool CardIsFull(const CardPlace& place)
{
    const auto nCapacity = CardCapacity(place);
    // Full means used is at least the capacity; a capacity of 1000 with 1000 bytes used is full.
    // Without a capacity no walk is made.
    return nCapacity && CardBytesUsed(place) >= *nCapacity;
}

bool CardHasRoomFor(const CardPlace& place, uint64_t cbAdded)
{
    const auto nCapacity = CardCapacity(place);
    // Zero bytes always fit, even on a full card, and skip the walk.
    if (!nCapacity || cbAdded == 0) return true;
    const uint64_t nUsed = CardBytesUsed(place);
    // Two comparisons so that capacity minus used cannot wrap: 900 used of 1000 allows up to 100
    // more; 1200 used of 1000 refuses everything.
    return nUsed <= *nCapacity && cbAdded <= *nCapacity - nUsed;
}

CCardLock::CCardLock(const CardPlace& place) : m_lock(s_cardLock)
{
    const std::filesystem::path file = place.capacityFile.parent_path() / CARD_LOCK_FILE;
    // The lock file is created when missing and is only ever flocked, never written.
    m_fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Without the file (a root whose host folder cannot be written) the
    // threads of this process still keep out of each other's way.
    if (m_fd >= 0)
        while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
}

CCardLock::CCardLock(CCardLock&& other) noexcept : m_lock(std::move(other.m_lock)), m_fd(other.m_fd)
{
    other.m_fd = -1;
}

CCardLock::~CCardLock()
{
    // Closing drops the flock; m_lock is unlocked after this body, when members are destroyed, so
    // the file lock goes before the thread lock.
    if (m_fd >= 0) close(m_fd);  // releases the lock of the root's processes
}

// A default CCardLock holds nothing, so callers can take the lock whether or not the place is on
// the card.
CCardLock LockCard(const CardPlace& place) { return place.OnCard() ? CCardLock(place) : CCardLock(); }
