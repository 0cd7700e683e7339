// RetailMsg: one line per call, from any thread of any process. Each line is
// written with one write() on a descriptor opened for appending, so lines of
// concurrent writers never interleave.
#include "DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Strings.h"
#include "core/Sync.h"
#include "core/TerminalRoot.h"

// Copies the format character by character. After each lone '%' it copies the flags, width and
// length, then appends 'l' before a bare s or c, so "%s" becomes "%ls". S and C are lowered with
// no 'l' added, so "%S" becomes the host's narrow "%s". A format that already names a length, such
// as "%ls", is left as written.
std::wstring HostWideFormat(const WCHAR* pszFormat)
{
    std::wstring out;
    for (const WCHAR* p = pszFormat; *p; ++p) {
        out += *p;
        if (*p != L'%') continue;
        if (p[1] == L'%') {
            out += *++p;
            continue;
        }
        // Flags, width, precision and length, then the conversion.
        bool bHasLength = false;
        // Any of h, l, L, q, j, z or t marks an explicit length, which suppresses the added 'l'.
        while (p[1] && std::wcschr(L"-+ #0123456789.*hlLqjzt", p[1])) {
            if (std::wcschr(L"hlLqjzt", p[1])) bHasLength = true;
            out += *++p;
        }
        // A format ending in '%' or in flags keeps what was copied and stops there.
        if (!p[1]) break;
        const WCHAR conversion = *++p;
        if ((conversion == L's' || conversion == L'c') && !bHasLength) out += L'l';
        out += conversion == L'S' ? L's' : conversion == L'C' ? L'c' : conversion;
    }
    return out;
}

// Returns an empty string for a null format. Otherwise the buffer grows fourfold on each failed
// attempt (512, 2048, 8192, 32768, 131072 characters), and the attempt at 131072 is the last.
std::string FormatLogLine(const WCHAR* pszFormat, va_list args)
{
    if (pszFormat == nullptr) return {};
    const std::wstring format = HostWideFormat(pszFormat);
    std::vector<wchar_t> buffer(512);
    for (;;) {
        va_list copy;
        // Each attempt consumes its own copy, because a va_list cannot be reused after vswprintf
        // has read it.
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format.c_str(), copy);
        va_end(copy);
        // A negative result means the text did not fit in the buffer.
        if (n >= 0) break;
        if (buffer.size() >= 64 * 1024) {  // a line this long is cut, not lost
            buffer.back() = L'\0';
            break;
        }
        buffer.resize(buffer.size() * 4);
    }
    std::wstring text(buffer.data());
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    for (auto& c : text)
        if (c == L'\n' || c == L'\r') c = L' ';
    // UTF-8 so that the line can be written as bytes.
    return Utf8FromWide(text);
}

namespace {
// Serialises the lines of this process's threads. Lines from other processes stay whole only
// because each one is a single O_APPEND write.
std::mutex s_logLock;

// Opened again on every line, so a change to TERMINAL_LOG takes effect on the next call. "stderr"
// selects standard error, and an unset or empty value selects RetailMsg.log in the host state
// folder.
int OpenLog()
{
    const char* pszTarget = std::getenv("TERMINAL_LOG");
    if (pszTarget && std::string(pszTarget) == "stderr") return STDERR_FILENO;
    const std::string path =
        pszTarget && *pszTarget ? std::string(pszTarget) : (HostStateFolder() / "RetailMsg.log").string();
    // The programs' lines tell what the user did: the owner's alone.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The creation mode applies only to a new file, so the default log is narrowed to 0600 even
    // when it already exists. A path named in TERMINAL_LOG keeps its mode.
    if (fd >= 0 && !(pszTarget && *pszTarget)) fchmod(fd, 0600);
    return fd;
}
}

// Formatting happens before the lock is taken, so only the open, write and close are serialised.
extern "C" void RetailMsg(const WCHAR* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    const std::string message = FormatLogLine(pszFormat, args);
    va_end(args);

    SYSTEMTIME now{};
    GetLocalTime(&now);
    char szPrefix[64];
    // Gives, for example, "09:05:07.042 1234 " (time, process id, then the message after the
    // second space).
    std::snprintf(szPrefix, sizeof szPrefix, "%02u:%02u:%02u.%03u %d ", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds, int(GetCurrentProcessId()));
    const std::string line = szPrefix + message + "\n";

    std::lock_guard lock(s_logLock);
    const int fd = OpenLog();
    if (fd < 0) return;
    (void)!write(fd, line.data(), line.size());
    // Standard error is shared with the process and is left open.
    if (fd != STDERR_FILENO) close(fd);
}
