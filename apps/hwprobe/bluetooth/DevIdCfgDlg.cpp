/*
 * Sets the terminal's identity. The dialog loads the chip's persistent-store text, finds the
 * address record after the marker, and shows the address and number. Calculate writes the chosen
 * model byte and number into the in-memory record and proposes a name. OK writes that name to the
 * registry and saves the patched text through a new-file-then-swap sequence. LoadFile must succeed
 * for Calculate to be enabled, and Save is enabled only after a successful Calculate.
 */
#include "DevIdCfgDlg.h"

#include <cstring>
#include <iterator>
#include <string>

#include "BluetoothResources.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "core/Registry.h"

namespace {
constexpr const WCHAR* PS_CONFIG = L"/windows/PSConfig.psr";
constexpr const WCHAR* IDENT_KEY = L"\\Ident";
constexpr const char* MARKER = "&0001";
constexpr size_t RECORD_SKIP = 8;  // the marker and three separators
// Sixteen hex digits in four groups plus three separators give 19 characters, at positions 0-3,
// 5-8, 10-13 and 15-18.
constexpr size_t RECORD_LENGTH = 19;
constexpr size_t NAME_CHARS = 32;
// The number fills the two address bytes at positions 5-8, so it must fit in 16 bits.
constexpr int MAX_NUMBER = 65535;
constexpr int KEYBOARD_QWERTY = 1;
constexpr int KEYBOARD_DIGITS = 2;
// The keyboard takes the full screen width from y 190 down, below the dialog's controls.
constexpr RECT KEYBOARD_RECT = {1, 190, 240, 320};

struct DeviceModel {
    const WCHAR* pszItem;
    const WCHAR* pszPrefix;
    int nAddressByte;  // -1: not defined for this model
};
// The last two models have no address byte of their own: they are refused
// rather than given one that another model might take.
const DeviceModel MODELS[] = {
    {L"Sentravo2", L"SNX", 0x30}, {L"Sentravo3", L"QK3C", 0x40}, {L"Greyfin2", L"RWII", 0x50},
    {L"GreyfinVV", L"RWV", -1},   {L"Corvane", L"RWS", -1},
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Uppercase digits and any other characters read as 0, so the record is read correctly only in
    // lowercase, as WriteHexPair writes it.
    return 0;
}

int HexPair(const char* p) { return HexDigit(p[0]) * 16 + HexDigit(p[1]); }

void WriteHexPair(char* p, int nValue)
{
    static const char DIGITS[] = "0123456789abcdef";
    // Writes two lowercase digits with no terminator, so 0x2a becomes '2' and 'a'.
    p[0] = DIGITS[(nValue >> 4) & 0xF];
    p[1] = DIGITS[nValue & 0xF];
}

// The chip reads its whole persistent store at start-up: a store cut short
// or emptied by a failed save leaves the radio without its settings. The
// new text goes to a file beside it first; the old one is swapped out only
// once the new one is complete, and comes back if the swap fails.
constexpr const WCHAR* PS_CONFIG_NEW = L"/windows/PSConfig.psr.new";
constexpr const WCHAR* PS_CONFIG_OLD = L"/windows/PSConfig.psr.old";

enum class StoreSave { Saved, CannotOpen, Failed };

StoreSave WriteWhole(const WCHAR* pszName, const std::string& text)
{
    // CREATE_ALWAYS truncates any existing file, and share mode 0 keeps others out while it is
    // written.
    HANDLE hFile = CreateFile(pszName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return StoreSave::CannotOpen;
    DWORD cbWritten = 0;
    const bool bWritten = WriteFile(hFile, text.data(), DWORD(text.size()), &cbWritten, nullptr) &&
                          cbWritten == DWORD(text.size()) && FlushFileBuffers(hFile);
    const bool bClosed = CloseHandle(hFile);
    return bWritten && bClosed ? StoreSave::Saved : StoreSave::Failed;
}

StoreSave SaveStore(const std::string& text)
{
    // A store that cannot be written in place (a folder, or marked read-only)
    // is refused as opening it for writing would be.
    const DWORD dwAttributes = GetFileAttributes(PS_CONFIG);
    const bool bHadStore = dwAttributes != INVALID_FILE_ATTRIBUTES;
    if (bHadStore && (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return StoreSave::CannotOpen;
    // Any leftover new file from an earlier attempt is cleared first.
    DeleteFile(PS_CONFIG_NEW);
    const StoreSave written = WriteWhole(PS_CONFIG_NEW, text);
    if (written != StoreSave::Saved) {
        DeleteFile(PS_CONFIG_NEW);
        return written;
    }
    if (bHadStore) {
        // MoveFile fails when the target exists, so a stale old copy is removed first.
        DeleteFile(PS_CONFIG_OLD);
        if (!MoveFile(PS_CONFIG, PS_CONFIG_OLD)) {
            DeleteFile(PS_CONFIG_NEW);
            return StoreSave::Failed;
        }
    }
    if (!MoveFile(PS_CONFIG_NEW, PS_CONFIG)) {
        // Tries to put the previous store back under its own name.
        if (bHadStore) MoveFile(PS_CONFIG_OLD, PS_CONFIG);
        DeleteFile(PS_CONFIG_NEW);
        return StoreSave::Failed;
    }
    // The previous copy is dropped only once the new store is in place.
    if (bHadStore) DeleteFile(PS_CONFIG_OLD);
    return StoreSave::Saved;
}

void Message(HWND hOwner, const WCHAR* pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }
}

std::optional<DeviceIdRecord> FindDeviceIdRecord(std::string_view text)
{
    // Only the first marker counts. A marker at offset 10 gives a record at offset 18, which needs
    // text of at least 37 characters.
    const size_t nMarker = text.find(MARKER);
    if (nMarker == std::string_view::npos) return std::nullopt;
    const size_t nOffset = nMarker + RECORD_SKIP;
    if (nOffset + RECORD_LENGTH > text.size()) return std::nullopt;
    DeviceIdRecord record;
    record.nOffset = nOffset;
    // Copies 19 characters into the 20-character array, whose last character stays zero as a
    // terminator.
    std::memcpy(record.szRecord, text.data() + nOffset, RECORD_LENGTH);
    return record;
}

std::wstring DeviceIdAddressText(const char* pszRecord)
{
    std::wstring text;
    // Shows the fourth group, then the end of the third group, the end of the first group and the
    // second group; positions 0-1 and 10-11 are not shown.
    for (int nPosition : {15, 17, 12, 2, 5, 7}) {
        if (!text.empty()) text += L' ';
        text += WCHAR(static_cast<unsigned char>(pszRecord[nPosition]));
        text += WCHAR(static_cast<unsigned char>(pszRecord[nPosition + 1]));
    }
    return text;
}

// If positions 5-8 are "002a", the number is 0x00 * 256 + 0x2a = 42.
int DeviceIdNumber(const char* pszRecord) { return HexPair(pszRecord + 5) * 256 + HexPair(pszRecord + 7); }

int DeviceIdModelOf(const std::wstring& name)
{
    const struct { const WCHAR* pszPrefix; int nModel; } SEARCH[] = {
        {L"SNX", 0}, {L"QK3C", 1}, {L"RWV", 3}, {L"RWS", 4}, {L"RWII", 2}};
    for (const auto& s : SEARCH)
        if (name.find(s.pszPrefix) != std::wstring::npos) return s.nModel;
    return -1;
}

bool DeviceIdApply(char* pszRecord, int nModel, int nNumber)
{
    // Refuses the -1 that CB_GETCURSEL gives with nothing selected, any out-of-range index, and
    // the two models with no address byte.
    if (nModel < 0 || nModel >= int(std::size(MODELS)) || MODELS[nModel].nAddressByte < 0) return false;
    WriteHexPair(pszRecord + 2, MODELS[nModel].nAddressByte);
    // The high byte goes to positions 5-6 and the low byte to 7-8, so 42 is written as "00" and
    // "2a", and DeviceIdNumber reads it back as 42.
    WriteHexPair(pszRecord + 5, (nNumber >> 8) & 0xFF);
    WriteHexPair(pszRecord + 7, nNumber & 0xFF);
    return true;
}

std::wstring DeviceIdName(int nModel, int nNumber)
{
    if (nModel < 0 || nModel >= int(std::size(MODELS))) return {};
    WCHAR sz[32];
    // The four-character prefix, the dash and five digits fit easily in 32 characters, for example
    // "QK3C-00042"; numbers are capped at 65535.
    swprintf(sz, 32, L"%ls-%05d", MODELS[nModel].pszPrefix, nNumber);
    return sz;
}

BEGIN_MESSAGE_MAP(CDevIdCfgDlg, CDialog)
    ON_BN_CLICKED(IDC_DEVID_CALCULATE, &CDevIdCfgDlg::OnCalculate)
    ON_EN_SETFOCUS(IDC_DEVID_NUMBER, &CDevIdCfgDlg::OnNumberFocus)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDevIdCfgDlg::CDevIdCfgDlg(CBluetoothProbeCalls& calls, CWnd* pParent) : CDialog(IDD_DEVICE_ID, pParent), m_calls(calls) {}

BOOL CDevIdCfgDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const HWND hModels = ::GetDlgItem(m_hWnd, IDC_DEVID_MODEL);
    // Items are added in MODELS order to an unsorted list, so a list index is a MODELS index.
    for (const auto& model : MODELS) ::SendMessageW(hModels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(model.pszItem));

    // The terminal reads the name into 64 bytes of two-byte text: 32
    // characters, its terminator included. One more here keeps a name
    // stored without a terminator terminated.
    WCHAR szName[NAME_CHARS + 1] = {};
    // Only 64 bytes are read, which leaves the 33rd element zero.
    if (REG_GetValue(HKEY_LOCAL_MACHINE, IDENT_KEY, L"Name", reinterpret_cast<BYTE*>(szName),
                     DWORD(NAME_CHARS * sizeof(WCHAR)))) {
        SetDlgItemText(IDC_DEVID_NAME, szName);
        m_nModel = DeviceIdModelOf(szName);
        // A name with no known prefix leaves the model list unselected.
        if (m_nModel >= 0) ::SendMessageW(hModels, CB_SETCURSEL, WPARAM(m_nModel), 0);
    }

    // Without a record, the keyboard is not created and Calculate stays disabled, so Save can
    // never be enabled.
    if (!LoadFile()) return TRUE;
    m_calls.KeyCreateKeyboard(KEYBOARD_QWERTY, this, &KEYBOARD_RECT, TRUE);
    m_calls.KeySetReceiveWindow(this);
    m_calls.KeyAddCharsFilter("0123456789", 10, TRUE);
    // A popup keyboard sends its keys to this dialog and lets only digits through.
    m_calls.KeySetKeyboardMode(KEYBOARD_DIGITS);
    GetDlgItem(IDC_DEVID_CALCULATE)->EnableWindow(TRUE);
    return TRUE;
}

bool CDevIdCfgDlg::LoadFile()
{
    HANDLE hFile = CreateFile(PS_CONFIG, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        Message(m_hWnd, L"Cannot open /windows/PSConfig.psr");
        return false;
    }
    // At most 1023 bytes are read into a zeroed buffer, so the text always ends in a zero byte.
    // strlen stops at the first zero byte or at the 1023-byte cut.
    std::memset(m_szFile, 0, sizeof m_szFile);
    DWORD cbRead = 0;
    ReadFile(hFile, m_szFile, sizeof m_szFile - 1, &cbRead, nullptr);
    CloseHandle(hFile);
    const std::string_view text(m_szFile, std::strlen(m_szFile));
    // An empty store fails without a message.
    if (text.empty()) return false;
    auto record = FindDeviceIdRecord(text);
    if (!record) {
        Message(m_hWnd, L"Cannot find '&0001'");
        return false;
    }
    m_record = *record;
    m_bRecord = true;
    SetDlgItemText(IDC_DEVID_ADDRESS, DeviceIdAddressText(m_record.szRecord).c_str());
    m_nNumber = DeviceIdNumber(m_record.szRecord);
    SetDlgItemInt(IDC_DEVID_NUMBER, UINT(m_nNumber), FALSE);
    return true;
}

void CDevIdCfgDlg::OnCalculate()
{
    BOOL bTranslated = FALSE;
    // The value is read as signed, so a leading minus is caught by the range check rather than
    // wrapped.
    const int nNumber = int(GetDlgItemInt(IDC_DEVID_NUMBER, &bTranslated, TRUE));
    if (!bTranslated || nNumber < 0 || nNumber > MAX_NUMBER) {
        Message(m_hWnd, L"Invalid mumber! 0<=Number<=65535.");
        GotoDlgCtrl(GetDlgItem(IDC_DEVID_NUMBER));
        return;
    }
    const int nModel = int(::SendDlgItemMessageW(m_hWnd, IDC_DEVID_MODEL, CB_GETCURSEL, 0, 0));
    // Only the in-memory record changes here; the file is untouched until OK.
    if (!DeviceIdApply(m_record.szRecord, nModel, nNumber)) {
        Message(m_hWnd, L"No Bluetooth address for this model");
        return;
    }
    m_nNumber = nNumber;
    m_nModel = nModel;
    SetDlgItemText(IDC_DEVID_ADDRESS, DeviceIdAddressText(m_record.szRecord).c_str());
    SetDlgItemText(IDC_DEVID_NAME, DeviceIdName(nModel, nNumber).c_str());
    // Save is enabled only after a successful Calculate.
    GetDlgItem(IDC_DEVID_SAVE)->EnableWindow(TRUE);
}

void CDevIdCfgDlg::OnOK()
{
    WCHAR szName[64] = {};
    // The name is taken from the name text: the one Calculate proposed, or the registry name shown
    // at start.
    GetDlgItemText(IDC_DEVID_NAME, szName, 64);
    // The registry name is written first, with its terminator, whatever the store's save then
    // returns.
    REG_SetValue(HKEY_LOCAL_MACHINE, IDENT_KEY, L"Name", REG_SZ, reinterpret_cast<const BYTE*>(szName),
                 DWORD((wcslen(szName) + 1) * sizeof(WCHAR)));
    std::string text(m_szFile, std::strlen(m_szFile));
    // Without the record read there is nothing to put back: writing would
    // only cut the store short.
    StoreSave saved = StoreSave::Failed;
    // The offset check keeps the replace inside the text that was read.
    if (m_bRecord && m_record.nOffset + RECORD_LENGTH <= text.size()) {
        text.replace(m_record.nOffset, RECORD_LENGTH, m_record.szRecord, RECORD_LENGTH);
        saved = SaveStore(text);
    }
    switch (saved) {
    case StoreSave::Saved:
        // The replace keeps the length unchanged, so the copy leaves the buffer's terminator in
        // place and a later save starts from the saved text.
        std::memcpy(m_szFile, text.data(), text.size());
        EndDialog(IDOK);
        break;
    case StoreSave::CannotOpen: Message(m_hWnd, L"Cannot open /windows/PSConfig.psr"); break;
    case StoreSave::Failed: Message(m_hWnd, L"Save PSConfig.psr failed"); break;
    }
}

void CDevIdCfgDlg::OnNumberFocus()
{
    // Focusing the number edit brings the keyboard back if it was hidden.
    if (!m_calls.KeyIsKeyboardVisible()) m_calls.KeyShowKeyboard(TRUE);
}

void CDevIdCfgDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // The keyboard that OnInitDialog created is closed when the dialog goes.
    m_calls.KeyCloseKeyboard();
}
