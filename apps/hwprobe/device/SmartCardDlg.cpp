// The PC/SC smart card reader test.
#include "SmartCardDlg.h"

#include "DeviceResources.h"
#include "UtilBase.h"

namespace {
constexpr UINT_PTR TIMER_CARD = 100;
constexpr UINT CARD_PERIOD_MS = 1000;
constexpr int BARCODE_BAUD = 9600;
constexpr DWORD SETTLE_MS = 1000;
constexpr uint32_t SHARE_EXCLUSIVE = 1;
constexpr uint32_t PROTOCOLS_ANY = 0x10003;   // T=0, T=1 or raw
constexpr uint32_t ATTR_VENDOR_NAME = 0x10100;
constexpr uint32_t ATTR_INTERFACE_TYPE = 0x90304;
// Bounds the status-change call that reads the ATR.
constexpr uint32_t READER_STATE_TIMEOUT_MS = 100;

void Box(HWND hOwner, const WCHAR* pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }
}

// Takes the terminal's protocol codes as ScConnect reports them. Any other value, 0 included,
// shows "UNKNOWN".
const WCHAR* ProtocolText(uint32_t dwProtocol)
{
    switch (dwProtocol) {
    case 1: return L"T0";
    case 2: return L"T1";
    case 0x10000: return L"RAW";
    default: return L"UNKNOWN";
    }
}

// Takes the first byte of the interface-type attribute. Values 3 to 255 show "Other RFU".
const WCHAR* InterfaceTypeText(BYTE nType)
{
    switch (nType) {
    case 0: return L"Unknown";
    case 1: return L"7816 Asynchronous";
    case 2: return L"7816 Synchronous";
    default: return L"Other RFU";
    }
}

BEGIN_MESSAGE_MAP(CSmartCardDlg, CDialog)
    ON_LBN_SELCHANGE(IDC_SC_READERS, &CSmartCardDlg::OnSelChange)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSmartCardDlg::CSmartCardDlg(CDeviceProbeCalls& calls, CWnd* pParent) : CDialog(IDD_SMARTCARD, pParent), m_calls(calls)
{
}

bool CSmartCardDlg::InitContext()
{
    // Zero means no context is held, and a held context is reused. On failure it stays zero, and
    // ListReaders shows a box.
    if (m_hContext != 0) return true;
    intptr_t hContext = 0;
    if (m_calls.ScEstablishContext(&hContext) != 0) return false;
    m_hContext = hContext;
    return true;
}

// The barcode engine is opened with this callback, so anything it sends is dropped. It stays open
// until OnDestroy.
void CSmartCardDlg::IgnoreData(const BYTE*, int) {}

BOOL CSmartCardDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_calls.SybOpenBarcode(&CSmartCardDlg::IgnoreData, BARCODE_BAUD) != 0)
        Box(m_hWnd, L"SYB_OpenBarcode1 Failed");
    // The order is: barcode engine, then a one-second Wait on the dialog thread, then the context
    // and the reader list.
    m_calls.Wait(SETTLE_MS);
    InitContext();
    ListReaders();
    return TRUE;
}

