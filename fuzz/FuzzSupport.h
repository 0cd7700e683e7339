// What the fuzz targets share: a scratch terminal root, the committed model
// files, length-prefixed records for inputs that carry several messages, and
// byte edits laid over a model file too large for the fuzzer to grow itself.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/TerminalRoot.h"

namespace fuzz {

// A fresh terminal root in a temporary folder, current for this process and
// removed when it exits. Called once, from LLVMFuzzerInitialize or a static.
inline std::filesystem::path UseScratchRoot()
{
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tvr-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        const std::filesystem::path folder = pattern;
        UseTerminalRoot(folder);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(TerminalRoot(), ec);
        });
        return TerminalRoot();
    }();
    return root;
}

// The repository's committed model files (models/mrz, models/face).
inline std::filesystem::path ModelFolder() { return std::filesystem::path(TVR_SOURCE_DIR) / "models"; }

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) std::abort();  // a missing model makes every run meaningless
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Records of a 16-bit big-endian length and that many bytes; the last one
// may be cut short by the end of the input.
class CRecordReader
{
public:
    explicit CRecordReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    std::optional<std::span<const uint8_t>> Next()
    {
        if (m_bytes.size() < 2) return std::nullopt;
        const size_t cbRecord = std::min<size_t>(size_t(m_bytes[0]) << 8 | m_bytes[1], m_bytes.size() - 2);
        const std::span<const uint8_t> record = m_bytes.subspan(2, cbRecord);
        m_bytes = m_bytes.subspan(2 + cbRecord);
        return record;
    }

private:
    std::span<const uint8_t> m_bytes;
};

// A copy of base with edits laid over it: 5-byte records of a 32-bit
// big-endian offset (taken modulo the size) and the byte to put there.
inline std::vector<uint8_t> ApplyEdits(std::span<const uint8_t> base, std::span<const uint8_t> edits)
{
    std::vector<uint8_t> bytes(base.begin(), base.end());
    if (bytes.empty()) return bytes;
    for (size_t i = 0; i + 5 <= edits.size(); i += 5) {
        const uint32_t nOffset = uint32_t(edits[i]) << 24 | uint32_t(edits[i + 1]) << 16 | uint32_t(edits[i + 2]) << 8 |
                                 edits[i + 3];
        bytes[nOffset % bytes.size()] = edits[i + 4];
    }
    return bytes;
}

}  // namespace fuzz
