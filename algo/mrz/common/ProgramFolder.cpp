/*
 * Finds the running executable's folder through the Linux /proc/self/exe link, and reads files
 * into memory in 64 KiB chunks under a byte limit.
 */
#include "common/ProgramFolder.h"

#include <cstdio>
#include <memory>
#include <system_error>

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path, size_t cbLimit)
{
    struct FileCloser {
        void operator()(FILE* pFile) const { std::fclose(pFile); }
    };
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    std::vector<BYTE> bytes;
    BYTE buffer[65536];
    for (;;) {
        const size_t cbRead = std::fread(buffer, 1, sizeof(buffer), file.get());
        if (cbRead > 0) {
            // The limit is checked before each append, so a file of exactly cbLimit bytes is
            // returned and one byte more gives nullopt.
            if (bytes.size() + cbRead > cbLimit) return std::nullopt;
            bytes.insert(bytes.end(), buffer, buffer + cbRead);
        }
        // A short read means either end of file or a read error; ferror below tells the two apart.
        if (cbRead < sizeof(buffer)) break;
    }
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}
