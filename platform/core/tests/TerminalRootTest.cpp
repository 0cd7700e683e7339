#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/IniFile.h"
#include "core/Registry.h"
#include "core/SealedSecret.h"
#include "core/TerminalRoot.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using TerminalRootTest = TerminalTest;

TEST_F(TerminalRootTest, FreshRootHasItsDefaultContents)
{
    EXPECT_TRUE(fs::exists(Host("Windows/MainMenu.ini")));
    EXPECT_TRUE(fs::exists(Host("Windows/PSConfig.psr")));
    EXPECT_TRUE(fs::is_directory(Host("Storage Card")));
    for (const char* folder : {"Check", "Photo", "Video"})
        EXPECT_TRUE(fs::is_directory(Host("Storage Card/SentravoData") / folder)) << folder;
    // The system's notification sound, a wave file.
    std::ifstream sound(Host("Windows/Notify.wav"), std::ios::binary);
    char header[12] = {};
    sound.read(header, sizeof header);
    EXPECT_EQ(std::string(header, 4) + std::string(header + 8, 4), "RIFFWAVE");
    // What the user deleted is not made again when the root is next used.
    fs::remove_all(Host("Storage Card/SentravoData/Photo"));
    fs::remove(Host("Windows/Notify.wav"));
    fs::remove(Host("Windows/PSConfig.psr"));
    UseTerminalRoot(Root());
    EXPECT_FALSE(fs::exists(Host("Storage Card/SentravoData/Photo")));
    EXPECT_FALSE(fs::exists(Host("Windows/Notify.wav")));
    EXPECT_FALSE(fs::exists(Host("Windows/PSConfig.psr")));
}

// The default contents are made beneath the root too: a folder of the root
// that is a link to the host's own files gets nothing written through it.
TEST_F(TerminalRootTest, DefaultContentsAreNeverWrittenThroughALink)
{
    const fs::path outside = MakeTemporaryRoot();
    fs::remove_all(Host("Windows"));
    fs::create_directory_symlink(outside, Host("Windows"));
    UseTerminalRoot(Root());
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(Host("Windows")));
    fs::remove(Host("Windows"));
    fs::remove_all(outside);
}

namespace {
std::wstring SystemVersion(const WCHAR* pszValue)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", 0, 0, &hKey) != ERROR_SUCCESS) return L"<no key>";
    WCHAR szText[64] = {};
    DWORD dwType = 0, cb = sizeof szText - sizeof(WCHAR);
    const LONG nResult = RegQueryValueEx(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(szText), &cb);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS && dwType == REG_SZ ? std::wstring(szText) : L"<no value>";
}
}

TEST_F(TerminalRootTest, FreshRootNamesNoPhoneModuleAndHoldsTheSystemsVersions)
{
    // No module chosen yet: the setting's own "nothing" rather than a value
    // no module list holds.
    EXPECT_EQ(CIniFile(L"/Windows/MainMenu.ini").GetString(L"BASE", L"PhoneModule"), L"NONE");
    EXPECT_EQ(SystemVersion(L"SystemBuilt"), L"Build 1.0.0");
    EXPECT_EQ(SystemVersion(L"SDKCABVersion"), L"1.0.0");

    // A root in use keeps its registry as it is.
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", 0, 0, &hKey), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(hKey, L"SDKCABVersion"), ERROR_SUCCESS);
    RegCloseKey(hKey);
    UseTerminalRoot(Root());
    EXPECT_EQ(SystemVersion(L"SDKCABVersion"), L"<no value>");
    EXPECT_EQ(SystemVersion(L"SystemBuilt"), L"Build 1.0.0");
}

TEST_F(TerminalRootTest, PathsResolveWithEitherSeparatorAndAnyCase)
{
    std::ofstream(Host("Windows/para.cal")) << "x";
    const wchar_t* names[] = {L"\\Windows\\para.cal", L"/WINDOWS/Para.CAL", L"windows\\PARA.cal",
                              L"/Storage Card/../Windows/./para.cal"};
    for (const wchar_t* name : names) {
        auto host = ResolveTerminalPath(name);
        ASSERT_TRUE(host) << name;
        EXPECT_EQ(*host, Root() / "Windows" / "para.cal");
    }
    // A file that does not exist yet keeps the case it was given.
    auto created = ResolveTerminalPath(L"/storage card/SentravoData/Check");
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, Root() / "Storage Card" / "SentravoData" / "Check");
}

TEST_F(TerminalRootTest, NoPathLeavesTheRoot)
{
    fs::create_symlink("/etc", Host("Windows/etc-link"));
    const struct { const wchar_t* name; long nError; } refused[] = {
        {L"..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
        {L"/Windows/../../x", ERROR_ACCESS_DENIED},
        {L"/Windows/etc-link/passwd", ERROR_ACCESS_DENIED},
        {L"/WINDOWS/ETC-LINK", ERROR_ACCESS_DENIED},
        {L"/.terminal/registry", ERROR_ACCESS_DENIED},
        {L"\\.TERMINAL", ERROR_ACCESS_DENIED},
        {L"C:\\Windows\\x", ERROR_INVALID_NAME},
        {L"a\nb", ERROR_INVALID_NAME},
        {L"", ERROR_INVALID_NAME},
    };
    for (const auto& c : refused) {
        auto host = ResolveTerminalPath(c.name);
        ASSERT_FALSE(host) << c.name;
        EXPECT_EQ(host.Error(), c.nError);
    }
    // A host path is just a path in the terminal's own file system.
    auto inside = ResolveTerminalPath(L"/etc/passwd");
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, Root() / "etc" / "passwd");
}

