// The dumps go through the terminal's own files, so they land inside the
// root like everything else the system writes. A file that cannot be made is
// reported and left out; the encoding goes on without it.
#include "QuantDump.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Files.h"
#include "core/Handles.h"

namespace {

class CDumpFile
{
public:
    explicit CDumpFile(const WCHAR* pszName)
        : m_hFile(CreateFile(pszName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~CDumpFile()
    {
        if (IsOpen()) CloseHandle(m_hFile);
    }
    CDumpFile(const CDumpFile&) = delete;
    CDumpFile& operator=(const CDumpFile&) = delete;

    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    // Like the C library's writes, a short write is not reported: a dump
    // never fails the encoding.
    void Write(const void* pBytes, size_t cbBytes)
    {
        const auto* p = static_cast<const uint8_t*>(pBytes);
        while (cbBytes > 0) {
            const DWORD cbChunk = DWORD(std::min<size_t>(cbBytes, size_t(1) << 30));
            DWORD cbWritten = 0;
            if (!WriteFile(m_hFile, p, cbChunk, &cbWritten, nullptr) || cbWritten == 0) return;
            p += cbWritten;
            cbBytes -= cbWritten;
        }
    }

private:
    HANDLE m_hFile;
};

}  // namespace

void WsqDumpIndices(std::span<const int32_t> indices)
{
    CDumpFile file(L"index.data");
    if (!file.IsOpen()) {
        std::printf("Can't open index data file.\n");
        return;
    }
    file.Write(indices.data(), indices.size_bytes());
}

void WsqDumpBinWidths(const WsqQuantTable& quant)
{
    CDumpFile file(L"binwidth.data");
    if (!file.IsOpen()) {
        std::printf("Can't open binwidth file.\n");
        return;
    }
    std::string text;
    for (int32_t nWidthQ14 : quant.q) {
        // The table holds 1/16384 units; the file shows the width itself, so
        // the 1/65536 fraction is taken of four times the table's figure.
        const int64_t nWidthQ16 = int64_t(nWidthQ14) * 4;
        char szLine[32];
        std::snprintf(szLine, sizeof szLine, "%d.%03d\n", int(nWidthQ16 / 65536), int((nWidthQ16 % 65536) * 1000 / 65536));
        text += szLine;
    }
    file.Write(text.data(), text.size());
}
