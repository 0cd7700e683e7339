// CPrinterBluetoothDlg: finds Bluetooth printers, connects one through a
// virtual serial port and prints the test pages of its kind (ULT113
// receipt printer or Zebra label printer) on the dialog's own thread.
#pragma once

#include "BtScanEvent.h"

#include "ProbeCalls.h"
#include "ui/Afx.h"

constexpr int PRINTER_KIND_ULT113 = 1;
constexpr int PRINTER_KIND_ZEBRA = 2;

class CPrinterBluetoothDlg : public CDialog
{
public:
    CPrinterBluetoothDlg(CProbeCalls& calls, int nKind, CWnd* pParent = nullptr);

    // What the scan thread reports, handed to the dialog's thread.
    using ScanEvent = BtScanEvent;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnScanDevice();
    afx_msg void OnConnect();
    afx_msg void OnPrintText();
    afx_msg void OnPrintBarcode();
    afx_msg void OnPrintGraphics();
    afx_msg void OnExit();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScanEvents(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPowerReady(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void ScanCallback(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData);
    static DWORD WINAPI PowerProc(LPVOID pParameter);
    void HandleScanEvent(const ScanEvent& event);
    void Disconnect();
    void SetStatus(const wchar_t* pszText);

    static constexpr size_t MAX_DEVICES = 32;

    CProbeCalls& m_calls;
    int m_nKind;
    int m_hPort = -1;
    HANDLE m_hVirtualPort = nullptr;
    BT_ADDR m_addresses[MAX_DEVICES] = {};
    BT_ADDR m_selectedAddress = 0;
    WCHAR m_szItem[249] = {};
    CListCtrl m_listDevices;
    CComboBox m_comboPort;
    HANDLE m_hPowerThread = nullptr;
    HANDLE m_hQuit = nullptr;
    BtScanRecord* m_pScan = nullptr;   // this opening's scan, never another's
};
