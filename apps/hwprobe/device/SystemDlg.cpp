// The system settings and data clearing test.
#include "SystemDlg.h"

#include <array>

#include "DeviceResources.h"
#include "FileReport.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Registry.h"
#include "core/Strings.h"

namespace {
// The same file is opened again by every read and write below; nothing is kept open between calls.
const WCHAR* const MAIN_MENU_INI = L"/Windows/MainMenu.ini";
const WCHAR* const BASE = L"BASE";
// Message shown when the ini file cannot be loaded for a write, and by OnInitDialog when it cannot
// be read.
const WCHAR* const NO_INI = L"windows/MainMenu.ini not exist!";
const WCHAR* const APP_VERSION = L"023-20121009";
const WCHAR* const STORAGE_CARD = L"\\Storage Card";
const WCHAR* const DATABASE = L"/Storage Card/SentravoData/Kestrane/Database";
// The model number from m_calls.GetModel() that switches ReadMenuNum to the shifted "MenuNum"
// table.
constexpr int MODEL_SNT3 = 5;
// "Reboot" value written when auto reboot is checked; it is one of the values IsAcceptedReboot
// allows, so the box shows as checked again on the next open.
constexpr long REBOOT_ON = 10;
// The terminal keeps 64 bytes of two-byte text: 32 characters.
constexpr size_t VERSION_CHARS = 32;

// "MenuNum" for test mode on, for "Show 'HProbe'" checked, for unchecked.
// Model 5 shifts every entry up by one the first time the file is read.
constexpr std::array<long, 3> MENU_NUMS = {6, 5, 4};
// The working table, shared by every CSystemDlg in the process; ReadMenuNum may shift it once and
// ResetMenuNumTable puts it back.
std::array<long, 3> s_menuNums = MENU_NUMS;
// Set on the first ReadMenuNum that loads the file, so the model check and shift happen at most
// once per process.
bool s_bMenuNumsAdjusted = false;

// Only these stored values count as a set reboot interval: 0 and the listed intervals. Any other
// number, for example 45, leaves the auto reboot box unchecked.
bool IsAcceptedReboot(long nValue)
{
    for (long n : {0L, 10L, 30L, 60L, 90L, 120L, 150L, 180L})
        if (nValue == n) return true;
    return false;
}

// Flags are stored as the words TRUE and FALSE in the BASE section.
void SetFlag(CIniFile& ini, const WCHAR* pszKey, bool bOn) { ini.SetString(BASE, pszKey, bOn ? L"TRUE" : L"FALSE"); }

// Skips the "." and ".." entries that a wildcard search also returns, so that ClearDirectory does
// not recurse into the folder itself or its parent.
bool IsDots(const WCHAR* pszName) { return wcscmp(pszName, L".") == 0 || wcscmp(pszName, L"..") == 0; }

// Matches names without regard to case, so a kept name like "Setup" also keeps "SETUP".
bool IsNamed(const WCHAR* pszName, const std::vector<std::wstring>& names)
{
    for (const std::wstring& name : names)
        if (EqualsNoCase(pszName, name)) return true;
    return false;
}

}

// Puts back {6, 5, 4} and allows the model check again, as in a fresh process.
void ResetMenuNumTable()
{
    s_menuNums = MENU_NUMS;
    s_bMenuNumsAdjusted = false;
}

// Works depth first: each subfolder is emptied by a recursive call with no kept names, then
// removed. On the first file that cannot be deleted, the error is reported, the search handle is
// still closed, and false goes up through every level.
bool ClearDirectory(const std::wstring& folder, const std::vector<std::wstring>& keptFolders,
                    const std::vector<std::wstring>& keptFiles, HWND hOwner)
{
    RetailMsg(L"ClearDirectory:%s", folder.c_str());
    CString pattern;
    pattern.Format(L"%s\\*", folder.c_str());
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(pattern, &data);
    // A folder that is missing or cannot be listed counts as cleared, so callers go on to the next
    // step.
    if (hFind == INVALID_HANDLE_VALUE) return true;   // nothing to list: left alone
    bool bCleared = true;
    do {
        if (IsDots(data.cFileName)) continue;
        CString path;
        path.Format(L"%s\\%s", folder.c_str(), data.cFileName);
        RetailMsg(L"ClearDirectory:%s....%d", static_cast<LPCTSTR>(path), int(data.dwFileAttributes));
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (IsNamed(data.cFileName, keptFolders)) continue;
            // Kept names are not passed down, so a "temp.dat" two levels deep is deleted.
            if (!ClearDirectory(std::wstring(path), {}, {}, hOwner)) {
                bCleared = false;
                break;
            }
            RemoveDirectory(path);
        } else {
            if (IsNamed(data.cFileName, keptFiles)) continue;
            // The read-only bit is removed first because DeleteFile refuses read-only files.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributes(path, data.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
            if (!DeleteFile(path)) {
                ReportFileError(std::wstring(path), hOwner);
                bCleared = false;
                break;
            }
        }
    } while (FindNextFile(hFind, &data));
    FindClose(hFind);
    return bCleared;
}

