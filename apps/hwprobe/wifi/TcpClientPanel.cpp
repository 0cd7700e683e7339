// The TCP client test panel over POSIX sockets and NetSock's events.
#include "TcpClientPanel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "SoftKeys.h"
#include "UtilBase.h"
#include "core/Strings.h"

namespace {
const WCHAR* const DEFAULT_SEND_TEXT = L"1234567890abcedfghijklmnopqrstuvwxyz";
const WCHAR* const DEFAULT_PORT = L"5002";
// The keyboard takes the digits and the full stop of an address.
const char ADDRESS_CHARS[] = ".0123456789";
// 5120 UTF-16 units, which Utf16LeFromWide turns into 10240 bytes for Send10K.
constexpr size_t BLOCK_UNITS = 5120;
// The most bytes one recv takes; the receive buffers have two extra zeroed slots so the text
// always ends in a terminator.
constexpr int RECEIVE_CHUNK = 510;
// Room for the address text read in Connect; each buffer adds one for the terminator.
constexpr int ADDRESS_CHARS_MAX = 31;
}

// The panel keeps references to all four, so the owner dialog, style, socket and Winsock object
// must outlive it.
CTcpClientPanel::CTcpClientPanel(CDialog& owner, const TcpPanelStyle& style, TcpPanelSocket& socket,
                                 CPanelWinsock& winsock)
    : m_owner(owner), m_style(style), m_socket(socket), m_winsock(winsock)
{
}

CTcpClientPanel::~CTcpClientPanel()
{
    // Only the NetSock handle is closed here; the POSIX descriptor in m_socket is closed only by
    // Close or TearDownSocket.
    if (m_hNetSock != INVALID_SOCKET) ESOCK_CloseSocket(m_hNetSock);
}

void CTcpClientPanel::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_TCP_SERVER_IP, m_strServerIp);
    DDV_MaxChars(pDX, m_strServerIp, 15);
    DDX_Text(pDX, IDC_TCP_SERVER_PORT, m_nServerPort);
}

void CTcpClientPanel::Message(LPCTSTR pszText) { ::MessageBoxW(m_owner.m_hWnd, pszText, L"HwProbe", MB_OK); }

void CTcpClientPanel::SetUp()
{
    m_owner.SetDlgItemText(IDC_TCP_SEND_TEXT, DEFAULT_SEND_TEXT);
    m_owner.SetDlgItemText(IDC_TCP_SERVER_IP, m_style.pszServerAddress);
    m_owner.SetDlgItemText(IDC_TCP_SERVER_PORT, DEFAULT_PORT);

    LOGFONT font{};
    if (CFont* pFont = m_owner.GetFont()) pFont->GetLogFont(&font);
    // The height grows by 4 in size whatever its sign, so a negative height of -12 becomes -16 and
    // a positive 12 becomes 16.
    font.lfHeight = font.lfHeight > 0 ? font.lfHeight + 4 : font.lfHeight - 4;
    font.lfWeight = 700;
    m_fontKeyboard.CreateFontIndirect(&font);
    KEY_SetTextFont(&m_fontKeyboard);
    const RECT rcKeyboard{1, 190, 240, 320};
    KEY_CreateKeyboard(1, &m_owner, &rcKeyboard, TRUE, 0);
    KEY_SetReceiveWindow(&m_owner);
    // 11 is the count of characters in ADDRESS_CHARS, the full stop and ten digits.
    KEY_AddCharsFilter(ADDRESS_CHARS, 11, TRUE);
    KEY_SetKeyboardMode(2);
    m_owner.SetTimer(POLL_TIMER, POLL_MS, nullptr);
    // The asked flag keeps a repeated SetUp from starting Winsock again; TearDownSocket clears it
    // so the next SetUp asks afresh.
    if (!m_bWinsockAsked) StartWinsock();
}

void CTcpClientPanel::StartWinsock()
{
    // Marked as asked before the attempt, so a failed start-up is not retried until TearDownSocket
    // resets the flag.
    m_bWinsockAsked = true;
    // The panel goes on without it: its sockets are the host's.
    m_bWinsockStarted = m_winsock.Startup(WINSOCK_VERSION) == 0;
    if (!m_bWinsockStarted) Message(L"Error at WSAStartup()");
}

void CTcpClientPanel::TearDownKeyboard()
{
    m_owner.KillTimer(POLL_TIMER);
    KEY_CloseKeyboard();
    m_fontKeyboard.DeleteObject();
}