namespace {
unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

LONG SetNumber(DWORD dwValue)
{
    HKEY hKey = nullptr;
    LONG n = RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"\\Ident", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (n != ERROR_SUCCESS) return n;
    n = RegSetValueEx(hKey, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    RegCloseKey(hKey);
    return n;
}
}

TEST_F(TerminalRootTest, WhatTheSystemMakesIsNeverWritableByOthersWhateverTheUmask)
{
    const fs::path base = MakeTemporaryRoot();
    const fs::path root = base / "made" / "root";
    const mode_t oldMask = umask(0);
    UseTerminalRoot(root);
    const LONG nSet = SetNumber(1);
    CIniFile created(L"/Temp/New.ini", CIniFile::Mode::ReadWrite);
    created.SetLong(L"A", L"B", 1);
    const bool bSaved = created.Save();
    umask(oldMask);
    ASSERT_EQ(nSet, ERROR_SUCCESS);
    ASSERT_TRUE(bSaved);
    const struct { fs::path path; unsigned nMode; } expected[] = {
        {base / "made", 0700},
        {root, 0700},
        {root / ".terminal", 0700},
        {root / ".terminal" / "registry", 0600},
        {root / "Windows", 0755},
        {root / "Storage Card", 0755},
        {root / "Storage Card" / "SentravoData", 0755},
        {root / "Storage Card" / "SentravoData" / "Check", 0755},
        {root / "Temp", 0755},
        {root / "Windows" / "MainMenu.ini", 0644},
        {root / "Windows" / "Notify.wav", 0644},
        {root / "Windows" / "PSConfig.psr", 0644},
        {root / "Temp" / "New.ini", 0644},
    };
    for (const auto& e : expected) EXPECT_EQ(ModeOf(e.path), e.nMode) << e.path;

    // A store an older build left open to others is the owner's alone again
    // after the next write.
    fs::permissions(root / ".terminal" / "registry", fs::perms(0666));
    ASSERT_EQ(SetNumber(2), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(root / ".terminal" / "registry"), 0600u);
    // An existing root keeps the mode its owner gave it; its host folder does not.
    fs::permissions(root, fs::perms(0750));
    fs::permissions(root / ".terminal", fs::perms(0755));
    UseTerminalRoot(root);
    EXPECT_EQ(ModeOf(root), 0750u);
    EXPECT_EQ(ModeOf(root / ".terminal"), 0700u);
    UseTerminalRoot(Root());
    fs::remove_all(base);
}

TEST_F(TerminalRootTest, AHostFolderThatIsNotTheUsersOwnIsRefused)
{
    // What another user could put in place of ".terminal" in a root open to
    // them: a folder of theirs, open to all, holding a sealing key and a
    // registry of theirs; or a link to a folder elsewhere.
    const struct { const char* pszWhat; bool bOtherOwner; const char* pszSaid; } cases[] = {
        {"another user's folder", true, "belongs to user 65534"},
        {"a link", false, "is not a folder"},
    };
    for (const auto& c : cases) {
        if (c.bOtherOwner && geteuid() != 0) continue;  // only root can give a folder away
        const fs::path root = MakeTemporaryRoot();
        const fs::path planted = root / (c.bOtherOwner ? ".terminal" : "elsewhere");
        fs::create_directories(planted);
        fs::permissions(planted, fs::perms::all);
        const std::string key(32, 'k');
        std::ofstream(planted / "secret.key", std::ios::binary) << key;
        const std::string store = "terminal-registry 1\nkey 484b4c4d5c4964656e74\nvalue 4e756d626572 4 07000000\n";
        std::ofstream(planted / "registry", std::ios::binary) << store;
        fs::permissions(planted / "registry", fs::perms(0666));
        if (c.bOtherOwner) {
            for (const char* name : {"", "secret.key", "registry"}) ASSERT_EQ(chown((planted / name).c_str(), 65534, 65534), 0);
        } else {
            fs::create_directory_symlink(planted, root / ".terminal");
        }

        testing::internal::CaptureStderr();
        UseTerminalRoot(root);
        const auto checked = CheckedHostStateFolder();
        const fs::path host = HostStateFolder();
        const LONG nSet = SetNumber(8);
        const bool bSealed = SealSecret(std::span<const uint8_t>()).has_value();
        CIniFile ini(L"/Windows/MainMenu.ini", CIniFile::Mode::ReadWrite);
        ini.SetLong(L"BASE", L"TestMode", 1);
        const bool bIniSaved = ini.Save();
        const std::string log = testing::internal::GetCapturedStderr();
        UseTerminalRoot(Root());

        EXPECT_EQ(checked ? ERROR_SUCCESS : checked.Error(), ERROR_ACCESS_DENIED) << c.pszWhat;
        EXPECT_NE(host, root / ".terminal") << c.pszWhat;
        std::error_code ec;
        EXPECT_FALSE(fs::exists(host / "registry", ec)) << c.pszWhat;
        EXPECT_EQ(nSet, ERROR_ACCESS_DENIED) << c.pszWhat;
        EXPECT_FALSE(bSealed) << c.pszWhat;
        EXPECT_FALSE(bIniSaved) << c.pszWhat;
        EXPECT_NE(log.find(c.pszSaid), std::string::npos) << log;
        EXPECT_NE(log.find("cannot be used"), std::string::npos) << log;
        // What was planted is left as it was.
        EXPECT_EQ(ModeOf(planted), 0777u) << c.pszWhat;
        std::ifstream in(planted / "registry", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), store);
        fs::remove_all(root);
    }
}
