// The device name and Bluetooth address dialog: the record of the chip's
// persistent store, and the dialog over a file and registry of its own.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BluetoothFixture.h"
#include "bluetooth/DevIdCfgDlg.h"
#include "core/Files.h"
#include "core/Registry.h"

namespace {
// Model byte 30, number 0x0001: the address 00 a0 2c 30 00 01.
const std::string PS_CONFIG = "// persistent store\r\n&0001 = 0030 0001 5b2c 00a0\r\n&0002 = 0001\r\n";

// Files of this process cannot grow past a few bytes while it lives: a
// write runs short, as on a full flash disk.
class CFileSizeLimit
{
public:
    // Lowers only the soft RLIMIT_FSIZE and ignores SIGXFSZ, so a write past the limit fails short
    // instead of killing the test process. The destructor restores both the saved limit and the
    // saved handler, so the limit holds only within the enclosing scope.
    explicit CFileSizeLimit(rlim_t cbLimit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_pfnSaved = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = cbLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_pfnSaved);
    }

private:
    rlimit m_saved{};
    void (*m_pfnSaved)(int) = nullptr;
};

class DevIdCfgDlgTest : public BluetoothProbeTest
{
protected:
    // Binary mode keeps the CRLF line ends exactly as given. This is the file the dialog reports
    // as /windows/PSConfig.psr.
    void WriteStore(const std::string& text)
    {
        std::filesystem::create_directories(Host("Windows"));
        std::ofstream(Host("Windows/PSConfig.psr"), std::ios::binary) << text;
    }
    // The store and whatever else of its name lies beside it.
    std::vector<std::string> StoreFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Host("Windows"))) {
            std::string name = entry.path().filename().string();
            if (name.starts_with("PSConfig")) names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Model 0 with number 7 is the save that later tests expect to give the name SNX-00007 and the
    // record word 0007.
    void CalculateSnx7()
    {
        SelectModel(0);
        SetNumber(L"7");
        Tap(IDC_DEVID_CALCULATE);
        ASSERT_TRUE(IsWindowEnabled(Item(IDC_DEVID_SAVE)));
    }
    std::string ReadStore()
    {
        std::ifstream in(Host("Windows/PSConfig.psr"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void SetName(const WCHAR* pszName)
    {
        // The size is in bytes and includes the terminator.
        ASSERT_TRUE(REG_SetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Name", REG_SZ, reinterpret_cast<const BYTE*>(pszName),
                                 DWORD((wcslen(pszName) + 1) * sizeof(WCHAR))));
    }
    std::wstring Name()
    {
        WCHAR sz[64] = {};
        // Reads one WCHAR less than the buffer holds, so the zero-initialised last element always
        // terminates the string.
        REG_GetValue(HKEY_LOCAL_MACHINE, L"\\Ident", L"Name", reinterpret_cast<BYTE*>(sz), sizeof sz - sizeof(WCHAR));
        return sz;
    }
    void OpenDialog()
    {
        LoadBluetooth();
        RunOnUiThread([this] { m_nResult = int(RunDeviceIdDialog(*m_bt, nullptr)); });
        m_hDlg = WaitForDialog(L"Device ID");
        ASSERT_NE(m_hDlg, nullptr);
    }
    void SetNumber(const WCHAR* pszNumber)
    {
        SetWindowTextW(Item(IDC_DEVID_NUMBER), pszNumber);
        UiWaitIdle(LOADED_HOST_MS);
    }
    void SelectModel(int nIndex)
    {
        SendMessageW(Item(IDC_DEVID_MODEL), CB_SETCURSEL, WPARAM(nIndex), 0);
        UiWaitIdle(LOADED_HOST_MS);
    }
};
}

// Only the &0001 record with four complete words is found. Applying model 1 with number 258
// (0x0102) sets "0040 0102" and the name QK3C-00258; model 2 with 65535 sets "0050 ffff". Models 3
// and -1 are refused and leave the record as it was.
TEST(DeviceIdRecord, ReadAndWrittenAtItsPositions)
{
    auto record = FindDeviceIdRecord(PS_CONFIG);
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->szRecord, "0030 0001 5b2c 00a0");
    // By this expectation the address is built from 00a0, the low byte 2c of 5b2c, the low byte 30
    // of 0030, and then 0001.
    EXPECT_EQ(DeviceIdAddressText(record->szRecord), L"00 a0 2c 30 00 01");
    EXPECT_EQ(DeviceIdNumber(record->szRecord), 1);
    EXPECT_FALSE(FindDeviceIdRecord("&0002 = 0030 0001 5b2c 00a0"));
    EXPECT_FALSE(FindDeviceIdRecord("&0001 = 0030 0001 5b2c 00")) << "the text ends inside the record";

    ASSERT_TRUE(DeviceIdApply(record->szRecord, 1, 258));
    EXPECT_STREQ(record->szRecord, "0040 0102 5b2c 00a0");
    EXPECT_EQ(DeviceIdName(1, 258), L"QK3C-00258");
    ASSERT_TRUE(DeviceIdApply(record->szRecord, 2, 65535));
    EXPECT_STREQ(record->szRecord, "0050 ffff 5b2c 00a0");
    EXPECT_FALSE(DeviceIdApply(record->szRecord, 3, 1)) << "no address byte for this model";
    EXPECT_FALSE(DeviceIdApply(record->szRecord, -1, 1));
    EXPECT_STREQ(record->szRecord, "0050 ffff 5b2c 00a0");
    char szOdd[] = "00zz 0G1x 0000 0000";
    // In "0G1x" the G and the x count as 0, so the digits 0, 0, 1, 0 give 0x0010.
    EXPECT_EQ(DeviceIdNumber(szOdd), 0x0010) << "characters that are no lowercase hex count as 0";

    const struct { const WCHAR* pszName; int nModel; } names[] = {
        {L"SNX-00001", 0}, {L"QK3C-00042", 1}, {L"RWII-00002", 2}, {L"RWS RWII", 4}, {L"RWV-1", 3}, {L"ABC", -1}};
    for (const auto& n : names) EXPECT_EQ(DeviceIdModelOf(n.pszName), n.nModel);
}

