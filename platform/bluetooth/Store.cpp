// The stack's state in the terminal root, shared by every process of it:
// ".terminal/bluetooth/devices" (the remote devices in range, edited by
// btctl and tests), "local" (the adapter), "pins", "keys" and "records".
// Files are rewritten whole under an advisory lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "BthInternal.h"
#include "bluetooth/Bluetooth.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
// Used as the adapter address when neither the "local" store nor the chip's persistent store
// supplies one; BthLoadLocalRadio applies them over it in that order.
constexpr BT_ADDR DEFAULT_LOCAL_ADDRESS = 0x00A0C6000001ull;
constexpr const char* DEFAULT_LOCAL_NAME = "Terminal";

// Holds an exclusive flock on the state folder's ".lock" for its lifetime, one lock for every
// store file, so read-modify-write sequences from different processes never interleave. The lock
// belongs to this object's own descriptor, so a second CStoreLock in the same process would block
// against the first; code already holding one uses the Unlocked reader and writer.
class CStoreLock
{
public:
    CStoreLock()
    {
        const fs::path folder = BthStateFolder();
        m_fd = open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) flock(m_fd, LOCK_EX);
    }
    ~CStoreLock()
    {
        if (m_fd >= 0) close(m_fd);  // releases the lock
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

private:
    int m_fd = -1;
};

// Caller holds the lock. A trailing carriage return is stripped so CRLF files parse the same, and
// blank and '#' lines are dropped. A missing file yields an empty vector, which every store reads
// as having no entries.
std::vector<std::string> ReadLinesUnlocked(const char* pszName)
{
    std::vector<std::string> lines;
    std::ifstream in(BthStateFolder() / pszName);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

// The whole file goes to "<name>.new" and is renamed over the original, so a reader sees the old
// or the new contents in full. The inner scope closes and flushes the stream before the rename;
// false when the temporary cannot be created, a write fails or the rename fails.
bool WriteLinesUnlocked(const char* pszName, const std::vector<std::string>& lines)
{
    const fs::path path = BthStateFolder() / pszName;
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) return false;
        for (const auto& line : lines) out << line << '\n';
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

std::vector<std::string> ReadLines(const char* pszName)
{
    CStoreLock lock;
    return ReadLinesUnlocked(pszName);
}

// Rewrites a store under the lock; the edit answers false to leave it as it was.
bool UpdateLines(const char* pszName, const std::function<bool(std::vector<std::string>&)>& edit)
{
    // Reading, editing and writing under one hold of the lock keeps two concurrent updates from
    // each rewriting the file from a stale copy and losing the other's change.
    CStoreLock lock;
    std::vector<std::string> lines = ReadLinesUnlocked(pszName);
    if (!edit(lines)) return false;
    return WriteLinesUnlocked(pszName, lines);
}

// Two lowercase digits per byte, e.g. {0x0A, 0xFF} gives "0aff"; sz fits two digits and snprintf's
// NUL.
std::string Hex(std::span<const BYTE> bytes)
{
    std::string text;
    char sz[3];
    for (BYTE b : bytes) {
        snprintf(sz, sizeof sz, "%02x", b);
        text += sz;
    }
    return text;
}

// Inverse of Hex in either case: "0aFF" gives {0x0A, 0xFF}. An odd length or any non-hex character
// rejects the whole text; empty text gives an empty vector, not nullopt.
std::optional<std::vector<BYTE>> FromHex(std::string_view text)
{
    if (text.size() % 2) return std::nullopt;
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int nHigh = nibble(text[i]), nLow = nibble(text[i + 1]);
        if (nHigh < 0 || nLow < 0) return std::nullopt;
        bytes.push_back(BYTE(nHigh << 4 | nLow));
    }
    return bytes;
}

