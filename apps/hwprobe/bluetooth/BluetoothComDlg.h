// CBluetoothCOMDlg: creates a Bluetooth virtual serial port, as a client of
// the chosen device or as a server of the terminal, then sends the text of
// its edit box and shows what arrives.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "BluetoothMainDlg.h"
#include "ui/Afx.h"

class CBluetoothCOMDlg : public CDialog
{
public:
    CBluetoothCOMDlg(CBluetoothProbeCalls& bt, const BtTestDevice& device, CWnd* pParent = nullptr);
    ~CBluetoothCOMDlg() override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCreatePort();
    afx_msg void OnSend();
    afx_msg void OnAuto();
    afx_msg void OnClear();
    afx_msg void OnShowKeyboard();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnReceived(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadThread();
    bool Send();
    void ClosePorts();
    int PortInt() const { return int(reinterpret_cast<intptr_t>(m_hPort)); }

    CBluetoothProbeCalls& m_bt;
    BtTestDevice m_device;
    HANDLE m_hPort = INVALID_HANDLE_VALUE;  // the opened "COMn:"
    HANDLE m_hDevice = nullptr;             // the virtual port
    ULONG m_nRecord = 0;                    // the service record of a server port
    BOOL m_bAutoSend = FALSE;
    BOOL m_bInTimer = FALSE;
    CFont m_fontBold;
    std::thread m_reader;
    std::mutex m_lock;
    std::string m_received;  // bytes the reader took, not yet shown
};
