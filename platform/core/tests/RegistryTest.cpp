/*
 * These tests exercise the registry calls against the store file that each terminal root keeps in
 * its host folder. They check typed values read back with names compared without case, enumeration
 * and deletion, empty values, a store shared by processes, and writes killed halfway. They also
 * cover damaged or foreign stores, which are kept aside under a registry.damaged- name and
 * reported on stderr, wrong sizes or types, and a store that cannot be read. SetString, GetString
 * and Query wrap the open, set or query, and close sequence, and HostFilesStartingWith inspects
 * the host folder directly.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Registry.h"
#include "core/TerminalRoot.h"
#include "core/testing/ChildProcess.h"
#include "core/testing/HostFile.h"
#include "core/testing/KillWhileRepeating.h"
#include "core/testing/TerminalFixture.h"

namespace {
using RegistryTest = TerminalTest;

// Creates or opens the key under HKLM and writes a REG_SZ with its terminator, so "DMS" takes 4
// WCHARs. Returns the first code that is not ERROR_SUCCESS.
LONG SetString(const wchar_t* pszKey, const wchar_t* pszName, const std::wstring& value)
{
    HKEY hKey = nullptr;
    LONG n = RegCreateKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (n != ERROR_SUCCESS) return n;
    n = RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      DWORD((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
    return n;
}

// Returns "<no key>" or "<no value>" so a test can tell a missing key from a missing or non-text
// value.
std::wstring GetString(const wchar_t* pszKey, const wchar_t* pszName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return L"<no key>";
    static thread_local WCHAR szValue[4096];
    // The static thread_local buffer is cleared first, so a successful read of zero bytes gives an
    // empty string rather than an earlier value.
    szValue[0] = 0;
    DWORD cb = sizeof szValue, dwType = 0;
    const LONG n = RegQueryValueEx(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(szValue), &cb);
    RegCloseKey(hKey);
    return n == ERROR_SUCCESS && dwType == REG_SZ ? std::wstring(szValue) : L"<no value>";
}
}

TEST_F(RegistryTest, ValuesOfEachTypeRoundTripWithoutCase)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Tavrin\\SystemApp", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &hKey, &dwDisposition),
              ERROR_SUCCESS);
    // In a fresh root the key cannot exist yet, so the disposition reports a new key.
    EXPECT_EQ(dwDisposition, DWORD(REG_CREATED_NEW_KEY));
    const DWORD dwNumber = 8;
    const BYTE binary[] = {0, 1, 0xFE, 0xFF};
    const wchar_t multi[] = L"one\0two\0";
    ASSERT_EQ(RegSetValueEx(hKey, L"Order", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwNumber), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(hKey, L"Blob", 0, REG_BINARY, binary, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(hKey, L"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
              ERROR_SUCCESS);
    // A REG_DWORD of 3 bytes is refused.
    EXPECT_EQ(RegSetValueEx(hKey, L"Bad", 0, REG_DWORD, binary, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(hKey);
    // The path and value name are given in lower case, and the reads below use other spellings of
    // the same names.
    ASSERT_EQ(SetString(L"software\\tavrin\\systemapp", L"Name", L"Gr\u00FC\u00DFe"), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\TAVRIN\\SystemApp", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    DWORD dwType = 0, dwRead = 0, cb = 4;
    EXPECT_EQ(RegQueryValueEx(hKey, L"ORDER", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwRead), &cb), ERROR_SUCCESS);
    EXPECT_EQ(dwType, DWORD(REG_DWORD));
    EXPECT_EQ(dwRead, 8u);
    BYTE blob[2] = {};
    cb = sizeof blob;
    // A 2-byte buffer for a 4-byte value gives ERROR_MORE_DATA, and cb is set to the size needed.
    EXPECT_EQ(RegQueryValueEx(hKey, L"Blob", nullptr, &dwType, blob, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 4u);  // the size it needs
    wchar_t list[16] = {};
    cb = sizeof list;
    EXPECT_EQ(RegQueryValueEx(hKey, L"List", nullptr, &dwType, reinterpret_cast<BYTE*>(list), &cb), ERROR_SUCCESS);
    // The multi-string comes back byte for byte, with both terminators.
    EXPECT_EQ(cb, sizeof multi);
    EXPECT_EQ(std::memcmp(list, multi, sizeof multi), 0);
    RegCloseKey(hKey);
    EXPECT_EQ(GetString(L"\\SOFTWARE\\Tavrin\\SystemApp", L"name"), L"Gr\u00FC\u00DFe");
}

TEST_F(RegistryTest, EnumerateAndDelete)
{
    SetString(L"\\Services\\DevWatch", L"Prefix", L"DMS");
    SetString(L"\\Services\\DevWatch", L"Dll", L"DevWatch.Dll");
    SetString(L"\\Services\\Other\\Deep", L"X", L"1");
    HKEY hServices = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\Services", 0, KEY_READ, &hServices), ERROR_SUCCESS);
    WCHAR szName[32];
    DWORD cch = 32;
    ASSERT_EQ(RegEnumKeyEx(hServices, 0, szName, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(szName, L"DevWatch");
    cch = 32;
    ASSERT_EQ(RegEnumKeyEx(hServices, 1, szName, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(szName, L"Other");
    cch = 32;
    // Index 2 is past the two subkeys, so the call returns ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(RegEnumKeyEx(hServices, 2, szName, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // Deleting Other also removes its subkey Deep, whose key no longer opens.
    EXPECT_EQ(RegDeleteKey(hServices, L"Other"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(L"\\Services\\Other\\Deep", L"X"), L"<no key>");
    RegCloseKey(hServices);

    HKEY hKey = nullptr;
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\Services\\DevWatch", 0, KEY_ALL_ACCESS, &hKey);
    EXPECT_EQ(RegDeleteValue(hKey, L"Dll"), ERROR_SUCCESS);
    // Deleting the same value a second time gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteValue(hKey, L"Dll"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(hKey);
    EXPECT_EQ(GetString(L"\\Services\\DevWatch", L"Dll"), L"<no value>");
    EXPECT_EQ(GetString(L"\\Services\\DevWatch", L"Prefix"), L"DMS");
    // hKey is already closed, so closing it again gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);
}

// A value of no bytes is stored as an empty field; read back from the store
// it is still no bytes, and the caller's buffer is left as it was.
TEST_F(RegistryTest, EmptyValuesReadBackFromTheStore)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\Software\\Tavrin\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const struct { const wchar_t* pszName; DWORD dwType; } cases[] = {
        {L"Text", REG_SZ}, {L"List", REG_MULTI_SZ}, {L"Blob", REG_BINARY}};
    // Null data with size 0 is accepted for each of the three types.
    for (const auto& c : cases) ASSERT_EQ(RegSetValueEx(hKey, c.pszName, 0, c.dwType, nullptr, 0), ERROR_SUCCESS);

    for (const auto& c : cases) {
        BYTE buffer[8];
        // A visible fill, so the check below can show the buffer was left untouched.
        std::memset(buffer, 0xA5, sizeof buffer);
        DWORD cb = sizeof buffer, dwType = 0;
        EXPECT_EQ(RegQueryValueEx(hKey, c.pszName, nullptr, &dwType, buffer, &cb), ERROR_SUCCESS) << c.pszName;
        EXPECT_EQ(cb, 0u) << c.pszName;
        EXPECT_EQ(dwType, c.dwType) << c.pszName;
        EXPECT_EQ(buffer[0], 0xA5) << c.pszName;
    }
    // The three values also enumerate with 0 bytes each.
    for (DWORD i = 0; i < 3; ++i) {
        WCHAR szName[16];
        DWORD cch = 16, cb = 8;
        BYTE buffer[8];
        EXPECT_EQ(RegEnumValue(hKey, i, szName, &cch, nullptr, nullptr, buffer, &cb), ERROR_SUCCESS) << i;
        EXPECT_EQ(cb, 0u) << i;
    }
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, SharedBetweenProcessesAndNeverTornByACrash)
{
    ASSERT_EQ(SetString(L"\\Ident", L"Name", L"Terminal-01"), ERROR_SUCCESS);
    // Another process sees the value, then writes as fast as it can until
    // killed, some time after its first write.
    KillWhileRepeating(
        [](int i) {
            // The child exits 1 if its first pass does not see the parent's name.
            if (i == 0 && GetString(L"\\Ident", L"Name") != L"Terminal-01") _exit(1);
            // Each pass writes 2000 copies of one letter that changes every pass, so a torn write
            // would change the length.
            SetString(L"\\Busy", L"Counter", std::wstring(2000, wchar_t(L'a' + i % 26)));
        },
        200 * 1000);
    // Whatever instant the writer died at, the store reads whole.
    EXPECT_EQ(GetString(L"\\Ident", L"Name"), L"Terminal-01");
    EXPECT_EQ(GetString(L"\\Busy", L"Counter").size(), 2000u);
}

namespace {
// The host files of the root's host folder whose names start with a prefix.
std::vector<std::filesystem::path> HostFilesStartingWith(const std::string& prefix)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(HostStateFolder()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    return files;
}

// Holds the result, type and byte count of one query, so a failure can be checked without a
// buffer.
struct Queried {
    LONG nResult;
    DWORD dwType;
    DWORD cb;
};

Queried Query(const wchar_t* pszKey, const wchar_t* pszName)
{
    HKEY hKey = nullptr;
    // dwType starts at 0xA5A5A5A5 and cb at 0, so if the open fails both show they were never set.
    Queried q{RegOpenKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey), 0xA5A5A5A5, 0};
    if (q.nResult != ERROR_SUCCESS) return q;
    BYTE buffer[64];
    // cb starts at the buffer size, 64, and a failed query is expected to leave it there.
    q.cb = sizeof buffer;
    q.nResult = RegQueryValueEx(hKey, pszName, nullptr, &q.dwType, buffer, &q.cb);
    RegCloseKey(hKey);
    return q;
}
}

TEST_F(RegistryTest, ADamagedStoreIsKeptAsideAndNeverRewrittenWithLess)
{
    // "HKLM\Ident" with a good number and a good default value, then damage
    // of every kind: a line of noise, a 1-byte number, types that do not
    // exist, and a last line cut in the middle of a text value.
    const std::string store = "terminal-registry 1\n"
                              "key 484b4c4d5c4964656e74\n"
                              "value 4f72646572 4 08000000\n"
                              "value  1 61620000\n"
                              "#&!garbage\n"
                              "value 53686f7274 4 08\n"
                              "value 4f6464 4294967295 00\n"
                              "value 48756765 99999999999 00\n"
                              "value 4e616d65 1 5465726d696e";
    // The store is written straight to the host file, and the next registry call reads it.
    std::ofstream(HostStateFolder() / "registry", std::ios::binary) << store;
    // stderr is captured because the damage report is written there.
    testing::internal::CaptureStderr();
    const Queried good = Query(L"\\Ident", L"Order");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(good.nResult, ERROR_SUCCESS);
    EXPECT_EQ(good.dwType, DWORD(REG_DWORD));
    EXPECT_EQ(good.cb, 4u);
    // The line with an empty name field is the default value, and it reads as "ab".
    EXPECT_EQ(GetString(L"\\Ident", L""), L"ab");
    for (const wchar_t* pszName : {L"Short", L"Odd", L"Huge", L"Name"}) {
        const Queried bad = Query(L"\\Ident", pszName);
        // These four lines were dropped as unreadable, so each name is not found and cb stays at
        // 64.
        EXPECT_EQ(bad.nResult, ERROR_FILE_NOT_FOUND) << pszName;
        EXPECT_EQ(bad.cb, 64u) << pszName;
    }
    // The store as it was is kept aside, and told about.
    const auto aside = HostFilesStartingWith("registry.damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadHostFile(aside[0]), store);
    // The count is 5: the noise line plus the four bad value lines. The header, the key and the
    // two good values are read.
    EXPECT_NE(log.find("5 lines that cannot be read"), std::string::npos) << log;
    EXPECT_NE(log.find(aside[0].filename().string()), std::string::npos) << log;
    // Writing goes on from what was read; the copy aside stays as it is.
    ASSERT_EQ(SetString(L"\\Ident", L"Name", L"Terminal-02"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(L"\\Ident", L"Name"), L"Terminal-02");
    EXPECT_EQ(Query(L"\\Ident", L"Order").nResult, ERROR_SUCCESS);
    EXPECT_EQ(HostFilesStartingWith("registry.damaged-").size(), 1u);
    EXPECT_EQ(ReadHostFile(aside[0]), store);
}

TEST_F(RegistryTest, AStoreOfAnotherKindIsKeptAsideWhole)
{
    const struct {
        const char* pszWhat;
        std::string text;
    } cases[] = {
        {"no header", "key 484b4c4d5c4964656e74\nvalue 4f72646572 4 08000000\n"},
        {"another version", "terminal-registry 9\nkey 484b4c4d5c4964656e74\n"},
        {"cut header", "terminal-regis"},
    };
    for (const auto& c : cases) {
        // Every file starting with "registry" is removed, so each case starts with no store and no
        // aside copy.
        for (const auto& file : HostFilesStartingWith("registry")) std::filesystem::remove(file);
        std::ofstream(HostStateFolder() / "registry", std::ios::binary) << c.text;
        testing::internal::CaptureStderr();
        // A store without a known header reads as empty, so Order is not found.
        EXPECT_EQ(Query(L"\\Ident", L"Order").nResult, ERROR_FILE_NOT_FOUND) << c.pszWhat;
        testing::internal::GetCapturedStderr();
        // The first write sets the foreign file aside whole before writing a store of its own.
        ASSERT_EQ(SetString(L"\\Ident", L"Name", L"T"), ERROR_SUCCESS) << c.pszWhat;
        const auto aside = HostFilesStartingWith("registry.damaged-");
        ASSERT_EQ(aside.size(), 1u) << c.pszWhat;
        EXPECT_EQ(ReadHostFile(aside[0]), c.text) << c.pszWhat;
    }
}

TEST_F(RegistryTest, ValuesOfAWrongSizeOrTypeAreRefused)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\Ident", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        DWORD dwType;
        DWORD cb;
        LONG nExpected;
    } cases[] = {
        {REG_DWORD, 1, ERROR_INVALID_PARAMETER},  {REG_DWORD, 8, ERROR_INVALID_PARAMETER},
        {REG_QWORD, 4, ERROR_INVALID_PARAMETER},  {12, 4, ERROR_INVALID_PARAMETER},
        {0xFFFFFFFF, 4, ERROR_INVALID_PARAMETER}, {REG_QWORD, 8, ERROR_SUCCESS},
        {REG_DWORD_BIG_ENDIAN, 4, ERROR_SUCCESS}, {REG_BINARY, 3, ERROR_SUCCESS},
    };
    // REG_DWORD needs exactly 4 bytes and REG_QWORD exactly 8, and types 12 and 0xFFFFFFFF are
    // refused. REG_DWORD_BIG_ENDIAN with 4 bytes and REG_BINARY with 3 are accepted.
    for (const auto& c : cases)
        EXPECT_EQ(RegSetValueEx(hKey, L"V", 0, c.dwType, bytes, c.cb), c.nExpected) << c.dwType << " " << c.cb;
    RegCloseKey(hKey);
    // Refused writes must not make the store count as damaged.
    EXPECT_TRUE(HostFilesStartingWith("registry.damaged-").empty());
}

TEST_F(RegistryTest, SavesKilledHalfWayLeaveNoTemporaryBehind)
{
    for (int nRun = 0; nRun < 30; ++nRun) {
        // The second argument grows by 200 each run, and the value's length cycles from 2000 to
        // 2006.
        KillWhileRepeating([](int i) { SetString(L"\\Busy", L"Counter", std::wstring(size_t(2000 + i % 7), L'a')); },
                           unsigned(nRun * 200));
        // The next look at the registry clears what the kill left.
        EXPECT_GE(GetString(L"\\Busy", L"Counter").size(), 2000u) << "run " << nRun;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(HostStateFolder()))
            names.push_back(entry.path().filename().string());
        // Only "registry", "registry.lock" and names without "registry" may remain; any temporary
        // left by a cut-off save fails here.
        for (const auto& name : names)
            EXPECT_TRUE(name == "registry" || name.find("registry") == std::string::npos || name == "registry.lock")
                << name << " in run " << nRun;
    }
}

TEST_F(RegistryTest, AStoreThatCannotBeReadFailsEveryCallAndIsLeftWhole)
{
    // Five values are stored first, so a failed read treated as an empty store would show up: a
    // write would then leave only one value.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(SetString(L"\\Ident", (L"Value" + std::to_wstring(i)).c_str(), L"kept"), ERROR_SUCCESS);
    const std::filesystem::path file = HostStateFolder() / "registry";
    const std::string store = ReadHostFile(file);
    const struct {
        const char* pszWhat;
        ChildLimit limit;
        LONG nError;
    } cases[] = {
        {"mode 000", ChildLimit::NO_FILE_PRIVILEGE, ERROR_ACCESS_DENIED},
        {"no descriptor left", ChildLimit::NO_DESCRIPTORS, ERROR_TOO_MANY_OPEN_FILES},
    };
    for (const auto& c : cases) {
        // Mode 000 is set from the parent; the descriptor case relies on the child's limit
        // instead.
        if (c.limit == ChildLimit::NO_FILE_PRIVILEGE) std::filesystem::permissions(file, std::filesystem::perms::none);
        testing::internal::CaptureStderr();
        const int nChild = RunInChild(
            [&] {
                // Neither "not found" (the store read as empty) nor a write
                // that replaces five values with one.
                EXPECT_EQ(Query(L"\\Ident", L"Value0").nResult, c.nError);
                // The write must fail with the same error as the read, not save a store built from
                // nothing.
                EXPECT_EQ(SetString(L"\\Ident", L"New", L"lost?"), c.nError);
                HKEY hKey = nullptr;
                EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\Ident", 0, KEY_READ, &hKey), c.nError);
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            c.limit);
        const std::string log = testing::internal::GetCapturedStderr();
        // Permissions are restored before the checks, so later cases and tests can read the file.
        std::filesystem::permissions(file, std::filesystem::perms(0600));
        // If the limit cannot be set up, the case is recorded as a failure, and the loop still
        // runs the next case.
        if (nChild == CHILD_LIMIT_UNAVAILABLE) {
            ADD_FAILURE() << c.pszWhat << ": the limit cannot be set up here";
            continue;
        }
        EXPECT_EQ(nChild, 0) << c.pszWhat;
        EXPECT_NE(log.find("the call fails and the store is left as it is"), std::string::npos) << log;
        EXPECT_EQ(ReadHostFile(file), store) << c.pszWhat;
        // An unreadable store is not damage, so nothing is set aside.
        EXPECT_TRUE(HostFilesStartingWith("registry.damaged-").empty()) << c.pszWhat;
    }
    // Once access returns, every earlier value is still there.
    EXPECT_EQ(GetString(L"\\Ident", L"Value4"), L"kept");
}
