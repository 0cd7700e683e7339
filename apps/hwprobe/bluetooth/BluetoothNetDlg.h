// CBluetoothNetDlg: the same test as the serial port one over an RFCOMM
// socket: a client connected to the chosen device's channel, or a server
// on the terminal's channel that takes one connection after another.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "BluetoothMainDlg.h"
#include "bluetooth/Bluetooth.h"
#include "ui/Afx.h"

class CBluetoothNetDlg : public CDialog
{
public:
    CBluetoothNetDlg(const BtTestDevice& device, CWnd* pParent = nullptr);
    ~CBluetoothNetDlg() override;

    // The sockets, shared with the server thread, which may outlive the dialog.
    struct Sockets {
        std::atomic<SOCKET> main{INVALID_SOCKET};      // listening (server) or connected (client)
        std::atomic<SOCKET> accepted{INVALID_SOCKET};  // the server's connection
        std::atomic<bool> bClosed{false};              // the dialog has gone
    };

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCreateSocket();
    afx_msg void OnSend();
    afx_msg void OnClear();
    afx_msg void OnExit();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BtTestDevice m_device;
    std::shared_ptr<Sockets> m_sockets = std::make_shared<Sockets>();
    bool m_bStarted = false;  // Winsock
    CString m_received;
};
