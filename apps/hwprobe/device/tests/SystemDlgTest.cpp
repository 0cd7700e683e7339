// The system settings test driven headless: what it reads from and writes to
// "/Windows/MainMenu.ini", its versions, and clearing the storage card.
#include "../SystemDlg.h"
#include "DeviceFixture.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "core/IniFile.h"

namespace {
// Each test starts from DeviceTest's fresh terminal with the menu-number table reset. The helpers
// read the BASE section of MainMenu.ini, or make and check files at the host path that Host gives
// for a device path.
class SystemDlgTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ResetMenuNumTable();
    }
    void OpenSystem() { OpenDevice<CSystemDlg>(L"System"); }
    static std::wstring Value(const WCHAR* pszKey)
    {
        // A fresh CIniFile is opened on every call, so it sees what the dialog last saved.
        // "(none)" comes back for an absent key, which keeps a missing key apart from an empty
        // value.
        return CIniFile(L"/Windows/MainMenu.ini").GetString(L"BASE", pszKey, L"(none)");
    }
    void MakeFile(const char* pszPath)
    {
        // The parent folders are created first so that a file deep in the tree can be written. The
        // single "x" only makes the file exist and be non-empty.
        std::filesystem::create_directories(Host(pszPath).parent_path());
        std::ofstream(Host(pszPath)) << "x";
    }
    bool Exists(const char* pszPath) { return std::filesystem::exists(Host(pszPath)); }
};
}

// Each case sets a model and starts with MenuNum=0. Turning test mode on, then off, then
// unchecking show-HProbe each writes one less than the step before: model 5 gives 7, 6, 5 and
// model 1 gives 6, 5, 4.
TEST_F(SystemDlgTest, TestModeAndShowHProbeWriteTheMenuNumberOfTheModel)
{
    const struct {
        int nModel;
        const wchar_t *pszTestOn, *pszTestOff, *pszShowOff;
    } cases[] = {{5, L"7", L"6", L"5"}, {1, L"6", L"5", L"4"}};
    for (const auto& c : cases) {
        // The table is reset and the dialog closed for each case, so the second model inherits
        // neither the first model's numbers nor its open dialog.
        ResetMenuNumTable();
        m_device.m_nModel = c.nModel;
        WriteMainMenu("MenuNum=0\r\n");
        OpenSystem();
        // A file holding only MenuNum=0 and no TestMode opens with the show box unchecked.
        EXPECT_FALSE(IsChecked(IDC_SYS_SHOW_HPROBE));
        Tap(IDC_SYS_TEST_MODE);
        EXPECT_EQ(Value(L"TestMode"), L"TRUE");
        EXPECT_EQ(Value(L"MenuNum"), c.pszTestOn) << c.nModel;
        // Test mode forces show-HProbe checked and disabled. Leaving test mode re-enables the box
        // but keeps it checked, so the next tap unchecks it and lowers MenuNum.
        EXPECT_TRUE(IsChecked(IDC_SYS_SHOW_HPROBE));
        EXPECT_FALSE(Enabled(IDC_SYS_SHOW_HPROBE));
        Tap(IDC_SYS_TEST_MODE);
        EXPECT_EQ(Value(L"TestMode"), L"FALSE");
        EXPECT_EQ(Value(L"MenuNum"), c.pszTestOff) << c.nModel;
        EXPECT_TRUE(Enabled(IDC_SYS_SHOW_HPROBE));
        Tap(IDC_SYS_SHOW_HPROBE);
        EXPECT_EQ(Value(L"MenuNum"), c.pszShowOff) << c.nModel;
        CloseAll();
    }
}

TEST_F(SystemDlgTest, ShowHProbeIsLeftAloneInTestMode)
{
    WriteMainMenu("TestMode=TRUE\r\nMenuNum=7\r\n");
    OpenSystem();
    EXPECT_TRUE(IsChecked(IDC_SYS_TEST_MODE));
    EXPECT_TRUE(IsChecked(IDC_SYS_SHOW_HPROBE));
    EXPECT_FALSE(Enabled(IDC_SYS_SHOW_HPROBE));
    // Enabled behind the dialog's back, a press still writes nothing.
    EnableWindow(Item(IDC_SYS_SHOW_HPROBE), TRUE);
    Tap(IDC_SYS_SHOW_HPROBE);
    // MenuNum keeps the file's 7, so the handler itself checks test mode rather than relying on
    // the box being disabled.
    EXPECT_EQ(Value(L"MenuNum"), L"7");
}

