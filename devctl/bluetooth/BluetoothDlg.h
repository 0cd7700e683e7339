// CBluetoothDlg: "Scan" runs a device scan and the list fills, while it
// runs, with a row per device found and a row per service kind found on it;
// a status line follows the scan's events.
#pragma once

#include <memory>

#include "ColorBkDialog.h"
#include "DevCtl.h"
#include "JButton.h"
#include "ui/AfxCtrl.h"

enum : UINT {
    IDD_BLUETOOTH_INFO = 11020,
    IDC_BT_STATUS = 11023,
    IDC_BT_LIST = 11078,
    IDC_BT_SCAN = 11079,
    IDC_BT_QUIT = 2,
};

class CBluetoothDlg : public CColorBkDialog
{
public:
    explicit CBluetoothDlg(CWnd* pParent = nullptr);
    ~CBluetoothDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnScan();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScanEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    class CScan;

    // The running scan's record, shared with its thread: a scan may still be
    // looking up a device when the dialog has gone.
    std::shared_ptr<CScan> m_pScan;
    WCHAR m_szLastDevice[249]{};
    CJButton m_btnScan;
    CJButton m_btnQuit;
    CListCtrl m_list;
};

// Registers the dialog's template once per load.
void RegisterBluetoothDialogResources();
