/*
 * Runs the socket half of the Bluetooth test: a client connects on demand and sends the edit box's
 * text to the chosen device, and a server starts a detached thread that listens on the terminal's
 * channel and keeps the newest accepted connection. Both sockets live in a shared Sockets block,
 * so the dialog and a thread that outlives it can each close them. Either side clears a slot
 * before closing the socket it held, so each handle is closed once. OnDestroy sets bClosed and
 * closes both sockets, which ends the thread's accept. The destructor closes again, which does
 * nothing once the slots are empty, and releases Winsock only if OnInitDialog started it.
 */
#include "BluetoothNetDlg.h"

#include "BluetoothResources.h"
#include "UtilBase.h"

namespace {
constexpr int LISTEN_BACKLOG = 5;
// Up to 1000 characters are read from the edit box, but only up to MAX_SEND_BYTES bytes of
// converted text are sent.
constexpr int MAX_SEND_CHARS = 1000;
constexpr int MAX_SEND_BYTES = 100;
const WCHAR* const TEST_TEXT = L"QWERTYUIOP{}!@#$%^&*()1234567890ASDFGHJKLZXCVBNM<>";

void Message(HWND hOwner, const WCHAR* pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }

// The exchange empties the slot before the close, so when the dialog and the server thread race,
// only the one that took the handle closes it.
void CloseSocket(std::atomic<SOCKET>& s)
{
    const SOCKET old = s.exchange(INVALID_SOCKET);
    if (old != INVALID_SOCKET) closesocket(old);
}

// Listens on the channel of the terminal's adapter and takes connections
// until the listening socket is closed. Its boxes belong to no window: the
// dialog may be gone when it ends.
void ServerThread(std::shared_ptr<CBluetoothNetDlg::Sockets> sockets, int nChannel)
{
    const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    SOCKADDR_BTH local{};
    local.addressFamily = AF_BTH;
    // Address 0 binds to the local adapter, with the chosen device's channel as the port.
    local.btAddr = 0;
    local.port = ULONG(nChannel);
    if (s == INVALID_SOCKET || bind(s, &local, sizeof local) != 0 || listen(s, LISTEN_BACKLOG) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        Message(nullptr, L"BT server error");
        return;
    }
    // The box blocks this thread until it is dismissed, and the socket is published only
    // afterwards, which is why bClosed is checked next.
    Message(nullptr, L"BT server waiting");
    sockets->main = s;
    // The dialog may have closed while the box was up, with no socket yet
    // to close: the listening socket would then wait in accept for ever and
    // keep the channel.
    if (sockets->bClosed) {
        SOCKET expected = s;
        // The socket is closed only if the slot still holds it, so nothing is closed twice when
        // OnDestroy already emptied the slot.
        if (sockets->main.compare_exchange_strong(expected, INVALID_SOCKET)) closesocket(s);
    }
    for (;;) {
        SOCKADDR_BTH peer{};
        int cbPeer = sizeof peer;
        const SOCKET accepted = accept(s, &peer, &cbPeer);
        // Accept fails once the listening socket is closed, which is how the dialog ends this
        // loop.
        if (accepted == INVALID_SOCKET) break;
        const SOCKET old = sockets->accepted.exchange(accepted);
        if (old != INVALID_SOCKET) closesocket(old);  // the newest connection is the one served
    }
    SOCKET expected = s;
    if (sockets->main.compare_exchange_strong(expected, INVALID_SOCKET)) closesocket(s);
    Message(nullptr, L"BT server Quit");
}
}

BEGIN_MESSAGE_MAP(CBluetoothNetDlg, CDialog)
    ON_BN_CLICKED(IDC_BT_CREATE_SOCKET, &CBluetoothNetDlg::OnCreateSocket)
    ON_BN_CLICKED(IDC_BT_SEND, &CBluetoothNetDlg::OnSend)
    ON_BN_CLICKED(IDC_BT_CLEAR, &CBluetoothNetDlg::OnClear)
    ON_BN_CLICKED(IDC_BT_NET_OK, &CBluetoothNetDlg::OnExit)
    ON_BN_CLICKED(IDC_BT_NET_EXIT, &CBluetoothNetDlg::OnExit)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBluetoothNetDlg::CBluetoothNetDlg(const BtTestDevice& device, CWnd* pParent)
    : CDialog(IDD_BT_NET, pParent), m_device(device)
{
}