// The boxes take their state from the file when the dialog opens. Each tap flips one option and
// writes TRUE or FALSE, while auto-reboot writes a number: 30 shows checked, the first tap writes
// 0 and the second writes 10.
TEST_F(SystemDlgTest, OptionsAreReadAtOpeningAndWrittenAsTrueOrFalse)
{
    WriteMainMenu("HasRTC=TRUE\r\nPhoneTime=FALSE\r\nGPRSLink=TRUE\r\nUSBLOCK=TRUE\r\nReboot=30\r\n");
    OpenSystem();
    EXPECT_TRUE(IsChecked(IDC_SYS_HAS_RTC));
    EXPECT_FALSE(IsChecked(IDC_SYS_PHONE_TIME));
    EXPECT_TRUE(IsChecked(IDC_SYS_GPRS_LINK));
    EXPECT_TRUE(IsChecked(IDC_SYS_USB_LOCK));
    EXPECT_TRUE(IsChecked(IDC_SYS_AUTO_REBOOT));

    const struct {
        UINT nId;
        const wchar_t *pszKey, *pszAfter;
    } presses[] = {{IDC_SYS_HAS_RTC, L"HasRTC", L"FALSE"}, {IDC_SYS_PHONE_TIME, L"PhoneTime", L"TRUE"},
                   {IDC_SYS_GPRS_LINK, L"GPRSLink", L"FALSE"}, {IDC_SYS_USB_LOCK, L"USBLock", L"FALSE"},
                   {IDC_SYS_AUTO_REBOOT, L"Reboot", L"0"}};
    for (const auto& p : presses) {
        Tap(p.nId);
        EXPECT_EQ(Value(p.pszKey), p.pszAfter) << p.nId;
    }
    Tap(IDC_SYS_AUTO_REBOOT);
    EXPECT_EQ(Value(L"Reboot"), L"10");
    // No message box appears, because the file exists and every write succeeds.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SystemDlgTest, RebootOutsideTheChoicesIsNotShown)
{
    WriteMainMenu("Reboot=45\r\n");
    OpenSystem();
    // 45 is not a value the box maps to, so it opens unchecked.
    EXPECT_FALSE(IsChecked(IDC_SYS_AUTO_REBOOT));
}

TEST_F(SystemDlgTest, WithoutTheFileTheOptionWritersSayItIsMissing)
{
    // Without the file, opening shows one missing-file box. Test mode then gives up with no box,
    // while an option writer shows the box again, and neither of them creates the file.
    std::filesystem::remove(Host("Windows/MainMenu.ini"));
    OpenSystem();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: windows/MainMenu.ini not exist!"});
    Tap(IDC_SYS_TEST_MODE);   // gives up silently
    EXPECT_TRUE(BoxTexts().empty());
    Tap(IDC_SYS_HAS_RTC);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: windows/MainMenu.ini not exist!"});
    EXPECT_FALSE(Exists("Windows/MainMenu.ini"));
}

TEST_F(SystemDlgTest, VersionsFromTheBootLoaderTheRegistryAndTheProgram)
{
    const std::wstring build = L"CE6 build 2012";
    REG_SetValue(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", L"SystemBuilt", REG_SZ,
                 reinterpret_cast<const BYTE*>(build.c_str()), DWORD((build.size() + 1) * sizeof(WCHAR)));
    m_device.m_nBootVersion = 258;
    WriteMainMenu("");
    OpenSystem();
    EXPECT_EQ(TextOf(IDC_SYS_BOOT), L"258");
    // The boot version is also written to the retail log; the line may appear anywhere in it.
    EXPECT_NE(ReadHost(".terminal/RetailMsg.log").find("[BootLoaderVersion]  = 258!\n"), std::string::npos);
    EXPECT_EQ(TextOf(IDC_SYS_OS), build);
    EXPECT_EQ(TextOf(IDC_SYS_SDK), L"1.0.0");   // the fresh terminal's own
    EXPECT_EQ(TextOf(IDC_SYS_APP_VERSION), L"023-20121009");
}

TEST_F(SystemDlgTest, ClearingKeepsTheDataFoldersAndTempDatAtTheTopOnly)
{
    WriteMainMenu("");
    const char* const gone[] = {
        "Storage Card/loose.txt",
        "Storage Card/Other/deep/file.bin",
        "Windows/users.dat",
        "Storage Card/SentravoData/Kestrane/Database/PersonInfo.dat",
        "Storage Card/SentravoData/Check/finger.raw",
        "Storage Card/SentravoData/Check/sub/temp.dat",
        "Storage Card/SentravoData/Kestrane/Database/Finger/1.dat",
        "Storage Card/SentravoData/Photo/p.jpg",
    };
    const char* const kept[] = {
        "Storage Card/setup/app.cab",
        "Storage Card/SentravoData/Check/temp.dat",
        "Storage Card/SentravoData/Other/keep.dat",
        "Storage Card/SentravoData/Kestrane/Database/Finger/temp.dat",
        "Windows/other.dat",
    };
    for (const char* p : gone) MakeFile(p);
    for (const char* p : kept) MakeFile(p);
    // loose.txt is made read-only both on the host and through the device attribute, so the clear
    // must still remove a read-only file.
    std::filesystem::permissions(Host("Storage Card/loose.txt"), std::filesystem::perms::owner_read);
    SetFileAttributes(L"/Storage Card/loose.txt", FILE_ATTRIBUTE_READONLY);
    OpenSystem();

    // Cancel leaves every file in place, but the confirmation is still shown, which is why the
    // expected texts hold two confirmations.
    UiSetMessageBoxAnswer(IDCANCEL);
    Tap(IDC_SYS_CLEAR);
    EXPECT_TRUE(Exists("Storage Card/loose.txt"));
    UiSetMessageBoxAnswer(IDOK);
    Tap(IDC_SYS_CLEAR);
    for (const char* p : gone) EXPECT_FALSE(Exists(p)) << p;
    for (const char* p : kept) EXPECT_TRUE(Exists(p)) << p;
    EXPECT_FALSE(Exists("Storage Card/Other"));
    EXPECT_TRUE(Exists("Storage Card/SentravoData/Check"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{
                              L"HwProbe: All test data and most directories in StorageCard will be delete! Continue?",
                              L"HwProbe: All test data and most directories in StorageCard will be delete! Continue?",
                              L"HwProbe: Clear complete!"}));
}
