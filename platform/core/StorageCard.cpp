#include "core/StorageCard.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <string_view>

#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* CARD_FOLDER = "Storage Card";
constexpr const char* CARD_CAPACITY_FILE = "storage-card";
std::mutex s_cardLock;
}

CardPlace CardPlaceOf(const fs::path& host)
{
    const fs::path root = TerminalRoot();
    auto resolved = ResolveTerminalPath(L"/Storage Card");
    const fs::path card = resolved ? resolved.Release() : root / CARD_FOLDER;
    // Resolved paths are plain and inside the root: a prefix of components
    // is enough.
    auto c = card.begin();
    auto h = host.begin();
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
    if (!in || !std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    constexpr std::string_view KEY = "capacity=";
    if (line.size() <= KEY.size() || line.compare(0, KEY.size(), KEY) != 0) return std::nullopt;
    uint64_t nCapacity = 0;
    for (size_t i = KEY.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t nDigit = uint64_t(c - '0');
        if (nCapacity > (UINT64_MAX - nDigit) / 10) return std::nullopt;
        nCapacity = nCapacity * 10 + nDigit;
    }
    return nCapacity;
}

uint64_t BytesOfFilesUnder(const fs::path& folder)
{
    uint64_t nBytes = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) nBytes += uint64_t(st.st_size);
    }
    return nBytes;
}

uint64_t CardBytesUsed(const CardPlace& place) { return BytesOfFilesUnder(place.folder); }

bool CardIsFull(const CardPlace& place)
{
    const auto nCapacity = CardCapacity(place);
    return nCapacity && CardBytesUsed(place) >= *nCapacity;
}

bool CardHasRoomFor(const CardPlace& place, uint64_t cbAdded)
{
    const auto nCapacity = CardCapacity(place);
    if (!nCapacity || cbAdded == 0) return true;
    const uint64_t nUsed = CardBytesUsed(place);
    return nUsed <= *nCapacity && cbAdded <= *nCapacity - nUsed;
}

std::unique_lock<std::mutex> LockCard() { return std::unique_lock(s_cardLock); }
