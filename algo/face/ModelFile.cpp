// Reading the face engine's model files.
#include "ModelFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {
struct FileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};
using CFile = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace

std::optional<std::string> ModelFilePath(const std::string& strFolder, const char* pszFileName)
{
    // The folder comes from the caller: a folder too long for the name buffer
    // is refused rather than cut or overrun.
    if (std::strlen(strFolder.c_str()) != strFolder.size()) return std::nullopt;
    std::string strPath = strFolder + pszFileName;
    if (strPath.size() + 1 > MODEL_PATH_BYTES) return std::nullopt;
    return strPath;
}

std::optional<std::vector<BYTE>> ReadModelFile(const std::string& strPath)
{
    CFile file(std::fopen(strPath.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
    const long nSize = std::ftell(file.get());
    if (nSize <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;
    try {
        std::vector<BYTE> bytes(static_cast<size_t>(nSize), BYTE(0));
        if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

BYTE ModelCheckByte(const std::vector<BYTE>& bytes)
{
    uint32_t nSum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (i != MODEL_CHECK_BYTE_OFFSET) nSum += bytes[i];
    return BYTE(nSum & 0xFF);
}
