// CBluetoothMainDlg: powers the radio, scans for devices and their services
// and lists them; opens the serial port or socket test for a chosen device
// (client) or for the terminal itself (server).
#pragma once

#include "BluetoothTests.h"
#include "BtScanEvent.h"
#include "ui/Afx.h"

class CProbeCalls;

// The device a test dialog works with, as the scan dialog describes it.
struct BtTestDevice {
    WCHAR szName[249] = {};
    WCHAR szDescription[33] = {};
    BT_ADDR address = 0;
    BYTE channel = 0;
    int nMode = 1;  // 1 client, 0 server
};

constexpr int BT_MODE_SERVER = 0;
constexpr int BT_MODE_CLIENT = 1;

// The channel a list row's text names: none 0, one character its digit,
// more the first two as a two-digit number, modulo 256.
BYTE ChannelFromText(const WCHAR* pszText);

class CBluetoothMainDlg : public CDialog
{
public:
    CBluetoothMainDlg(CProbeCalls& calls, CBluetoothProbeCalls& bt, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnScan();
    afx_msg void OnComTest();
    afx_msg void OnSocketTest();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScanEvent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static void ScanCallback(int nEvent, BT_DEVICE_INFO* pDevice, int nError, void* pData);
    // The device of the selected row for a client test, or the terminal for a server test; false when none.
    bool ChooseDevice(BtTestDevice& device, const WCHAR* pszServerDescription);

    static constexpr int MAX_DEVICES = 128;
    CProbeCalls& m_calls;
    CBluetoothProbeCalls& m_bt;
    // The stack's scan thread reads its record for as long as it runs, which
    // may be after this dialog is gone (Escape closes it mid-scan): the
    // record lives for the process, and the dialog's last act is to tell the
    // scan to stop.
    BtScanRecord* m_pScan = nullptr;
    // Reports reach the dialog through one window for the process: those of
    // a scan this dialog did not start (one left by an earlier opening) are
    // not its own.
    bool m_bScanning = false;
    BT_ADDR m_addresses[MAX_DEVICES] = {};
    int m_nDevices = 0;
    WCHAR m_szLastDevice[249] = {};
    CListCtrl m_list;
};