void CTcpClientPanel::TearDownSocket()
{
    if (m_socket.fd >= 0) {
        ::close(m_socket.fd);
        m_socket.fd = -1;
    }
    // A clean-up without its start-up would end another user's in the process.
    if (m_bWinsockStarted) m_winsock.Cleanup();
    // Both flags are reset so the panel can be set up again from scratch.
    m_bWinsockStarted = false;
    m_bWinsockAsked = false;
}

void CTcpClientPanel::OnAddressFocus()
{
    if (!KEY_IsKeyboardVisible()) KEY_ShowKeyboard(TRUE);
}

void CTcpClientPanel::ShowConnected(bool bConnected)
{
    auto enable = [&](UINT nId, bool bEnable) {
        if (CWnd* pItem = m_owner.GetDlgItem(int(nId))) pItem->EnableWindow(bEnable);
    };
    enable(IDC_TCP_CONNECT, !bConnected);
    // The close button's id comes from the style, since panels sharing this code use different ids
    // for it.
    enable(m_style.nCloseId, bConnected);
    enable(IDC_TCP_SEND, bConnected);
    enable(IDC_TCP_SEND10K, bConnected);
}

void CTcpClientPanel::Connect()
{
    if (m_socket.fd >= 0) {
        Message(L"Already connected, close first");
        return;
    }
    m_owner.UpdateData(TRUE);   // the framework has told what it refused
    WCHAR szAddress[ADDRESS_CHARS_MAX + 1] = {};
    m_owner.GetDlgItemText(IDC_TCP_SERVER_IP, szAddress, ADDRESS_CHARS_MAX + 1);
    const int nLength = int(std::wcslen(szAddress));
    if (nLength < 7) {
        Message(L"Invalid IP");
        return;
    }
    char szNarrow[ADDRESS_CHARS_MAX + 1] = {};
    WStrToMStr(szAddress, nLength, szNarrow, ADDRESS_CHARS_MAX + 1);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (m_style.bSocketErrorWithCode) MsgError(L"Socket create error %d", errno);
        else Message(L"Socket create error");
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::inet_addr(szNarrow);
    // m_nServerPort was refreshed from the dialog by the UpdateData call above and is cut to 16
    // bits here.
    address.sin_port = htons(static_cast<uint16_t>(m_nServerPort));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        Message(L"Failed to connect.");
        return;
    }
    m_socket.fd = fd;
    // The poll's timer keeps ticking under this box: the flag comes after
    // it, so nothing is read before the user has seen it.
    Message(L"connected!");
    m_socket.bConnected = true;
    // The socket becomes non-blocking only after connect, so connect itself waits for the peer,
    // while later receives in Poll never block the timer.
    const int nFlags = ::fcntl(fd, F_GETFL);
    if (nFlags < 0 || ::fcntl(fd, F_SETFL, nFlags | O_NONBLOCK) != 0) {
        ::close(fd);
        m_socket.fd = -1;
        m_socket.bConnected = false;
        Message(L"ioctlsocket error");
        return;
    }
    ShowConnected(true);
}

void CTcpClientPanel::Close()
{
    if (m_socket.fd < 0) return;
    ::close(m_socket.fd);
    m_socket.fd = -1;
    m_socket.bConnected = false;
    ShowConnected(false);
}

bool CTcpClientPanel::MaySend() const
{
    // Without this style flag sending is always allowed; SendBytes still does nothing when there
    // is no descriptor.
    if (m_style.bSendOnlyWhileConnected) return m_socket.fd >= 0 && m_socket.bConnected;
    return true;
}

// A send on no socket fails like a send on a closed one; neither is reported.
void CTcpClientPanel::SendBytes(const void* pData, size_t cbData)
{
    // MSG_NOSIGNAL makes a send to a peer that has gone return an error instead of raising
    // SIGPIPE; the result is discarded.
    if (m_socket.fd >= 0) [[maybe_unused]] ssize_t n = ::send(m_socket.fd, pData, cbData, MSG_NOSIGNAL);
}

void CTcpClientPanel::Send()
{
    if (!MaySend()) return;
    CString text;
    m_owner.GetDlgItemText(IDC_TCP_SEND_TEXT, text);
    if (text.GetLength() < 1) return;
    // Text is sent as UTF-16LE, so "abc" goes out as 6 bytes.
    const std::vector<BYTE> bytes = Utf16LeFromWide(std::wstring_view(text.GetString(), size_t(text.GetLength())));
    SendBytes(bytes.data(), bytes.size());
}

