// CSetPrinterDlg: prints the test pages on the built-in receipt printer
// ("Local", a serial port, on a worker thread) or on a Bluetooth printer
// found by a scan: a receipt printer when its name begins with "ULT", a
// label printer otherwise (on the dialog's own thread).
#pragma once

#include "BtScanEvent.h"

#include "ColorBkDialog.h"
#include "DemosCalls.h"

class CSetPrinterDlg : public CColorBkDialog
{
public:
    explicit CSetPrinterDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

    // What the scan thread reports, handed to the dialog's thread.
    using ScanEvent = BtScanEvent;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnPortChange();
    afx_msg void OnRateChange();
    afx_msg void OnLocal();
    afx_msg void OnBluetooth();
    afx_msg void OnUlt113();
    afx_msg void OnZebra();
    afx_msg void OnScanDevice();
    afx_msg void OnConnect();
    afx_msg void OnPrintText();
    afx_msg void OnPrintImage();
    afx_msg void OnPrintBarcode();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScanEvents(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnJobDone(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void ScanCallback(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData);
    void HandleScanEvent(const ScanEvent& event);
    void SetStatus(const wchar_t* pszText);
    void Enable(int nId, BOOL bEnable);
    void EnableActions(BOOL bEnable);
    void EnableModes();
    void EnablePrintButtons(BOOL bEnable);
    void ClearDevices();
    void DropBluetooth();
    void SelectLine(int nPortIndex, int nRateIndex);
    void EnterBluetoothMode(int nRateIndex);
    void ConnectLocal();
    void ConnectBluetooth();
    void Print(int nJob);
    void StartLocalJob(int nJob);

    CDemosCalls& m_calls;
    int m_nModel = 0;
    bool m_bLocal = false;
    int m_hLocalPort = -1;
    bool m_bWinsock = false;  // started in OnInitDialog, cleaned up in OnDestroy
    int m_hBtPort = -1;
    HANDLE m_hVirtualPort = nullptr;
    int m_nPrinterKind = 0;
    int m_nPortNumber = 4;
    int m_nRate = 19200;
    BT_ADDR m_selectedAddress = 0;
    CString m_strDevice;
    BT_ADDR m_addresses[32] = {};
    int m_nJobKind = 0;
    CComboBox m_comboPort;
    CComboBox m_comboRate;
    CListCtrl m_listDevices;
    BtScanRecord* m_pScan = nullptr;   // this opening's scan, never another's
};
