/*
 * Runs the Bluetooth serial test. OnCreatePort asks the Bluetooth calls for a virtual port on the
 * chosen COM number: as a server on a channel, or as a client to the device's address. It then
 * opens that port as a file, registers a service record for a server, and starts ReadThread. The
 * reader waits on port events, appends received bytes to m_received under m_lock and posts
 * WM_BT_RECEIVED; OnReceived swaps the buffer out and appends it to the received box. Send writes
 * the edit box's text, either by hand or each second from the timer while auto-send is checked.
 * ClosePorts runs before each new port, on failures, in OnDestroy and in the destructor.
 */
#include "BluetoothComDlg.h"

#include "BluetoothResources.h"
#include "UtilBase.h"
#include "core/Files.h"
#include "devices/Serial.h"

namespace {
constexpr UINT_PTR AUTO_SEND_TIMER = 100;
constexpr UINT AUTO_SEND_MS = 1000;
constexpr UINT WM_BT_RECEIVED = WM_APP + 0x11A;
constexpr int KEYBOARD_QWERTY = 1;
constexpr RECT KEYBOARD_RECT = {1, 190, 240, 320};
constexpr int PORT_COUNT = 9;
constexpr int DEFAULT_PORT_INDEX = 3;  // "COM4"
// Up to 1000 characters are read from the edit box. Their converted bytes go into a buffer of
// MAX_SEND_BYTES plus one, so one send writes at most that many bytes.
constexpr int MAX_SEND_CHARS = 1000;
constexpr int MAX_SEND_BYTES = 100;
constexpr DWORD READ_CHUNK = 500;
constexpr DWORD EV_RING_EVENT = 0x0100;
constexpr DWORD EV_EVENT1_EVENT = 0x0800;
// The pairing PIN a server port is given, as this system is configured.
constexpr const WCHAR* DEFAULT_PIN = L"7096";

// This text fills the send box at start, so a send works without typing.
const WCHAR* const TEST_TEXT = L"QWERTYUIOP{}!@#$%^&*()1234567890ASDFGHJKLZXCVBNM<>";

void Message(HWND hOwner, const WCHAR* pszText) { ::MessageBoxW(hOwner, pszText, L"HwProbe", MB_OK); }
}

BEGIN_MESSAGE_MAP(CBluetoothCOMDlg, CDialog)
    ON_BN_CLICKED(IDC_BT_CREATE_PORT, &CBluetoothCOMDlg::OnCreatePort)
    ON_BN_CLICKED(IDC_BT_SEND, &CBluetoothCOMDlg::OnSend)
    ON_BN_CLICKED(IDC_BT_AUTO, &CBluetoothCOMDlg::OnAuto)
    ON_BN_CLICKED(IDC_BT_CLEAR, &CBluetoothCOMDlg::OnClear)
    ON_EN_SETFOCUS(IDC_BT_PIN, &CBluetoothCOMDlg::OnShowKeyboard)
    ON_EN_SETFOCUS(IDC_BT_SEND_TEXT, &CBluetoothCOMDlg::OnShowKeyboard)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_BT_RECEIVED, &CBluetoothCOMDlg::OnReceived)
END_MESSAGE_MAP()

CBluetoothCOMDlg::CBluetoothCOMDlg(CBluetoothProbeCalls& bt, const BtTestDevice& device, CWnd* pParent)
    : CDialog(IDD_BT_COM, pParent), m_bt(bt), m_device(device)
{
}

CBluetoothCOMDlg::~CBluetoothCOMDlg() { ClosePorts(); }

BOOL CBluetoothCOMDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_BT_DEVICE_NAME, m_device.szName);
    // Only server mode enables the PIN box and fills it with the default PIN.
    const bool bServer = m_device.nMode == BT_MODE_SERVER;
    if (bServer) {
        GetDlgItem(IDC_BT_PIN)->EnableWindow(TRUE);
        SetDlgItemText(IDC_BT_PIN, DEFAULT_PIN);
    }
    CString description;
    // Example: description "ASYNC" with channel 3 in client mode shows "ASYNC-3-Client".
    description.Format(L"%s-%d-%s", m_device.szDescription, int(m_device.channel), bServer ? L"Server" : L"Client");
    SetDlgItemText(IDC_BT_DESCRIPTION, description);
    const HWND hPorts = ::GetDlgItem(m_hWnd, IDC_BT_PORT_LIST);
    for (int i = 1; i <= PORT_COUNT; ++i) {
        CString port;
        port.Format(L"COM%d", i);
        ::SendMessageW(hPorts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(port)));
    }
    ::SendMessageW(hPorts, CB_SETCURSEL, DEFAULT_PORT_INDEX, 0);
    SetDlgItemText(IDC_BT_SEND_TEXT, TEST_TEXT);

    LOGFONT lf{};
    if (CFont* pFont = GetFont()) pFont->GetLogFont(&lf);
    // The bold font is two units larger than the dialog's font under either sign convention: -12
    // becomes -14 and 12 becomes 14. If the dialog has no font, lf stays zeroed and the height
    // becomes 2.
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 2 : lf.lfHeight + 2;
    lf.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&lf);
    m_bt.KeySetTextFont(&m_fontBold);
    // The on-screen keyboard is created once here and closed in OnDestroy. The edit boxes' focus
    // handlers only show it.
    m_bt.KeyCreateKeyboard(KEYBOARD_QWERTY, this, &KEYBOARD_RECT, TRUE);
    m_bt.KeySetReceiveWindow(this);
    // The timer runs for the dialog's whole life, but OnTimer sends only while auto-send is on.
    SetTimer(AUTO_SEND_TIMER, AUTO_SEND_MS, nullptr);
    return TRUE;
}

