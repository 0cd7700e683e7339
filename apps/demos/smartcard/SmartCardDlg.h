// CSmartCardDlg: powers the contact card reader, lists the PC/SC readers
// and once a second shows the vendor, card type, protocol and answer to
// reset of the card in the chosen reader.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ColorBkDialog.h"
#include "DemosCalls.h"

// "T0", "T1", "RAW" or "UNKNOWN" of an active protocol.
const wchar_t* ProtocolText(uint32_t nProtocol);
// The card type of the ICC-type attribute's value.
const wchar_t* CardTypeText(std::span<const BYTE> value);
// Two upper-case hexadecimal digits a byte, no separators.
CString AtrText(std::span<const BYTE> atr);

class CSmartCardDlg : public CColorBkDialog
{
public:
    explicit CSmartCardDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void ListReaders();
    void ShowCard();
    void ShowValues(const CString& vendor, const CString& type, const CString& protocol, const CString& atr);

    CDemosCalls& m_calls;
    uint64_t m_hContext = 0;
    uint64_t m_hCard = 0;
    bool m_bBusy = false;
    std::vector<std::string> m_readers;
};
