// The smart card demonstration.
#include "SmartCardDlg.h"

#include "DemosSkin.h"
#include "SmartCardResources.h"

namespace {
// The card timer's id; OnTimer hands any other id to the base class.
constexpr UINT_PTR TIMER_CARD = 87;
constexpr UINT CARD_PERIOD_MS = 1000;
constexpr uint32_t ATR_WAIT_MS = 100;
constexpr int READER_BAUD = 9600;

// The engine's reads are of no interest here: only its power is.
void IgnoreBarcode(const BYTE*, int) {}
}

// Maps the terminal's active protocol value to text; any value other than the three known ones
// gives "UNKNOWN".
const wchar_t* ProtocolText(uint32_t nProtocol)
{
    switch (nProtocol) {
    case PCSC_PROTOCOL_T0: return L"T0";
    case PCSC_PROTOCOL_T1: return L"T1";
    case PCSC_PROTOCOL_RAW: return L"RAW";
    default: return L"UNKNOWN";
    }
}

// Only the first byte of the attribute counts: 0, 1 and 2 are named, 3 and above give "Other RFU",
// and an empty value gives an empty text.
const wchar_t* CardTypeText(std::span<const BYTE> value)
{
    if (value.empty()) return L"";
    switch (value[0]) {
    case 0: return L"Unknown";
    case 1: return L"7816 Asynchronous";
    case 2: return L"7816 Synchronous";
    default: return L"Other RFU";
    }
}

// For {0x3B, 0x8F, 0x80, 0x01} the text is "3B8F8001".
CString AtrText(std::span<const BYTE> atr)
{
    CString text;
    for (BYTE b : atr) text.AppendFormat(L"%02X", unsigned(b));
    return text;
}