TEST_F(DevIdCfgDlgTest, CalculatesAndSavesTheNameAndTheAddress)
{
    WriteStore(PS_CONFIG);
    SetName(L"SNX-00001");
    OpenDialog();
    EXPECT_EQ(TextOf(IDC_DEVID_NAME), L"SNX-00001");
    EXPECT_EQ(SendMessageW(Item(IDC_DEVID_MODEL), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(IDC_DEVID_ADDRESS), L"00 a0 2c 30 00 01");
    EXPECT_EQ(TextOf(IDC_DEVID_NUMBER), L"1");
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_DEVID_CALCULATE)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DEVID_SAVE)));
    // Opening creates a keyboard that admits only digits and switches it to mode 2.
    EXPECT_EQ(m_bt->m_keyboard, (std::vector<std::string>{"create 1", "allow 0123456789", "mode 2"}));

    // 65536 is one past the largest 16-bit number, so it is refused and Save stays disabled.
    SetNumber(L"65536");
    Tap(IDC_DEVID_CALCULATE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Invalid mumber! 0<=Number<=65535."});
    EXPECT_EQ(m_bt->m_keyboard.back(), "show") << "the number has the focus, and the keyboard shows";
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DEVID_SAVE)));

    SelectModel(1);
    SetNumber(L"258");
    Tap(IDC_DEVID_CALCULATE);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(TextOf(IDC_DEVID_NAME), L"QK3C-00258");
    EXPECT_EQ(TextOf(IDC_DEVID_ADDRESS), L"00 a0 2c 40 01 02");
    ASSERT_TRUE(IsWindowEnabled(Item(IDC_DEVID_SAVE)));
    Tap(IDC_DEVID_SAVE);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_nResult, IDOK);
    EXPECT_EQ(Name(), L"QK3C-00258");
    std::string expected = PS_CONFIG;
    expected.replace(expected.find("0030 0001"), 9, "0040 0102");
    // The save rewrites only the two words of the record in the file, and writes the new name to
    // the registry.
    EXPECT_EQ(ReadStore(), expected);
    EXPECT_EQ(StoreFiles(), std::vector<std::string>{"PSConfig.psr"}) << "nothing left beside it";
    EXPECT_EQ(m_bt->m_keyboard.back(), "close");
}

TEST_F(DevIdCfgDlgTest, ANameFillingTheWholeValueBufferIsShown)
{
    // 31 characters and the terminator: the 64 bytes the name is read into.
    const WCHAR* const pszLong = L"RWV-00042 provisioned on line 7";
    ASSERT_EQ(wcslen(pszLong), 31u);
    WriteStore(PS_CONFIG);
    SetName(pszLong);
    OpenDialog();
    EXPECT_EQ(TextOf(IDC_DEVID_NAME), pszLong);
    EXPECT_EQ(SendMessageW(Item(IDC_DEVID_MODEL), CB_GETCURSEL, 0, 0), 3);
}

