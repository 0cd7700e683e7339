/*
 * Keeps the programs registered to run at system events in a single REG_MULTI_SZ registry value of
 * "<event> <program>" strings. CeRunAppAtEvent adds a registration, or with
 * NOTIFICATION_EVENT_NONE removes all of a program's registrations. Each change loads the list,
 * edits it and saves it back while a named mutex is held, so that processes do not overwrite each
 * other. CeGetUserNotificationHandles counts the entries and hands out the numbers 1 to N as their
 * handles.
 */
#include "core/Notify.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "core/Handles.h"
#include "core/LastError.h"
#include "core/Registry.h"
#include "core/Sync.h"

namespace {
constexpr WCHAR KEY[] = L"System\\Notifications";
constexpr WCHAR VALUE[] = L"AppEvents";
// Highest event code accepted; anything below NOTIFICATION_EVENT_NONE is refused as well.
constexpr LONG LAST_EVENT = 31;

// One entry per registration: "<event> <program>".
std::vector<std::wstring> Load()
{
    std::vector<std::wstring> entries;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, KEY, 0, 0, &hKey) != ERROR_SUCCESS) return entries;
    DWORD dwType = 0, cbData = 0;
    if (RegQueryValueEx(hKey, VALUE, nullptr, &dwType, nullptr, &cbData) == ERROR_SUCCESS && dwType == REG_MULTI_SZ &&
        cbData >= sizeof(WCHAR)) {
        // One extra zero character keeps the buffer terminated even when the stored value is not.
        std::vector<WCHAR> text(cbData / sizeof(WCHAR) + 1, L'\0');
        if (RegQueryValueEx(hKey, VALUE, nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &cbData) ==
            ERROR_SUCCESS) {
            // The value is the registry's: read it only up to its end, with or without terminators.
            const size_t nChars = std::min<size_t>(cbData / sizeof(WCHAR), text.size() - 1);
            std::wstring entry;
            // Splits the text at each NUL and skips empty strings, so "5 a\0\06 b" yields two
            // entries.
            for (size_t i = 0; i < nChars; ++i) {
                if (text[i] == L'\0') {
                    if (!entry.empty()) entries.push_back(entry);
                    entry.clear();
                } else {
                    entry += text[i];
                }
            }
            if (!entry.empty()) entries.push_back(entry);
        }
    }
    RegCloseKey(hKey);
    return entries;
}

bool Save(const std::vector<std::wstring>& entries)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, KEY, 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring text;
    // Each entry carries its own NUL and a final NUL ends the list; an empty list is written as a
    // single NUL.
    for (const std::wstring& entry : entries) text += entry + L'\0';
    text += L'\0';
    const LONG nResult = RegSetValueEx(hKey, VALUE, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                       DWORD(text.size() * sizeof(WCHAR)));
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

// Registrations change by read, edit and write back: one process at a time.
class CDatabaseLock
{
public:
    // The named mutex is shared across processes. If it cannot be created, the list is changed
    // without any lock.
    CDatabaseLock() : m_hMutex(CreateMutex(nullptr, FALSE, L"TerminalNotificationDatabase"))
    {
        if (m_hMutex) WaitForSingleObject(m_hMutex, INFINITE);
    }
    ~CDatabaseLock()
    {
        if (!m_hMutex) return;
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
    }
    CDatabaseLock(const CDatabaseLock&) = delete;
    CDatabaseLock& operator=(const CDatabaseLock&) = delete;

private:
    HANDLE m_hMutex;
};

// The text after the first space: "5 app.exe" gives "app.exe", and an entry with no space gives an
// empty name.
std::wstring ProgramOf(const std::wstring& entry)
{
    const size_t nAt = entry.find(L' ');
    return nAt == std::wstring::npos ? std::wstring() : entry.substr(nAt + 1);
}

bool SameProgram(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (towlower(a[i]) != towlower(b[i])) return false;
    return true;
}
}

BOOL CeRunAppAtEvent(const WCHAR* pwszAppName, LONG lWhichEvent)
{
    if (!pwszAppName || !*pwszAppName || lWhichEvent < NOTIFICATION_EVENT_NONE || lWhichEvent > LAST_EVENT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring program(pwszAppName);
    CDatabaseLock lock;
    std::vector<std::wstring> entries = Load();
    if (lWhichEvent == NOTIFICATION_EVENT_NONE) {
        // Saves even when nothing matched, so the call succeeds only if the write does.
        std::erase_if(entries, [&](const std::wstring& entry) { return SameProgram(ProgramOf(entry), program); });
    } else {
        const std::wstring entry = std::to_wstring(lWhichEvent) + L' ' + program;
        // A registration with the same event number and the same program, in any case, already
        // exists, so the call returns TRUE without writing.
        for (const std::wstring& held : entries)
            if (held.substr(0, held.find(L' ')) == entry.substr(0, entry.find(L' ')) &&
                SameProgram(ProgramOf(held), program))
                return TRUE;
        entries.push_back(entry);
    }
    if (!Save(entries)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

BOOL CeGetUserNotificationHandles(HANDLE* rghNotifications, DWORD cHandles, DWORD* pcHandlesNeeded)
{
    if (!pcHandlesNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::wstring> entries;
    {
        CDatabaseLock lock;
        entries = Load();
    }
    *pcHandlesNeeded = DWORD(entries.size());
    // A null array only asks for the count, which is still reported.
    if (!rghNotifications) return TRUE;
    if (cHandles < entries.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The handles are the entries' 1-based positions, not handle-table entries: three
    // registrations give 1, 2 and 3.
    for (size_t i = 0; i < entries.size(); ++i) rghNotifications[i] = reinterpret_cast<HANDLE>(i + 1);
    return TRUE;
}
