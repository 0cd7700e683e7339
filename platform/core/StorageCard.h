// The simulated storage card: a capacity for the folder "Storage Card" of the
// root, set by the host file ".terminal/storage-card" ("capacity=<bytes>").
// Without that file, or with one we cannot read, the card has no limit.
// Every way of growing a file or adding one on the card asks here first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

// Where a host path sits on the card: the card folder and the capacity
// file of its root, both empty when the path is not under the card.
struct CardPlace {
    std::filesystem::path folder;
    std::filesystem::path capacityFile;
    bool OnCard() const { return !folder.empty(); }
};

CardPlace CardPlaceOf(const std::filesystem::path& host);
std::optional<uint64_t> CardCapacity(const CardPlace& place);
// The sizes of the files under the card, summed by a walk of the folder:
// no running figure that could drift from what is really on the card.
uint64_t CardBytesUsed(const CardPlace& place);
// The sizes of the files under an open folder, links not followed.
uint64_t BytesOfFilesIn(int folderFd);
// Whether the card is set and already full: nothing new fits on it.
bool CardIsFull(const CardPlace& place);
// Whether cbAdded more bytes fit on the card; always off the card or
// without a capacity. Ask and grow under the card's lock.
bool CardHasRoomFor(const CardPlace& place, uint64_t cbAdded);

// The card's lock, held from "how much is in use" to the write that uses
// the answer. It is held by the processes of the root together (a lock on
// a file of the host-only folder) and by the threads of each, so two
// writers, wherever they run, cannot both take the last free bytes.
class CCardLock
{
public:
    CCardLock() = default;
    explicit CCardLock(const CardPlace& place);
    CCardLock(CCardLock&& other) noexcept;
    CCardLock& operator=(CCardLock&&) = delete;
    ~CCardLock();

private:
    std::unique_lock<std::mutex> m_lock;
    int m_fd = -1;
};

// Nothing is held for a place off the card.
CCardLock LockCard(const CardPlace& place);