// The welcome and version buttons are mapped to OnNothing, so clicks on them are handled and do
// nothing.
BEGIN_MESSAGE_MAP(CSystemDlg, CDialog)
    ON_BN_CLICKED(IDC_SYS_TEST_MODE, &CSystemDlg::OnTestMode)
    ON_BN_CLICKED(IDC_SYS_SHOW_HPROBE, &CSystemDlg::OnShowHProbe)
    ON_BN_CLICKED(IDC_SYS_HAS_RTC, &CSystemDlg::OnHasRtc)
    ON_BN_CLICKED(IDC_SYS_PHONE_TIME, &CSystemDlg::OnPhoneTime)
    ON_BN_CLICKED(IDC_SYS_GPRS_LINK, &CSystemDlg::OnGprsLink)
    ON_BN_CLICKED(IDC_SYS_USB_LOCK, &CSystemDlg::OnUsbLock)
    ON_BN_CLICKED(IDC_SYS_AUTO_REBOOT, &CSystemDlg::OnAutoReboot)
    ON_BN_CLICKED(IDC_SYS_CLEAR, &CSystemDlg::OnClearTestData)
    ON_BN_CLICKED(IDC_SYS_DEVICE_ID, &CSystemDlg::OnDeviceId)
    ON_BN_CLICKED(IDC_SYS_WELCOME, &CSystemDlg::OnNothing)
    ON_BN_CLICKED(IDC_SYS_VERSION, &CSystemDlg::OnNothing)
END_MESSAGE_MAP()

CSystemDlg::CSystemDlg(CDeviceProbeCalls& calls, CWnd* pParent) : CDialog(IDD_SYSTEM, pParent), m_calls(calls) {}

// Returns 0 when the file does not load, and then leaves the table unshifted. On the first
// successful load, model 5 gets {7, 6, 5}. A missing "MenuNum" key also reads as 0.
long CSystemDlg::ReadMenuNum()
{
    CIniFile ini(MAIN_MENU_INI);
    if (!ini.IsLoaded()) return 0;
    if (!s_bMenuNumsAdjusted) {
        s_bMenuNumsAdjusted = true;
        if (m_calls.GetModel() == MODEL_SNT3) s_menuNums = {7, 6, 5};
    }
    return ini.GetLong(BASE, L"MenuNum", 0);
}

void CSystemDlg::WriteMenuNum(long nValue)
{
    CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
    if (!ini.IsLoaded()) return;
    ini.SetLong(BASE, L"MenuNum", nValue);
    ini.Save();
}

void CSystemDlg::WriteTestMode(bool bOn)
{
    CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
    if (!ini.IsLoaded()) return;
    SetFlag(ini, L"TestMode", bOn);
    ini.Save();
}

void CSystemDlg::WriteFlag(const WCHAR* pszKey, UINT nId)
{
    // The file is let go before the message box, which waits for the user.
    bool bLoaded = false;
    {
        CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
        bLoaded = ini.IsLoaded();
        if (bLoaded) {
            SetFlag(ini, pszKey, IsDlgButtonChecked(int(nId)) == BST_CHECKED);
            ini.Save();
        }
    }
    if (!bLoaded) ::MessageBoxW(m_hWnd, NO_INI, L"HwProbe", MB_OK);
}