void CTcpClientPanel::Send10K()
{
    if (!MaySend()) return;
    std::wstring block(BLOCK_UNITS, L'0');
    // The first unit is B and the last is E, with zeros between, so a receiver can see where each
    // 10K block starts and ends.
    block.front() = L'B';
    block.back() = L'E';
    const std::vector<BYTE> bytes = Utf16LeFromWide(block);
    SendBytes(bytes.data(), bytes.size());
}

void CTcpClientPanel::Clear()
{
    m_received.clear();
    m_owner.SetDlgItemText(IDC_TCP_RECEIVED, L"");
}

void CTcpClientPanel::Poll()
{
    if (m_socket.fd < 0 || !m_socket.bConnected) return;
    pollfd fd{m_socket.fd, POLLIN | POLLPRI, 0};
    // A zero timeout makes this a check without waiting; no event or an error both return at once.
    if (::poll(&fd, 1, 0) <= 0) return;
    // Urgent data is the one exception a connected socket reports. A peer
    // that resets or hangs up only makes it readable: that read fails or
    // comes back empty, and the panel stays as it is.
    if ((fd.revents & POLLPRI) != 0) {
        m_received += L"\r\n sock error....";
        m_owner.SetDlgItemText(IDC_TCP_RECEIVED, m_received.c_str());
        Close();
        return;
    }
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char buffer[RECEIVE_CHUNK + 2] = {};
    const ssize_t cbRead = ::recv(m_socket.fd, buffer, RECEIVE_CHUNK, 0);
    if (cbRead < 1) return;
    // Once the received text reaches MAX_RECEIVED_CHARS it is emptied before the new chunk is
    // added.
    if (m_received.size() >= MAX_RECEIVED_CHARS) m_received.clear();
    // Each new chunk goes on its own line once more than one character has been shown.
    if (m_received.size() > 1) m_received += L"\r\n";
    WCHAR szText[RECEIVE_CHUNK + 2] = {};
    AStrToWStr(buffer, szText, RECEIVE_CHUNK + 2);
    if (szText[0] != L'\0') {
        m_received += szText;
        m_owner.SetDlgItemText(IDC_TCP_RECEIVED, m_received.c_str());
    }
}

LRESULT CTcpClientPanel::OnEsockNotify(WPARAM wParam, LPARAM lParam)
{
    const SOCKET* pSocket = reinterpret_cast<const SOCKET*>(lParam);
    // lParam points to the socket the event is for; only when the panel holds a NetSock handle and
    // it matches does the event count as this panel's.
    const bool bOurs = pSocket != nullptr && m_hNetSock != INVALID_SOCKET && *pSocket == m_hNetSock;
    switch (wParam) {
    // Connected and the closed box are shown for any socket, not just the panel's.
    case ESOCK_EVT_CONNECTED:
        Message(L"Connected");
        break;
    case ESOCK_EVT_CLOSED:
        Message(L"CLOSE");
        if (bOurs) {
            ESOCK_CloseSocket(m_hNetSock);
            m_hNetSock = INVALID_SOCKET;
            if (CWnd* pConnect = m_owner.GetDlgItem(IDC_TCP_CONNECT)) pConnect->EnableWindow(TRUE);
            if (m_style.bDisableCloseOnEsockClose)
                if (CWnd* pClose = m_owner.GetDlgItem(int(m_style.nCloseId))) pClose->EnableWindow(FALSE);
        }
        break;
    case ESOCK_EVT_DATA:
        if (bOurs) {
            const int cbWaiting = ESOCK_GetDataLength(m_hNetSock);
            // The data is appended after what is already held, with room limited to what is left
            // of the buffer, and the count returned is added to m_cbNetSock.
            m_cbNetSock += ESOCK_GetData(m_hNetSock, m_netSockBuffer + m_cbNetSock, NETSOCK_BUFFER_BYTES - m_cbNetSock,
                                         cbWaiting);
        }
        break;
    default:
        if (m_style.bReportUnknownEvents) Message(L"ESOCK UNKNOWN Msg");
        break;
    }
    // Every event, known or not, is answered with 0.
    return 0;
}

void CTcpClientPanel::EndWithOk()
{
    if (m_hNetSock != INVALID_SOCKET) {
        ESOCK_CloseSocket(m_hNetSock);
        // Resetting the handle keeps the destructor from closing it a second time.
        m_hNetSock = INVALID_SOCKET;
    }
    m_owner.EndDialog(IDOK);
}
