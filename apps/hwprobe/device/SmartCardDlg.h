// CSmartCardDlg: the PC/SC readers, and once a second the card on the
// selected one: its answer to reset, protocol, reader vendor and interface.
#pragma once

#include <optional>
#include <string>

#include "DeviceTests.h"
#include "ui/Afx.h"

class CSmartCardDlg : public CDialog
{
public:
    explicit CSmartCardDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
    // Establishes the PC/SC context when there is none; false when it
    // does not start.
    bool InitContext();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSelChange();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static void IgnoreData(const BYTE* pData, int cbData);
    void ListReaders();
    std::optional<std::wstring> SelectedReader() const;
    void ShowSelection();
    void ReadCard();

    CDeviceProbeCalls& m_calls;
    bool m_bBusy = false;
    intptr_t m_hContext = 0;
    intptr_t m_hCard = 0;
};

// The texts the test shows for a protocol and an interface type byte.
const WCHAR* ProtocolText(uint32_t dwProtocol);
const WCHAR* InterfaceTypeText(BYTE nType);