TEST_F(DevIdCfgDlgTest, ModelsWithoutAnAddressByteAreRefused)
{
    WriteStore(PS_CONFIG);
    OpenDialog();
    // Model 4 has no address byte, so Calculate refuses it and the address shown does not change.
    SelectModel(4);
    SetNumber(L"65535");
    Tap(IDC_DEVID_CALCULATE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: No Bluetooth address for this model"});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DEVID_SAVE)));
    EXPECT_EQ(TextOf(IDC_DEVID_ADDRESS), L"00 a0 2c 30 00 01");
}

TEST_F(DevIdCfgDlgTest, SavingStoresTheNameEvenWhenTheFileCannotBeWritten)
{
    WriteStore(PS_CONFIG);
    OpenDialog();
    SelectModel(0);
    SetNumber(L"7");
    Tap(IDC_DEVID_CALCULATE);
    // The store becomes a folder: it can no longer be written.
    std::filesystem::remove(Host("Windows/PSConfig.psr"));
    std::filesystem::create_directories(Host("Windows/PSConfig.psr"));
    Tap(IDC_DEVID_SAVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Cannot open /windows/PSConfig.psr"});
    EXPECT_TRUE(IsWindow(m_hDlg)) << "the dialog stays";
    EXPECT_TRUE(std::filesystem::is_directory(Host("Windows/PSConfig.psr")));
    EXPECT_EQ(Name(), L"SNX-00007");
}

TEST_F(DevIdCfgDlgTest, AStoreThatCannotBeWrittenWholeIsKeptAndTheDialogStays)
{
    WriteStore(PS_CONFIG);
    OpenDialog();
    CalculateSnx7();
    {
        // With a 16-byte limit the write runs short. The original store must survive, with no cut
        // copy left beside it.
        CFileSizeLimit limit(16);
        Tap(IDC_DEVID_SAVE);
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Save PSConfig.psr failed"});
    EXPECT_TRUE(IsWindow(m_hDlg)) << "the dialog stays";
    EXPECT_EQ(ReadStore(), PS_CONFIG);
    EXPECT_EQ(StoreFiles(), std::vector<std::string>{"PSConfig.psr"}) << "the cut copy is gone";

    // A read-only store is left as it is.
    ASSERT_TRUE(SetFileAttributes(L"/windows/PSConfig.psr", FILE_ATTRIBUTE_READONLY));
    Tap(IDC_DEVID_SAVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Cannot open /windows/PSConfig.psr"});
    EXPECT_TRUE(IsWindow(m_hDlg));
    EXPECT_EQ(ReadStore(), PS_CONFIG);

    // Once it can be written, the same save goes through.
    ASSERT_TRUE(SetFileAttributes(L"/windows/PSConfig.psr", FILE_ATTRIBUTE_NORMAL));
    Tap(IDC_DEVID_SAVE);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(m_nResult, IDOK);
    std::string expected = PS_CONFIG;
    // Model 0 keeps 0030, so only the number word changes, to 0007.
    expected.replace(expected.find("0030 0001"), 9, "0030 0007");
    EXPECT_EQ(ReadStore(), expected);
}

TEST_F(DevIdCfgDlgTest, WithoutTheStoreOrItsMarkerNothingCanBeCalculated)
{
    // Without the store, opening raises one box and leaves Calculate disabled. The keyboard is
    // then either never created or only closed.
    std::filesystem::remove(Host("Windows/PSConfig.psr"));   // a fresh terminal has one
    OpenDialog();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Cannot open /windows/PSConfig.psr"});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DEVID_CALCULATE)));
    EXPECT_TRUE(m_bt->m_keyboard.empty() || m_bt->m_keyboard == std::vector<std::string>{"close"});
    Tap(IDC_DEVID_CANCEL);
    ASSERT_TRUE(Finish());

    // A store with no &0001 record is refused in the same way. No registry name was set, so no
    // model is selected either.
    WriteStore("&0002 = 0030 0001 5b2c 00a0\r\n");
    OpenDialog();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"HwProbe: Cannot find '&0001'"});
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_DEVID_CALCULATE)));
    EXPECT_EQ(SendMessageW(Item(IDC_DEVID_MODEL), CB_GETCURSEL, 0, 0), -1) << "no name, no model";
}
