// CTcpClientPanel: the TCP client test that the GPRS and Wi-Fi test dialogs
// carry. It connects a client socket to a typed server address and port,
// sends a typed text (UTF-16LE) or a 10 KB block, shows what the server
// sends back (polled every 200 ms on the owner's timer 100), and handles
// NetSock's event message. The owning dialog lays the controls out in its
// template with the ids below, forwards its handlers to the panel, and
// checks its own precondition (link up, module powered) before Connect.
#pragma once

#include <string>

#include "NetSock.h"
#include "PanelWinsock.h"
#include "ui/Afx.h"

enum : UINT {
    IDC_TCP_SEND_TEXT = 1019,     // multi-line edit: the text to send
    IDC_TCP_CLEAR = 1024,
    IDC_TCP_SERVER_IP = 1046,
    IDC_TCP_SERVER_PORT = 1047,
    IDC_TCP_RECEIVED = 1051,      // multi-line read-only edit
    IDC_TCP_CONNECT = 1052,
    IDC_TCP_SEND10K = 1054,
    IDC_TCP_SEND = 1060,
};

// How the two dialogs' panels differ.
struct TcpPanelStyle {
    UINT nCloseId;                  // GPRS 1058 "CloseSock", Wi-Fi 1059 "Disconnect"
    const WCHAR* pszServerAddress;  // the default text of IDC_TCP_SERVER_IP
    bool bSendOnlyWhileConnected;   // GPRS: Send and Send10K need the socket and the flag
    bool bSocketErrorWithCode;      // GPRS: "Socket create error %d" with the error number
    bool bDisableCloseOnEsockClose; // Wi-Fi: NetSock's close event also greys the close button
    bool bReportUnknownEvents;      // Wi-Fi: "ESOCK UNKNOWN Msg"
};

// The test socket: one per dialog class, for the whole process.
struct TcpPanelSocket {
    int fd = -1;
    bool bConnected = false;
};

class CTcpClientPanel
{
public:
    static constexpr UINT_PTR POLL_TIMER = 100;
    static constexpr UINT POLL_MS = 200;
    static constexpr size_t MAX_RECEIVED_CHARS = 20480;
    static constexpr int NETSOCK_BUFFER_BYTES = 20480;

    CTcpClientPanel(CDialog& owner, const TcpPanelStyle& style, TcpPanelSocket& socket, CPanelWinsock& winsock);
    ~CTcpClientPanel();
    CTcpClientPanel(const CTcpClientPanel&) = delete;
    CTcpClientPanel& operator=(const CTcpClientPanel&) = delete;

    // From the owner's DoDataExchange: the address (at most 15 characters) and the port.
    void DoDataExchange(CDataExchange* pDX);
    static constexpr WORD WINSOCK_VERSION = 0x0202;

    // From the owner's OnInitDialog: default texts, keyboard font and
    // keyboard, the poll timer, then Winsock unless the owner started it
    // already.
    void SetUp();
    // Winsock 2.2 for the panel; a refusal is shown and the panel goes on.
    // The GPRS test starts it before the rest of its set-up.
    void StartWinsock();
    // From the owner's OnDestroy: the timer, keyboard and font, then the
    // test socket and Winsock. The Wi-Fi test ends its wireless service
    // between the two halves.
    void TearDown()
    {
        TearDownKeyboard();
        TearDownSocket();
    }
    void TearDownKeyboard();
    void TearDownSocket();

    void Connect();   // after the owner's precondition held
    void Close();
    void Send();
    void Send10K();
    void Clear();
    void Poll();      // the owner's timer 100
    LRESULT OnEsockNotify(WPARAM wParam, LPARAM lParam);
    // Focus on the address or port shows the keyboard.
    void OnAddressFocus();
    // "OK" and "Exit": closes the NetSock socket, then ends the dialog with IDOK.
    void EndWithOk();

    const std::wstring& ReceivedText() const { return m_received; }

private:
    void Message(LPCTSTR pszText);
    void ShowConnected(bool bConnected);
    bool MaySend() const;
    void SendBytes(const void* pData, size_t cbData);

    CDialog& m_owner;
    TcpPanelStyle m_style;
    TcpPanelSocket& m_socket;
    CPanelWinsock& m_winsock;
    bool m_bWinsockAsked = false;
    bool m_bWinsockStarted = false;
    std::wstring m_received;
    CString m_strServerIp;
    int m_nServerPort = 0;
    CFont m_fontKeyboard;
    SOCKET m_hNetSock = INVALID_SOCKET;
    BYTE m_netSockBuffer[NETSOCK_BUFFER_BYTES] = {};
    int m_cbNetSock = 0;
};