BEGIN_MESSAGE_MAP(CSmartCardDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSmartCardDlg::CSmartCardDlg(CDemosCalls& calls, CWnd* pParent) : CColorBkDialog(IDD_SMARTCARD, pParent), m_calls(calls)
{
}

// The order matters: power first, then the context, then the reader list, which needs the context.
BOOL CSmartCardDlg::OnInitDialog()
{
    CColorBkDialog::OnInitDialog();
    ApplyDemosSkin(*this);
    UseBigFont(*this, {IDOK, IDC_SC_TITLE});
    // Opening the barcode engine switches the contact reader's power on.
    if (m_calls.SmartCard().OpenBarcode(IgnoreBarcode, READER_BAUD) != 0)
        ::MessageBoxW(m_hWnd, TranslateText(L"SYB_OpenBarcode1 Failed"), L"Demos", MB_OK);
    if (m_hContext == 0) {
        uint64_t hContext = 0;
        // On failure m_hContext stays 0, and ListReaders then reports the context as not
        // initialized.
        if (m_calls.SmartCard().EstablishContext(&hContext) == PCSC_SUCCESS) m_hContext = hContext;
    }
    ListReaders();
    if (!m_readers.empty()) {
        // The timer runs only when at least one reader was listed. With two or more readers the
        // second is preselected, otherwise the first; for "Reader A" and "Reader B" that is B.
        SetTimer(TIMER_CARD, CARD_PERIOD_MS, nullptr);
        ::SendDlgItemMessageW(m_hWnd, IDC_SC_READERS, CB_SETCURSEL, m_readers.size() >= 2 ? 1 : 0, 0);
    }
    return TRUE;
}

// m_readers is cleared first, so after any failure it stays empty and ShowCard does nothing. On
// success the combo box and m_readers are filled in the same order, so a combo index is also an
// index into m_readers.
void CSmartCardDlg::ListReaders()
{
    m_readers.clear();
    if (m_hContext == 0) {
        ::MessageBoxW(m_hWnd, TranslateText(L"SmartCard context is not initialized"), L"Demos", MB_OK);
        return;
    }
    std::vector<std::string> readers;
    uint32_t rvFree = PCSC_SUCCESS;
    const uint32_t rv = m_calls.SmartCard().ListReaders(m_hContext, readers, rvFree);
    if (rv == PCSC_E_NO_READERS_AVAILABLE) {
        ::MessageBoxW(m_hWnd, TranslateText(L"No available reader"), L"Demos", MB_OK);
        return;
    }
    if (rv != PCSC_SUCCESS) {
        ::MessageBoxW(m_hWnd, TranslateText(L"SCardListReaders Failed"), L"Demos", MB_OK);
        return;
    }
    for (const std::string& name : readers) {
        ::SendDlgItemMessageW(m_hWnd, IDC_SC_READERS, CB_ADDSTRING, 0, LPARAM(static_cast<LPCTSTR>(CString(name.c_str()))));
        m_readers.push_back(name);
    }
    // A failure to hand the list back is reported, but the listed readers stay usable.
    if (rvFree != PCSC_SUCCESS) ::MessageBoxW(m_hWnd, TranslateText(L"SCardFreeMemory Failed"), L"Demos", MB_OK);
}

void CSmartCardDlg::OnTimer(UINT_PTR nIdEvent)
{
    if (nIdEvent != TIMER_CARD) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    // A tick that takes longer than the period is not run over by the next.
    if (m_bBusy) return;
    m_bBusy = true;
    ShowCard();
    m_bBusy = false;
}

void CSmartCardDlg::ShowValues(const CString& vendor, const CString& type, const CString& protocol,
                               const CString& atr)
{
    SetDlgItemText(IDC_SC_VENDOR, vendor);
    SetDlgItemText(IDC_SC_TYPE, type);
    SetDlgItemText(IDC_SC_PROTOCOL, protocol);
    SetDlgItemText(IDC_SC_ATR, atr);
}

// Each tick connects, reads and disconnects, so m_hCard is non-zero only during the tick. With no
// context, or no valid selection (CB_GETCURSEL gives -1 when none is chosen), the texts are left
// as they were. A failed connection clears all four.
void CSmartCardDlg::ShowCard()
{
    const int nSelected = int(::SendDlgItemMessageW(m_hWnd, IDC_SC_READERS, CB_GETCURSEL, 0, 0));
    if (m_hContext == 0 || nSelected < 0 || size_t(nSelected) >= m_readers.size()) return;
    const std::string& reader = m_readers[size_t(nSelected)];
    CSmartCardDemoCalls& pcsc = m_calls.SmartCard();
    uint64_t hCard = 0;
    uint32_t nProtocol = 0;
    if (pcsc.Connect(m_hContext, reader, &hCard, &nProtocol) != PCSC_SUCCESS) {
        ShowValues(L"", L"", L"", L"");
        return;
    }
    m_hCard = hCard;
    std::vector<BYTE> value;
    CString vendor;
    // The vendor bytes are widened one by one to WCHAR up to the first zero byte:
    // {'A','C','M','E',0} gives "ACME".
    if (pcsc.GetAttrib(m_hCard, PCSC_ATTR_VENDOR_NAME, value) == PCSC_SUCCESS)
        for (BYTE b : value) {
            if (b == 0) break;
            vendor += WCHAR(b);
        }
    CString type;
    // The buffer is reused; the type text is set only when this call succeeds.
    if (pcsc.GetAttrib(m_hCard, PCSC_ATTR_ICC_TYPE_PER_ATR, value) == PCSC_SUCCESS) type = CardTypeText(value);
    std::vector<BYTE> atr;
    CString atrText;
    // The answer to reset is fetched by reader name through the context, not through the card
    // handle.
    if (pcsc.GetStatusAtr(m_hContext, reader, ATR_WAIT_MS, atr) == PCSC_SUCCESS) atrText = AtrText(atr);
    ShowValues(vendor, type, ProtocolText(nProtocol), atrText);
    pcsc.Disconnect(m_hCard);
    m_hCard = 0;
}

void CSmartCardDlg::OnOK()
{
    // The timer is killed first, so no tick runs while the handles are released.
    KillTimer(TIMER_CARD);
    for (int nId : {int(IDOK), int(IDC_SC_READERS)})
        if (CWnd* pItem = GetDlgItem(nId)) {
            // Exit and the reader list are disabled and repainted at once.
            pItem->EnableWindow(FALSE);
            pItem->UpdateWindow();
        }
    CSmartCardDemoCalls& pcsc = m_calls.SmartCard();
    if (m_hContext != 0) {
        pcsc.ReleaseContext(m_hContext);
        m_hContext = 0;
    }
    if (m_hCard != 0) {
        pcsc.Disconnect(m_hCard);
        m_hCard = 0;
    }
    EndDialog(IDOK);
}

void CSmartCardDlg::OnDestroy()
{
    // Closed without "Exit": the context goes all the same.
    if (m_hContext != 0) {
        m_calls.SmartCard().ReleaseContext(m_hContext);
        m_hContext = 0;
    }
    // CloseBarcode is called on every destroy, even when OpenBarcode failed.
    m_calls.SmartCard().CloseBarcode();
    CColorBkDialog::OnDestroy();
}