void CSmartCardDlg::ListReaders()
{
    if (m_hContext == 0) {
        Box(m_hWnd, L"SmartCard context is not initialized");
        return;
    }
    std::vector<std::string> names;
    const int32_t nResult = m_calls.ScListReaders(m_hContext, &names);
    if (nResult != 0) {
        // An empty reader list reported as SC_E_NO_READERS_AVAILABLE gets its own text; any other
        // failure gets the generic one.
        Box(m_hWnd, nResult == CDeviceProbeCalls::SC_E_NO_READERS_AVAILABLE ? L"No available reader"
                                                                          : L"SCardListReaders Failed");
        return;
    }
    const HWND hList = ::GetDlgItem(m_hWnd, IDC_SC_READERS);
    for (const std::string& name : names) {
        const std::wstring wide(name.begin(), name.end());
        ::SendMessageW(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    // With no reader, no timer is set, so no card is ever polled.
    if (names.empty()) return;
    SetDlgItemText(IDC_SC_SELECTED, L"...");
    // From here the card is read once a second.
    SetTimer(TIMER_CARD, CARD_PERIOD_MS, nullptr);
    // The second reader is the contact one on the terminal; a lone reader
    // waits for the tester to pick it.
    ::SendMessageW(hList, LB_SETCURSEL, 1, 0);
    // With a lone reader, index 1 selects nothing, so ShowSelection leaves "..." until the tester
    // picks it.
    ShowSelection();
}

std::optional<std::wstring> CSmartCardDlg::SelectedReader() const
{
    const HWND hList = ::GetDlgItem(m_hWnd, IDC_SC_READERS);
    const LRESULT nIndex = ::SendMessageW(hList, LB_GETCURSEL, 0, 0);
    // LB_ERR (-1) means nothing is selected.
    if (nIndex < 0) return std::nullopt;
    const LRESULT nLength = ::SendMessageW(hList, LB_GETTEXTLEN, WPARAM(nIndex), 0);
    if (nLength < 0) return std::nullopt;
    // One extra WCHAR for the terminator that LB_GETTEXT writes, trimmed off below.
    std::wstring text(size_t(nLength) + 1, L'\0');
    ::SendMessageW(hList, LB_GETTEXT, WPARAM(nIndex), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(nLength));
    return text;
}

void CSmartCardDlg::ShowSelection()
{
    if (const std::optional<std::wstring> reader = SelectedReader()) SetDlgItemText(IDC_SC_SELECTED, reader->c_str());
}

void CSmartCardDlg::OnSelChange() { ShowSelection(); }

void CSmartCardDlg::OnTimer(UINT_PTR nIdEvent)
{
    // m_bBusy skips any tick that arrives while a read is still in progress.
    if (nIdEvent != TIMER_CARD || m_bBusy) return;
    m_bBusy = true;
    // The fields are cleared first, so a failed connect leaves them blank.
    for (UINT nId : {IDC_SC_VENDOR, IDC_SC_TYPE, IDC_SC_ATR, IDC_SC_PROTOCOL}) SetDlgItemText(int(nId), L"");
    ReadCard();
    m_bBusy = false;
}

void CSmartCardDlg::ReadCard()
{
    // The reader selected in the list; none selected connects to no reader.
    std::string reader;
    // Each WCHAR is cut to a char, so only single-byte names pass through unchanged. With nothing
    // selected, the name is empty.
    for (WCHAR c : SelectedReader().value_or(L"")) reader += char(c);
    uint32_t dwProtocol = 0;
    intptr_t hCard = 0;
    const int32_t nResult = m_calls.ScConnect(m_hContext, reader, SHARE_EXCLUSIVE, PROTOCOLS_ANY, &hCard, &dwProtocol);
    if (nResult != 0) {
        // Only logged; the fields stay blank until a later tick connects.
        RetailMsg(L"Failed SCardConnect:%d", int(nResult));
        return;
    }
    m_hCard = hCard;
    CString vendor, type, atr;
    std::vector<BYTE> value;
    if (m_calls.ScGetAttrib(m_hCard, ATTR_VENDOR_NAME, &value) == 0)
        for (BYTE b : value) vendor.AppendFormat(L"%c", WCHAR(b));
    value.clear();
    if (m_calls.ScGetAttrib(m_hCard, ATTR_INTERFACE_TYPE, &value) == 0 && !value.empty())
        type = InterfaceTypeText(value[0]);
    value.clear();
    // The ATR comes from the reader's state through the context, not from the card handle. Each
    // byte becomes two hex digits, so 3B 8F gives "3B8F".
    if (m_calls.ScReaderAtr(m_hContext, reader, READER_STATE_TIMEOUT_MS, &value) == 0)
        for (BYTE b : value) atr.AppendFormat(L"%02X", b);
    // Disconnected before the fields are shown, so m_hCard is non-zero only during the read.
    m_calls.ScDisconnect(m_hCard);
    m_hCard = 0;
    SetDlgItemText(IDC_SC_VENDOR, vendor);
    SetDlgItemText(IDC_SC_TYPE, type);
    SetDlgItemText(IDC_SC_PROTOCOL, ProtocolText(dwProtocol));
    SetDlgItemText(IDC_SC_ATR, atr);
}

void CSmartCardDlg::OnDestroy()
{
    // The timer is killed first, so no tick runs against a released context.
    KillTimer(TIMER_CARD);
    if (m_hContext != 0) m_calls.ScReleaseContext(m_hContext);
    m_hContext = 0;
    m_calls.SybCloseBarcode();
    CDialog::OnDestroy();
}