void CBluetoothCOMDlg::OnShowKeyboard()
{
    if (!m_bt.KeyIsKeyboardVisible()) m_bt.KeyShowKeyboard(TRUE);
}

void CBluetoothCOMDlg::ClosePorts()
{
    // Order matters here. The port handle is closed and marked closed before the join. The virtual
    // port is released only after the reader has stopped using the handle.
    if (m_hPort != INVALID_HANDLE_VALUE) {
        m_bt.ComClose(PortInt());  // ends the reader's wait
        m_hPort = INVALID_HANDLE_VALUE;
    }
    if (m_reader.joinable()) m_reader.join();
    if (m_hDevice) {
        m_bt.CloseVirtualComPort(m_hDevice);
        m_hDevice = nullptr;
    }
}

void CBluetoothCOMDlg::OnCreatePort()
{
    // CB_GETCURSEL is zero-based and the list begins at COM1, so row 3 gives port 4. With no
    // selection it returns -1, which gives 0.
    const int nPort = int(::SendDlgItemMessageW(m_hWnd, IDC_BT_PORT_LIST, CB_GETCURSEL, 0, 0)) + 1;
    // Any earlier port and its reader are torn down first, so the dialog holds at most one port
    // and one reader thread.
    ClosePorts();
    const bool bServer = m_device.nMode == BT_MODE_SERVER;
    m_hDevice = bServer ? m_bt.CreateServerVirtualCOMPort(nPort, m_device.channel)
                        : m_bt.CreateClientVirtualCOMPort(nPort, m_device.address, m_device.channel);
    if (m_hDevice == nullptr) {
        Message(m_hWnd, bServer ? L"Create server virtual com port failed" : L"Create client virtual com port failed");
        return;
    }
    CString name;
    name.Format(L"COM%d:", nPort);
    // The virtual port appears under the device name "COMn:". It is opened for reading and writing
    // with share mode 0, so no other opener can share it.
    m_hPort = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hPort == INVALID_HANDLE_VALUE) {
        Message(m_hWnd, L"Open port failed");
        ClosePorts();
        return;
    }
    // A server port is advertised through a service record. Its number is kept in m_nRecord so
    // OnDestroy can deregister it.
    if (bServer && !m_bt.RegisterComService(m_hPort, &m_nRecord)) {
        Message(m_hWnd, L"RegisterComService failed");
        ClosePorts();
        return;
    }
    // Once a port is live, the create button and port list are disabled, so no second OnCreatePort
    // replaces the port under the running reader.
    GetDlgItem(IDC_BT_CREATE_PORT)->EnableWindow(FALSE);
    GetDlgItem(IDC_BT_PORT_LIST)->EnableWindow(FALSE);
    Message(m_hWnd, bServer ? L"Virual server COM port created OK" : L"Virual client COM port created OK");
    // The reader starts last, after every failure path has already returned, so it only ever runs
    // on an opened port.
    m_reader = std::thread(&CBluetoothCOMDlg::ReadThread, this);
}