// ReadMenuNum runs before s_menuNums[1] is used, so a model 5 terminal compares against the
// shifted table. With MenuNum 6 the box is checked on model 5 (6 >= 6); with MenuNum 5 it is
// unchecked on model 5 (5 < 6) but checked on other models (5 >= 5).
BOOL CSystemDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const long nMenuNum = ReadMenuNum();
    CheckDlgButton(IDC_SYS_SHOW_HPROBE, nMenuNum >= s_menuNums[1] ? BST_CHECKED : BST_UNCHECKED);
    // With test mode on, the show box cannot be changed, matching what OnTestMode does.
    if (CIniFile(MAIN_MENU_INI).GetBool(BASE, L"TestMode")) {
        CheckDlgButton(IDC_SYS_TEST_MODE, BST_CHECKED);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SYS_SHOW_HPROBE), FALSE);
    }
    ShowVersions();
    {
        CIniFile ini(MAIN_MENU_INI);
        CheckDlgButton(IDC_SYS_HAS_RTC, ini.GetBool(BASE, L"HasRTC") ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SYS_PHONE_TIME, ini.GetBool(BASE, L"PhoneTime") ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SYS_GPRS_LINK, ini.GetBool(BASE, L"GPRSLink") ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SYS_USB_LOCK, ini.GetBool(BASE, L"USBLock") ? BST_CHECKED : BST_UNCHECKED);
    }
    // The reboot setting is read from its own load of the file, which is also where a missing file
    // is reported, once.
    CIniFile ini(MAIN_MENU_INI);
    if (!ini.IsLoaded()) {
        ::MessageBoxW(m_hWnd, NO_INI, L"HwProbe", MB_OK);
    } else {
        const long nReboot = ini.GetLong(BASE, L"Reboot", 0);
        // A stored 0 is accepted but means off, so only a nonzero listed value checks the box.
        if (IsAcceptedReboot(nReboot) && nReboot != 0) CheckDlgButton(IDC_SYS_AUTO_REBOOT, BST_CHECKED);
    }
    return TRUE;
}

// Each field is filled only when its value can be read; otherwise the control keeps its text from
// the resource.
void CSystemDlg::ShowVersions()
{
    int nBootVersion = 0;
    if (m_calls.GetBootLoaderVersion(&nBootVersion)) {
        SetDlgItemInt(IDC_SYS_BOOT, UINT(nBootVersion), FALSE);
        RetailMsg(L"[BootLoaderVersion]  = %d!\r\n", nBootVersion);
    }
    // Both registry values are read from the same key into a fresh zeroed buffer. The size passed
    // excludes the last character, so the buffer always ends in a terminator.
    for (const auto& [pszValue, nId] : {std::pair{L"SystemBuilt", IDC_SYS_OS}, std::pair{L"SDKCABVersion", IDC_SYS_SDK}}) {
        // Room for a terminator the stored value may lack.
        std::array<WCHAR, VERSION_CHARS + 1> version{};
        if (REG_GetValue(HKEY_LOCAL_MACHINE, L"\\System\\SystemVersion", pszValue,
                         reinterpret_cast<BYTE*>(version.data()), DWORD(VERSION_CHARS * sizeof(WCHAR))))
            SetDlgItemText(int(nId), version.data());
    }
    SetDlgItemText(IDC_SYS_APP_VERSION, APP_VERSION);
}

// Turning test mode on checks and disables the show box and writes s_menuNums[0] (6, or 7 on model
// 5). Turning it off enables and checks the box and writes s_menuNums[1].
void CSystemDlg::OnTestMode()
{
    const HWND hShow = ::GetDlgItem(m_hWnd, IDC_SYS_SHOW_HPROBE);
    if (IsDlgButtonChecked(IDC_SYS_TEST_MODE) != BST_CHECKED) {
        WriteTestMode(false);
        ::EnableWindow(hShow, TRUE);
        WriteMenuNum(s_menuNums[1]);
        CheckDlgButton(IDC_SYS_SHOW_HPROBE, BST_CHECKED);
    } else {
        WriteTestMode(true);
        CheckDlgButton(IDC_SYS_SHOW_HPROBE, BST_CHECKED);
        ::EnableWindow(hShow, FALSE);
        WriteMenuNum(s_menuNums[0]);
    }
}