// Lines "<address> <value>" of the PIN and key stores.
std::optional<std::string> FindKeyed(const char* pszName, BT_ADDR address)
{
    const std::string key = BthAddressText(address);
    for (const auto& line : ReadLines(pszName)) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// Removes every line keyed by the address, then appends "<address> <value>" when a value is given,
// so each address keeps at most one line and a changed entry moves to the end. pbFound reports
// whether a line was removed; the result is only whether the rewrite succeeded, since the edit
// always answers true.
bool SetKeyed(const char* pszName, BT_ADDR address, const std::optional<std::string>& value, bool* pbFound = nullptr)
{
    const std::string key = BthAddressText(address);
    return UpdateLines(pszName, [&](std::vector<std::string>& lines) {
        bool bFound = false;
        std::erase_if(lines, [&](const std::string& line) {
            const bool bHit = line.compare(0, key.size() + 1, key + " ") == 0;
            bFound |= bHit;
            return bHit;
        });
        if (pbFound) *pbFound = bFound;
        if (value) lines.push_back(key + " " + *value);
        return true;
    });
}

// The address the chip keeps in its persistent store, "/windows/PSConfig.psr":
// the record 8 characters after "&0001", four groups of four hex digits,
// whose pairs at 15, 17, 12, 2, 5 and 7 are the address from its top byte down.
std::optional<BT_ADDR> ChipStoreAddress()
{
    // Only the first 1023 bytes are read, so a marker further in is missed. Answers nullopt when
    // the path does not resolve, the marker is absent, fewer than 19 characters follow the 8
    // skipped, or the gathered characters are not 12 hex digits.
    auto path = ResolveTerminalPath(L"/windows/PSConfig.psr");
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::string text(1023, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    const size_t nMarker = text.find("&0001");
    constexpr size_t RECORD_SKIP = 8, RECORD_LENGTH = 19;
    if (nMarker == std::string::npos || nMarker + RECORD_SKIP + RECORD_LENGTH > text.size()) return std::nullopt;
    const std::string record = text.substr(nMarker + RECORD_SKIP, RECORD_LENGTH);
    std::string digits;
    // The highest start, 17, plus two ends exactly at RECORD_LENGTH, so every piece lies inside
    // the record.
    for (size_t nPosition : {15, 17, 12, 2, 5, 7}) digits += record.substr(nPosition, 2);
    return BthParseAddress(digits);
}

std::string DeviceLine(const BthDevice& device)
{
    // Produces "<address> <cod> <pin> <services> <name>", using "-" for an empty PIN or service
    // list, cod as six hex digits and services as comma-joined "uuid:channel", e.g. "0012a3b4c5d6
    // 240404 - 1101:3 Car Kit". The name goes last because only it may hold spaces.
    char szCod[16];
    snprintf(szCod, sizeof szCod, "%06x", unsigned(device.cod));
    std::string services;
    for (const auto& service : device.services) {
        if (!services.empty()) services += ',';
        services += BthUuidText(service.uuid) + ":" + std::to_string(service.channel);
    }
    return BthAddressText(device.address) + " " + szCod + " " + (device.pin.empty() ? "-" : device.pin) + " " +
           (services.empty() ? "-" : services) + " " + Utf8FromWide(device.name);
}

std::optional<BthDevice> ParseDeviceLine(const std::string& line)
{
    // All four leading fields must be present. Parsing DeviceLine's example gives address
    // 0x0012A3B4C5D6, cod 0x240404, no PIN, service 0x1101 on channel 3 and name "Car Kit". The
    // PIN is cut to 16 characters, and any malformed service entry or channel outside
    // 0..RFCOMM_MAX_CHANNEL rejects the whole line.
    std::istringstream in(line);
    std::string address, cod, pin, services;
    if (!(in >> address >> cod >> pin >> services)) return std::nullopt;
    BthDevice device;
    auto parsed = BthParseAddress(address);
    if (!parsed) return std::nullopt;
    device.address = *parsed;
    char* pEnd = nullptr;
    device.cod = DWORD(strtoul(cod.c_str(), &pEnd, 16));
    if (pin != "-") device.pin = pin.substr(0, 16);
    if (services != "-") {
        std::istringstream list(services);
        for (std::string item; std::getline(list, item, ',');) {
            const size_t nColon = item.rfind(':');
            if (nColon == std::string::npos) return std::nullopt;
            auto uuid = BthParseUuid(item.substr(0, nColon));
            const int nChannel = atoi(item.c_str() + nColon + 1);
            if (!uuid || nChannel < 0 || nChannel > RFCOMM_MAX_CHANNEL) return std::nullopt;
            device.services.push_back({*uuid, BYTE(nChannel)});
        }
    }
    std::string name;
    std::getline(in, name);
    // Only the single separating space is dropped, so a name's own leading spaces survive a save
    // and load.
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    device.name = WideFromUtf8(name);
    return device;
}
}

fs::path BthStateFolder()
{
    // Creates the folder on every call, ignoring errors, so the lock and stores can be opened with
    // no separate setup step.
    const fs::path folder = HostStateFolder() / "bluetooth";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

std::string BthAddressText(BT_ADDR address)
{
    // Masks to 48 bits and prints 12 lowercase digits without separators, e.g. 0x12A3B4C5D6 gives
    // "0012a3b4c5d6"; every store keys its lines by this form.
    char sz[16];
    snprintf(sz, sizeof sz, "%012llx", static_cast<unsigned long long>(address & 0xFFFFFFFFFFFFull));
    return sz;
}

std::optional<BT_ADDR> BthParseAddress(std::string_view text)
{
    // Colons are skipped anywhere, so "00:12:a3:b4:c5:d6" and "0012A3B4C5D6" both give
    // 0x0012A3B4C5D6. Exactly 12 digits are needed; the loop stops at a thirteenth.
    BT_ADDR address = 0;
    int nDigits = 0;
    for (char c : text) {
        if (c == ':') continue;
        int n;
        if (c >= '0' && c <= '9') n = c - '0';
        else if (c >= 'a' && c <= 'f') n = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') n = c - 'A' + 10;
        else return std::nullopt;
        address = address << 4 | BT_ADDR(n);
        if (++nDigits > 12) return std::nullopt;
    }
    if (nDigits != 12) return std::nullopt;
    return address;
}

std::optional<GUID> BthParseUuid(std::string_view text)
{
    // Four or eight digits are a short UUID expanded by SdpBaseUuid, e.g. "1101" gives
    // SdpBaseUuid(0x1101). Otherwise the 36-character dashed form fills Data1 to Data3 most
    // significant byte first and Data4 in order; a misplaced dash leaves too few digits for the
    // size check.
    if (text.size() == 4 || text.size() == 8) {
        auto bytes = FromHex(text);
        if (!bytes) return std::nullopt;
        DWORD n = 0;
        for (BYTE b : *bytes) n = n << 8 | b;
        return SdpBaseUuid(n);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
    std::string digits;
    for (char c : text)
        if (c != '-') digits += c;
    auto bytes = FromHex(digits);
    if (!bytes || bytes->size() != 16) return std::nullopt;
    const auto& b = *bytes;
    GUID uuid{};
    uuid.Data1 = DWORD(b[0]) << 24 | DWORD(b[1]) << 16 | DWORD(b[2]) << 8 | b[3];
    uuid.Data2 = WORD(b[4] << 8 | b[5]);
    uuid.Data3 = WORD(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) uuid.Data4[i] = b[8 + i];
    return uuid;
}

std::string BthUuidText(const GUID& uuid)
{
    // A UUID equal to the base UUID built from its own Data1 prints as 4 digits when Data1 fits 16
    // bits, else 8, so "1101" survives a round trip through BthParseUuid.
    char sz[40];
    if (SdpSameUuid(uuid, SdpBaseUuid(uuid.Data1))) {
        snprintf(sz, sizeof sz, uuid.Data1 <= 0xFFFF ? "%04x" : "%08x", unsigned(uuid.Data1));
        return sz;
    }
    snprintf(sz, sizeof sz, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(uuid.Data1), uuid.Data2,
             uuid.Data3, uuid.Data4[0], uuid.Data4[1], uuid.Data4[2], uuid.Data4[3], uuid.Data4[4], uuid.Data4[5],
             uuid.Data4[6], uuid.Data4[7]);
    return sz;
}

std::vector<BthDevice> BthLoadDevices()
{
    // Lines ParseDeviceLine rejects are skipped silently, so one bad line hides only that device.
    std::vector<BthDevice> devices;
    for (const auto& line : ReadLines("devices")) {
        if (auto device = ParseDeviceLine(line)) devices.push_back(std::move(*device));
    }
    return devices;
}

bool BthSaveDevices(const std::vector<BthDevice>& devices)
{
    return UpdateLines("devices", [&](std::vector<std::string>& lines) {
        lines.clear();
        for (const auto& device : devices) lines.push_back(DeviceLine(device));
        return true;
    });
}

bool BthAddDevice(const BthDevice& device)
{
    // Address 0 and PINs over 16 characters are refused without touching the file. The edit also
    // discards every line that fails to parse, and re-adding a known address replaces it and moves
    // it to the end.
    if (device.address == 0 || device.pin.size() > 16) return false;
    return UpdateLines("devices", [&](std::vector<std::string>& lines) {
        std::erase_if(lines, [&](const std::string& line) {
            auto other = ParseDeviceLine(line);
            return !other || other->address == device.address;
        });
        lines.push_back(DeviceLine(device));
        return true;
    });
}

bool BthRemoveDevice(BT_ADDR address)
{
    bool bFound = false;
    // The edit answers bFound, so the file is rewritten only when a line went; the result reports
    // presence, not whether the rewrite succeeded.
    UpdateLines("devices", [&](std::vector<std::string>& lines) {
        std::erase_if(lines, [&](const std::string& line) {
            auto other = ParseDeviceLine(line);
            const bool bHit = other && other->address == address;
            bFound |= bHit;
            return bHit;
        });
        return bFound;
    });
    return bFound;
}

std::optional<BthDevice> BthFindDevice(BT_ADDR address)
{
    for (auto& device : BthLoadDevices())
        if (device.address == address) return device;
    return std::nullopt;
}

BthLocalRadio BthLoadLocalRadio()
{
    // Defaults first, then "local" lines in order, a later duplicate key winning, then the chip
    // store's address over any saved one. scan and auth go through atoi and are cut to a byte;
    // "up" is true for anything but "0".
    BthLocalRadio radio{DEFAULT_LOCAL_ADDRESS, WideFromUtf8(DEFAULT_LOCAL_NAME), 0, 0, true};
    const std::optional<BT_ADDR> chipAddress = ChipStoreAddress();
    for (const auto& line : ReadLines("local")) {
        const size_t nEquals = line.find('=');
        if (nEquals == std::string::npos) continue;
        const std::string key = line.substr(0, nEquals), value = line.substr(nEquals + 1);
        if (key == "address") {
            if (auto address = BthParseAddress(value)) radio.address = *address;
        } else if (key == "name") {
            radio.name = WideFromUtf8(value);
        } else if (key == "scan") {
            radio.scanMask = BYTE(atoi(value.c_str()));
        } else if (key == "auth") {
            radio.authEnable = BYTE(atoi(value.c_str()));
        } else if (key == "up") {
            radio.bStackUp = value != "0";
        }
    }
    if (chipAddress) radio.address = *chipAddress;
    return radio;
}

bool BthRadioPowered()
{
    // The terminal keeps its values in this file and rewrites it whole on
    // every change, so reading it is cheap and needs no terminal running
    // (none running yet: the radio has never been powered).
    constexpr long POWER_FLAG_BLUETOOTH = 0x01;
    // strtol with base 0 takes decimal, "0x" hex or octal, so "power.flags=0x3" gives 3 and bit
    // 0x01 answers true; only the first such line counts, and no file or key answers false.
    std::ifstream in(HostStateFolder() / "terminal.state");
    for (std::string line; std::getline(in, line);) {
        constexpr std::string_view KEY = "power.flags=";
        if (line.compare(0, KEY.size(), KEY) != 0) continue;
        return (std::strtol(line.c_str() + KEY.size(), nullptr, 0) & POWER_FLAG_BLUETOOTH) != 0;
    }
    return false;
}

bool BthSaveLocalRadio(const BthLocalRadio& radio)
{
    // A saved address is still overridden on load whenever the chip store's address is readable.
    return UpdateLines("local", [&](std::vector<std::string>& lines) {
        lines = {"address=" + BthAddressText(radio.address), "name=" + Utf8FromWide(radio.name),
                 "scan=" + std::to_string(radio.scanMask), "auth=" + std::to_string(radio.authEnable),
                 std::string("up=") + (radio.bStackUp ? "1" : "0")};
        return true;
    });
}

std::optional<std::string> BthStoredPin(BT_ADDR address)
{
    // PINs are kept as hex of their raw bytes so any byte fits the space-separated line: "1234" is
    // stored as "31323334" and decoded back here.
    auto hex = FindKeyed("pins", address);
    if (!hex) return std::nullopt;
    auto bytes = FromHex(*hex);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool BthStorePin(BT_ADDR address, std::span<const BYTE> pin)
{
    return SetKeyed("pins", address, Hex(pin));
}

bool BthForgetPin(BT_ADDR address) { return SetKeyed("pins", address, std::nullopt); }

std::optional<std::vector<BYTE>> BthStoredLinkKey(BT_ADDR address)
{
    auto hex = FindKeyed("keys", address);
    if (!hex) return std::nullopt;
    return FromHex(*hex);
}

bool BthStoreLinkKey(BT_ADDR address, std::span<const BYTE> key) { return SetKeyed("keys", address, Hex(key)); }

bool BthForgetLinkKey(BT_ADDR address)
{
    bool bFound = false;
    // Unlike BthForgetPin, answers whether a key existed rather than whether the rewrite
    // succeeded.
    SetKeyed("keys", address, std::nullopt, &bFound);
    return bFound;
}

std::vector<std::pair<ULONG, std::vector<BYTE>>> BthLocalRecords()
{
    std::vector<std::pair<ULONG, std::vector<BYTE>>> records;
    // Lines are "<handle hex> <record hex>"; lines without a space or with invalid record hex are
    // skipped.
    for (const auto& line : ReadLines("records")) {
        const size_t nSpace = line.find(' ');
        if (nSpace == std::string::npos) continue;
        auto bytes = FromHex(std::string_view(line).substr(nSpace + 1));
        if (bytes) records.emplace_back(ULONG(strtoul(line.c_str(), nullptr, 16)), std::move(*bytes));
    }
    return records;
}

ULONG BthPublishRecord(std::span<const BYTE> record)
{
    ULONG nHandle = 0;
    // "record-handle" is read and advanced under the "records" lock, so concurrent publishes get
    // distinct handles; the records file is written only when the counter was saved.
    UpdateLines("records", [&](std::vector<std::string>& lines) {
        // Handles of the local server records start at 0x10000, as the
        // stack's own do, and are not reused within a root's life.
        ULONG nLast = 0x0FFFF;
        // The last line wins; with no file the first handle is 0x10000, and a file holding
        // "00010004" gives 0x10005.
        for (const auto& line : ReadLinesUnlocked("record-handle")) nLast = ULONG(strtoul(line.c_str(), nullptr, 16));
        nHandle = nLast + 1;
        char sz[16];
        snprintf(sz, sizeof sz, "%08lx", static_cast<unsigned long>(nHandle));
        lines.push_back(std::string(sz) + " " + Hex(record));
        return WriteLinesUnlocked("record-handle", {sz});
    });
    return nHandle;
}

bool BthRemoveRecord(ULONG nHandle)
{
    bool bFound = false;
    // Compares each line's leading hex handle; the file is rewritten only when a line matched.
    UpdateLines("records", [&](std::vector<std::string>& lines) {
        std::erase_if(lines, [&](const std::string& line) {
            const bool bHit = ULONG(strtoul(line.c_str(), nullptr, 16)) == nHandle;
            bFound |= bHit;
            return bHit;
        });
        return bFound;
    });
    return bFound;
}