void CBluetoothCOMDlg::ReadThread()
{
    // The handle is copied once. ClosePorts resetting m_hPort later does not change the handle
    // this thread waits on.
    const HANDLE hPort = m_hPort;
    SetCommMask(hPort, EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_ERR | EV_RING_EVENT | EV_EVENT1_EVENT);
    // A read takes what has arrived: the port's own time-outs would wait for a full buffer.
    COMMTIMEOUTS timeouts{0xFFFFFFFF, 0, 0, 0, 0};
    SetCommTimeouts(hPort, &timeouts);
    RetailMsg(L"CBluetoothCOMDlg: ReadThread started");
    for (;;) {
        DWORD dwEvent = 0;
        // A failed WaitCommEvent is the loop's only way out. Closing the port in ClosePorts is
        // what brings it about.
        if (!WaitCommEvent(hPort, &dwEvent, nullptr)) {
            RetailMsg(L"CBluetoothCOMDlg: WaitCommEvent error");
            RetailMsg(L"CBluetoothCOMDlg: ReadThread quited");
            return;
        }
        if (dwEvent & EV_RXCHAR) {
            BYTE buffer[READ_CHUNK];
            // ComRead takes the handle as an int, the same conversion PortInt makes. Each receive
            // event reads at most READ_CHUNK (500) bytes.
            const int n = m_bt.ComRead(int(reinterpret_cast<intptr_t>(hPort)), buffer, int(sizeof buffer));
            if (n > 0) {
                {
                    std::lock_guard lock(m_lock);
                    // Bytes accumulate until the UI thread takes them. If several posts arrive
                    // before the handler runs, the first run takes everything and the later runs
                    // find the buffer empty and return.
                    m_received.append(reinterpret_cast<const char*>(buffer), size_t(n));
                }
                // Posted: the dialog may be waiting for this thread to end.
                PostMessage(WM_BT_RECEIVED);
            }
        }
        if (dwEvent & EV_ERR) RetailMsg(L"CBluetoothCOMDlg: EV_ERR");
        if (dwEvent & EV_CTS) RetailMsg(L"CBluetoothCOMDlg: EV_CTS");
        if (dwEvent & EV_DSR) RetailMsg(L"CBluetoothCOMDlg: EV_DSR");
        if (dwEvent & EV_RLSD) RetailMsg(L"CBluetoothCOMDlg: EV_RLSD");
        if (dwEvent & EV_RING_EVENT) RetailMsg(L"CBluetoothCOMDlg: EV_RING");
        if (dwEvent & EV_EVENT1_EVENT) RetailMsg(L"CBluetoothCOMDlg: EV_EVENT1");
    }
}

LRESULT CBluetoothCOMDlg::OnReceived(WPARAM, LPARAM)
{
    std::string bytes;
    {
        std::lock_guard lock(m_lock);
        // The swap leaves m_received empty for the reader and holds the lock only for that
        // instant.
        bytes.swap(m_received);
    }
    if (bytes.empty()) return 0;
    CString text;
    GetDlgItemText(IDC_BT_RECEIVED, text);
    if (!text.IsEmpty()) text += L"\r\n";
    // Each byte becomes one UTF-16 unit of the same value, so bytes 0x41 and 0xE9 show as "Aé".
    // Each batch starts on a new line unless the box was empty.
    for (char c : bytes) text += WCHAR(static_cast<unsigned char>(c));
    SetDlgItemText(IDC_BT_RECEIVED, text);
    return 0;
}

bool CBluetoothCOMDlg::Send()
{
    // Nothing is sent without both a virtual port and an opened handle. OnSend reports the
    // refusal; the timer ignores it.
    if (m_hDevice == nullptr || m_hPort == INVALID_HANDLE_VALUE) return false;
    WCHAR szText[MAX_SEND_CHARS + 1] = {};
    GetDlgItemText(IDC_BT_SEND_TEXT, szText, MAX_SEND_CHARS + 1);
    char szBytes[MAX_SEND_BYTES + 1] = {};
    // The converter gets the text's length in characters and returns the number of bytes it wrote.
    // That byte count is what ComWrite sends.
    const int cbText = WStrToMStr(szText, int(wcslen(szText)), szBytes, MAX_SEND_BYTES + 1);
    m_bt.ComWrite(PortInt(), reinterpret_cast<const BYTE*>(szBytes), cbText);
    return true;
}

void CBluetoothCOMDlg::OnSend()
{
    if (!Send()) Message(m_hWnd, L"COM port not open");
}

void CBluetoothCOMDlg::OnAuto()
{
    // While auto-send is checked the Send button is disabled, so text goes out only from the
    // timer, once per second.
    m_bAutoSend = IsDlgButtonChecked(IDC_BT_AUTO) == BST_CHECKED;
    GetDlgItem(IDC_BT_SEND)->EnableWindow(!m_bAutoSend);
}

void CBluetoothCOMDlg::OnClear() { SetDlgItemText(IDC_BT_RECEIVED, L""); }

void CBluetoothCOMDlg::OnTimer(UINT_PTR nIdEvent)
{
    // m_bInTimer keeps a nested tick from starting a second send while one is running.
    if (nIdEvent == AUTO_SEND_TIMER && !m_bInTimer) {
        m_bInTimer = TRUE;
        if (m_bAutoSend) Send();
        m_bInTimer = FALSE;
    }
    CDialog::OnTimer(nIdEvent);
}

void CBluetoothCOMDlg::OnDestroy()
{
    // The service record is removed before ClosePorts. The destructor calls ClosePorts again, but
    // by then the cleared handles and the joined thread make that call do nothing.
    CDialog::OnDestroy();
    m_bt.KeyCloseKeyboard();
    m_fontBold.DeleteObject();
    KillTimer(AUTO_SEND_TIMER);
    if (m_nRecord) {
        m_bt.DeregisterComService(m_nRecord);
        m_nRecord = 0;
    }
    ClosePorts();
}