// The guard reads TestMode from the file, not from the test mode box. Otherwise, checked writes
// s_menuNums[1] and unchecked writes s_menuNums[2], e.g. 5 or 4 on most models, 6 or 5 on model 5.
void CSystemDlg::OnShowHProbe()
{
    if (CIniFile(MAIN_MENU_INI).GetBool(BASE, L"TestMode")) return;
    WriteMenuNum(IsDlgButtonChecked(IDC_SYS_SHOW_HPROBE) == BST_CHECKED ? s_menuNums[1] : s_menuNums[2]);
}

void CSystemDlg::OnHasRtc() { WriteFlag(L"HasRTC", IDC_SYS_HAS_RTC); }
void CSystemDlg::OnPhoneTime() { WriteFlag(L"PhoneTime", IDC_SYS_PHONE_TIME); }
void CSystemDlg::OnGprsLink() { WriteFlag(L"GPRSLink", IDC_SYS_GPRS_LINK); }
void CSystemDlg::OnUsbLock() { WriteFlag(L"USBLOCK", IDC_SYS_USB_LOCK); }

// Same pattern as WriteFlag: the file is released before the box that reports a missing file.
void CSystemDlg::OnAutoReboot()
{
    bool bLoaded = false;
    {
        CIniFile ini(MAIN_MENU_INI, CIniFile::Mode::ReadWrite);
        bLoaded = ini.IsLoaded();
        if (bLoaded) {
            ini.SetLong(BASE, L"Reboot", IsDlgButtonChecked(IDC_SYS_AUTO_REBOOT) == BST_CHECKED ? REBOOT_ON : 0);
            ini.Save();
        }
    }
    if (!bLoaded) ::MessageBoxW(m_hWnd, NO_INI, L"HwProbe", MB_OK);
}

// Three steps in order, each stopping the whole clear on its first failure: empty the storage card
// except two top-level folders, delete the user and database files, then empty the data folders.
void CSystemDlg::OnClearTestData()
{
    if (::MessageBoxW(m_hWnd, L"All test data and most directories in StorageCard will be delete! Continue?",
                      L"HwProbe", MB_OKCANCEL) != IDOK)
        return;
    if (!ClearDirectory(STORAGE_CARD, {L"SentravoData", L"Setup"}, {}, m_hWnd)) return;
    // Files that do not exist are skipped; the first one that exists but cannot be deleted is
    // reported and ends the clear.
    for (const WCHAR* pszFile : {L"/Windows/users.dat", L"/Windows/users2.dat",
                                 L"/Storage Card/SentravoData/Kestrane/Database/PersonInfo2.dat",
                                 L"/Storage Card/SentravoData/Kestrane/Database/PersonInfo.dat",
                                 L"/Storage Card/SentravoData/Kestrane/Database/DbDirInfo.dat",
                                 L"/Storage Card/SentravoData/Kestrane/Database/DbDirInfo2.dat"}) {
        if (GetFileAttributes(pszFile) == INVALID_FILE_ATTRIBUTES) continue;
        if (!DeleteFile(pszFile)) {
            ReportFileError(pszFile, m_hWnd);
            return;
        }
    }
    // Three data folders plus ten under DATABASE: thirteen folders, each emptied with only a
    // top-level "temp.dat" kept.
    std::vector<std::wstring> folders = {L"/Storage Card/SentravoData/Photo", L"/Storage Card/SentravoData/Video",
                                         L"/Storage Card/SentravoData/Check"};
    for (const WCHAR* pszName : {L"Finger", L"Facial", L"Iris", L"Signature", L"Raw", L"FacialRaw", L"IrisRaw",
                                 L"Character", L"FacialCharacter", L"IrisCharacter"})
        folders.push_back(std::wstring(DATABASE) + L"/" + pszName);
    // The completion box is shown only when all thirteen folders were cleared.
    for (const std::wstring& folder : folders)
        if (!ClearDirectory(folder, {}, {L"temp.dat"}, m_hWnd)) return;
    ::MessageBoxW(m_hWnd, L"Clear complete!", L"HwProbe", MB_OK);
}

// Does nothing until SetDeviceIdDialog has given a callback.
void CSystemDlg::OnDeviceId()
{
    if (m_openDeviceIdDialog) m_openDeviceIdDialog(this);
}

void CSystemDlg::OnNothing() {}
