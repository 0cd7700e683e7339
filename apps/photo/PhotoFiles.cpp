// Naming, listing and writing the photo files.
#include "PhotoFiles.h"

#include <cwchar>

#include "core/Files.h"
#include "core/Handles.h"

namespace {
// Names beyond this many a second are not looked for.
constexpr int MAX_COUNTER = 100000;

// Formats into a MAX_PATH buffer. swprintf returns a negative count when the text does not fit or
// fails, and the result is then empty, which callers take as no name.
std::wstring Format(const WCHAR* pszFormat, auto... args)
{
    WCHAR szName[MAX_PATH];
    const int n = std::swprintf(szName, MAX_PATH, pszFormat, args...);
    return n < 0 ? std::wstring() : std::wstring(szName, size_t(n));
}
}

bool PhotoFileExists(const std::wstring& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring NewPhotoName(const std::wstring& folder, const SYSTEMTIME& time)
{
    const int nYear = time.wYear, nMonth = time.wMonth, nDay = time.wDay;
    const int nHour = time.wHour, nMinute = time.wMinute, nSecond = time.wSecond;
    std::wstring name = Format(L"%ls/%d%02d%02d%02d%02d%02d.bmp", folder.c_str(), nYear, nMonth, nDay, nHour, nMinute,
                               nSecond);
    // An empty name here means the path was too long. It is returned as is, so the caller finds no
    // name and saves nothing.
    if (name.empty() || !PhotoFileExists(name)) return name;
    // The counter follows the seconds directly: "...34000.bmp".
    for (int nCounter = 0; nCounter < MAX_COUNTER; ++nCounter) {
        // %03d pads to at least three digits: counter 7 gives "007" and counter 1234 gives "1234",
        // so names past 999 grow longer.
        name = Format(L"%ls/%d%02d%02d%02d%02d%02d%03d.bmp", folder.c_str(), nYear, nMonth, nDay, nHour, nMinute,
                      nSecond, nCounter);
        if (name.empty() || !PhotoFileExists(name)) return name;
    }
    return {};
}

std::vector<std::wstring> ListPhotoFiles(const std::wstring& folder, const std::wstring& extension)
{
    std::vector<std::wstring> names;
    const std::wstring pattern = Format(L"%ls\\*.%ls", folder.c_str(), extension.c_str());
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(pattern.c_str(), &data);
    // No match or no folder gives an empty list, with no handle to close.
    if (hFind == INVALID_HANDLE_VALUE) return names;
    do {
        // Matching directories are skipped, and cFileName holds the name without the folder.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(data.cFileName);
    } while (FindNextFile(hFind, &data));
    FindClose(hFind);
    return names;
}

bool WritePhotoFile(const std::wstring& path, std::span<const BYTE> bytes)
{
    // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it during
    // the write.
    HANDLE hFile = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD cbWritten = 0;
    // WriteFile takes a DWORD count, so a span too large for it is refused rather than cut. A
    // short write counts as failure.
    const bool bWritten = bytes.size() <= 0xFFFFFFFFu &&
                          WriteFile(hFile, bytes.data(), DWORD(bytes.size()), &cbWritten, nullptr) &&
                          cbWritten == bytes.size();
    // The handle is closed on every path after a successful CreateFile, written or not.
    CloseHandle(hFile);
    return bWritten;
}