// After OnDestroy both slots are already INVALID_SOCKET, so these calls only matter if the window
// was never destroyed.
CBluetoothNetDlg::~CBluetoothNetDlg()
{
    CloseSocket(m_sockets->main);
    CloseSocket(m_sockets->accepted);
    if (m_bStarted) WSACleanup();
}

BOOL CBluetoothNetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    WSADATA data{};
    // Asks for Winsock 2.2; cleanup in the destructor is paired with this call only when it
    // succeeds.
    m_bStarted = WSAStartup(0x0202, &data) == 0;
    SetDlgItemText(IDC_BT_DEVICE_NAME, m_device.szName);
    CString description;
    // Shows, for example, "desc-3-Client" for channel 3 in client mode.
    description.Format(L"%s-%d-%s", m_device.szDescription, int(m_device.channel),
                       m_device.nMode == BT_MODE_SERVER ? L"Server" : L"Client");
    SetDlgItemText(IDC_BT_DESCRIPTION, description);
    SetDlgItemText(IDC_BT_SEND_TEXT, TEST_TEXT);
    return TRUE;
}

void CBluetoothNetDlg::OnCreateSocket()
{
    if (m_device.nMode == BT_MODE_SERVER) {
        // The thread gets its own copy of the shared pointer, so the Sockets block stays alive
        // after the dialog is gone.
        std::thread(ServerThread, m_sockets, int(m_device.channel)).detach();
        return;
    }
    const SOCKET s = WSASocket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM, nullptr, 0, 0);
    bool bConnected = false;
    if (s == INVALID_SOCKET) {
        Message(m_hWnd, L"Error1");
    } else {
        SOCKADDR_BTH remote{};
        remote.addressFamily = AF_BTH;
        remote.btAddr = m_device.address;
        remote.port = m_device.channel;
        if (connect(s, &remote, sizeof remote) != 0) {
            closesocket(s);
            Message(m_hWnd, L"Error2");
        } else {
            bConnected = true;
        }
    }
    if (!bConnected) {
        Message(m_hWnd, L"Create Client Socket failed");
        return;
    }
    // Any earlier socket in the slot is closed before the new connection takes its place.
    CloseSocket(m_sockets->main);
    m_sockets->main = s;
    Message(m_hWnd, L"Create Client Socket OK");
    GetDlgItem(IDC_BT_CREATE_SOCKET)->EnableWindow(FALSE);
}

void CBluetoothNetDlg::OnSend()
{
    // For a server this is the listening socket, so a server that is not listening yet is refused
    // here before the accepted one is checked.
    if (m_sockets->main.load() == INVALID_SOCKET) {
        Message(m_hWnd, L"connection not created");
        return;
    }
    const bool bServer = m_device.nMode == BT_MODE_SERVER;
    const SOCKET target = bServer ? m_sockets->accepted.load() : m_sockets->main.load();
    if (target == INVALID_SOCKET) {
        Message(m_hWnd, L"not accepted connection");
        return;
    }
    WCHAR szText[MAX_SEND_CHARS + 1] = {};
    GetDlgItemText(IDC_BT_SEND_TEXT, szText, MAX_SEND_CHARS + 1);
    char szBytes[MAX_SEND_BYTES + 1] = {};
    // The byte count this conversion returns is what is sent, bounded by the 101-byte buffer.
    const int cbText = WStrToMStr(szText, int(wcslen(szText)), szBytes, MAX_SEND_BYTES + 1);
    send(target, szBytes, cbText, 0);
}

void CBluetoothNetDlg::OnClear()
{
    SetDlgItemText(IDC_BT_RECEIVED, L"");
    m_received.Empty();
}

void CBluetoothNetDlg::OnExit() { EndDialog(IDOK); }

void CBluetoothNetDlg::OnDestroy()
{
    CDialog::OnDestroy();
    // Closing the listening socket ends the server thread's accept.
    m_sockets->bClosed = true;
    CloseSocket(m_sockets->main);
    CloseSocket(m_sockets->accepted);
}
