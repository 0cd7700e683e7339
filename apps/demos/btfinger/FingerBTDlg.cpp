// The Bluetooth finger transfer dialog.
#include "FingerBTDlg.h"

#include <algorithm>
#include <new>

#include "BtFingerResources.h"
#include "DemosSkin.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Sync.h"

namespace {
// This is a one-shot timer that re-enables Send and Exit 6000 ms after the radio is switched on.
constexpr UINT_PTR TIMER_POWER_UP = 99;
constexpr UINT POWER_UP_MS = 6000;
constexpr int MODULE_BLUETOOTH = 4;
constexpr int PREVIEW_INSET = 2;
constexpr int READER_PRIORITY = 3;
constexpr DWORD SERVER_SETTLE_MS = 300;
// Port items run COM1 to COM15, and channel items run ch0 to ch10.
constexpr int PORT_COUNT = 15;
constexpr int CHANNEL_COUNT = 11;
constexpr int FIRST_PORT_INDEX = 3;      // "COM4"
constexpr int FIRST_CHANNEL_INDEX = 4;   // "ch4"

constexpr BYTE COMMAND_FINGER = 0x61;
constexpr BYTE SUB_FINGER = 0, SUB_MISSING = 8, SUB_CANCEL = 9;
constexpr BYTE TYPE_RECORD = 2, TYPE_PLAIN = 0;
// ReadFile stops at this count, so only the first 512000 bytes of a longer file are sent.
constexpr DWORD FINGER_FILE_MAX = 512000;
const wchar_t* const FINGER_FILE = L"/Storage Card/0009.WSQ";
// Both blocks of OnSendChars are this long; the aggregate initialiser zero-fills whatever the
// listed characters leave.
constexpr size_t RAW_BLOCK = 100;
const wchar_t* const CAPTION = L"Demos";

// Presses of "Send" since the program started.
int s_nSendPresses = 0;
}

BEGIN_MESSAGE_MAP(CFingerBTDlg, CColorBkDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_BT_CAPTURE, &CFingerBTDlg::OnCapture)
    ON_BN_CLICKED(IDC_BT_SEND, &CFingerBTDlg::OnSend)
    ON_BN_CLICKED(IDC_BT_VIRTUAL_COM, &CFingerBTDlg::OnVirtualCom)
    ON_BN_CLICKED(IDC_BT_SEND_CHARS, &CFingerBTDlg::OnSendChars)
    ON_BN_CLICKED(IDC_BT_SEND_FINGER, &CFingerBTDlg::OnSendFinger)
    ON_BN_CLICKED(IDC_BT_MISSING_FINGER, &CFingerBTDlg::OnMissingFinger)
    ON_BN_CLICKED(IDC_BT_USER_CANCEL, &CFingerBTDlg::OnUserCancel)
END_MESSAGE_MAP()

CFingerBTDlg::CFingerBTDlg(CDemosCalls& calls, CWnd* pParent)
    : CColorBkDialog(IDD_FINGER_BT, pParent), m_camera(calls.Camera()), m_bt(calls.BtFinger())
{
}

CFingerBTDlg::~CFingerBTDlg()
{
    // Normally all gone with the window already.
    StopReader();
    // The event is closed only after the reader is gone, because the reader's BtLink holds the
    // same handle.
    if (m_hAckEvent) CloseHandle(m_hAckEvent);
}

void CFingerBTDlg::SetStatus(LPCTSTR pszText) { SetDlgItemText(IDC_BT_STATUS, pszText); }

void CFingerBTDlg::EnableControl(UINT nId, BOOL bEnable)
{
    if (CWnd* pControl = GetDlgItem(int(nId))) pControl->EnableWindow(bEnable);
}

BOOL CFingerBTDlg::OnInitDialog()
{
    // The base set-up runs first so the controls exist before they are subclassed and given fonts.
    CColorBkDialog::OnInitDialog();
    // The common set-up, but this dialog's texts stay as they are.
    MoveWindow(0, 22, 240, 298);
    SetDlgFont(g_nFontSize);
    SetBkColor(DEMOS_BACK);
    SetTextColor(DEMOS_TEXT);
    m_bTransparentStatic = TRUE;
    m_bTransparentButton = TRUE;
    CreateBigFont(5, TRUE);
    CreateSmallFont(1, FALSE);
    m_btnExit.SubclassDlgItem(IDCANCEL, this);
    UseBigFont(*this, {IDCANCEL, IDC_BT_TITLE, IDC_BT_CAPTURE, IDC_BT_SEND});
    if (CWnd* pStatus = GetDlgItem(IDC_BT_STATUS)) pStatus->SetFont(&m_fontSmall);
    m_preview.SubclassDlgItem(IDC_BT_PREVIEW, this);
    // Auto-reset and unsignalled, this one event serves every send and the reader thread through
    // Link().
    m_hAckEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);

    // A radio just switched on needs a while before it serves.
    if (m_bt.GetWirelessPowerState(MODULE_BLUETOOTH) == 0) {
        m_bt.OpenWirelessPower(MODULE_BLUETOOTH, 1);
        // This happens only when the radio was off; with the radio already on, no timer is set and
        // the controls stay enabled.
        EnableControl(IDC_BT_SEND, FALSE);
        EnableControl(IDCANCEL, FALSE);
        SetTimer(TIMER_POWER_UP, POWER_UP_MS, nullptr);
    }

    m_cbPort.SubclassDlgItem(IDC_BT_PORT, this);
    m_cbChannel.SubclassDlgItem(IDC_BT_CHANNEL, this);
    for (int n = 1; n <= PORT_COUNT; ++n) {
        CString item;
        item.Format(L"COM%d", n);
        m_cbPort.AddString(item);
    }
    m_cbPort.SetCurSel(FIRST_PORT_INDEX);
    for (int n = 0; n < CHANNEL_COUNT; ++n) {
        CString item;
        // Channel items start at ch0, so the index is the channel number; port items start at
        // COM1, so SelectedPort adds one.
        item.Format(L"ch%d", n);
        m_cbChannel.AddString(item);
    }
    m_cbChannel.SetCurSel(FIRST_CHANNEL_INDEX);

    m_camera.CameraInit();
    m_camera.GetSizeInfo(CAM_KIND_FINGER, &m_info);
    // OnSendFinger later overwrites this with 512000. OnCapture then passes that size to Capture
    // and grows the buffer to the larger of it and rawSize.
    m_nSampleSize = m_info.rawSize;
    CString status;
    status.Format(L"Width:%d  Hegith:%d  SampleSize:%d", m_info.rawWidth, m_info.rawHeight, m_info.rawSize);
    SetStatus(status);

    CRect rc(0, 0, 0, 0);
    m_preview.GetWindowRect(&rc);
    ScreenToClient(&rc);
    // The preview rectangle is taken in client coordinates and shrunk by 2 pixels on every side.
    rc.DeflateRect(PREVIEW_INSET, PREVIEW_INSET);
    return m_camera.OpenCamera(CAM_KIND_FINGER, m_hWnd, &rc, 0) ? TRUE : FALSE;
}

void CFingerBTDlg::OnTimer(UINT_PTR nIdEvent)
{
    // Timers other than the power-up one go to the base class.
    if (nIdEvent != TIMER_POWER_UP) {
        CColorBkDialog::OnTimer(nIdEvent);
        return;
    }
    // The timer is killed on its first tick, so the controls are enabled exactly once.
    KillTimer(TIMER_POWER_UP);
    SetStatus(L" Bluetooth Ready..");
    EnableControl(IDC_BT_SEND, TRUE);
    EnableControl(IDCANCEL, TRUE);
}

// The buffer only grows. A kept buffer keeps its contents, and growing zero-fills it. When the
// allocation fails, the buffer is emptied and false is returned; for example, 512000 bytes left by
// a send stay as they are when a smaller raw frame is captured.
bool CFingerBTDlg::EnsureSampleBuffer(size_t cbNeeded)
{
    if (m_pSampleBuff.size() >= cbNeeded) return true;
    try {
        m_pSampleBuff.assign(cbNeeded, 0);
    } catch (const std::bad_alloc&) {
        m_pSampleBuff = {};
        return false;
    }
    return true;
}

// m_bLive toggles between two states and starts TRUE. While live, a press captures a frame, shows
// it, relabels the button "New" and enables Send. Otherwise a press hides the preview, relabels it
// "Capture" and disables Send.
void CFingerBTDlg::OnCapture()
{
    if (!m_bLive) {
        m_preview.ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_BT_CAPTURE, L"Capture");
        EnableControl(IDC_BT_SEND, FALSE);
        m_bLive = TRUE;
        return;
    }
    // The buffer holds a whole raw frame for the decoding, whatever size
    // the last transfer left it at.
    if (m_nSampleSize <= 0 || m_info.rawSize <= 0 || m_info.decodedSize <= 0) return;
    if (!EnsureSampleBuffer(size_t(std::max(m_nSampleSize, m_info.rawSize)))) return;
    // The picture is sized once, at decodedSize, and reused until OnDestroy empties it.
    if (m_picture.empty()) {
        try {
            m_picture.assign(size_t(m_info.decodedSize), 0);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    // A result of 0 means no finger: the preview stays hidden and the dialog stays live.
    if (m_camera.Capture(m_pSampleBuff.data(), m_nSampleSize) == 0) {
        ::MessageBoxW(m_hWnd, L"No Finger", CAPTION, MB_OK);
        return;
    }
    m_camera.DecodeToBmp(m_pSampleBuff.data(), m_picture.data());
    m_preview.SetFrame(m_picture, m_info.rawWidth, m_info.rawHeight);
    // The preview is raised above the live camera drawing and shown, without moving or resizing
    // it.
    m_preview.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    m_preview.UpdateWindow();
    SetDlgItemText(IDC_BT_CAPTURE, L"New");
    EnableControl(IDC_BT_SEND, TRUE);
    m_bLive = FALSE;
}

void CFingerBTDlg::OnSend()
{
    ++s_nSendPresses;
    const int nPort = SelectedPort();
    const int nChannel = SelectedChannel();
    int nStatus = 0;
    // A null handle is failure; the status written by the call is shown together with the press
    // count.
    if (HANDLE hServer = m_bt.CreateSerialPortServer(nPort, nChannel, &nStatus)) {
        // The service published before is not left behind.
        if (m_hServer) m_bt.CloseVirtualComPort(m_hServer);
        // The old service is replaced only on success, so a failed attempt leaves the previous one
        // in place.
        m_hServer = hServer;
        SetStatus(L"SUCCESS  Create SPP");
    } else {
        CString status;
        status.Format(L"ERROR NO: %d    ntest:%d. port: %d.  channel:%d", nStatus, s_nSendPresses, nPort, nChannel);
        SetStatus(status);
    }
    // The UI thread sleeps 300 ms after both success and failure.
    Sleep(SERVER_SETTLE_MS);
}

// Only the first successful open uses the selection. Later presses keep that port and just report
// OK, even if another port is selected.
void CFingerBTDlg::OnVirtualCom()
{
    CString name;
    // Selection index 3 gives "COM4:".
    name.Format(L"COM%d:", SelectedPort());
    // One reader per port: a second would take the first one's replies.
    if (m_hBTPort == -1) {
        m_hBTPort = m_bt.OpenPort(name);
        // A failed open also closes the published service, so Send must be pressed again before
        // another try.
        if (m_hBTPort == -1) {
            SetStatus(L"Open port failed");
            if (m_hServer) m_bt.CloseVirtualComPort(m_hServer);
            m_hServer = nullptr;
            return;
        }
        // The reader is allocated before the thread starts, and StopReader frees it only after the
        // join. Its link copies the port handle that was just set.
        m_pReader = std::make_unique<BtReader>();
        m_pReader->link = Link();
        m_hReaderThread = CreateThread(nullptr, 0, BtComReadThread, m_pReader.get(), 0, nullptr);
        if (m_hReaderThread) SetThreadPriority(m_hReaderThread, READER_PRIORITY);
    }
    SetStatus(L"Open port OK");
}

// A list with nothing selected counts as its first item.
int CFingerBTDlg::SelectedPort() { return std::max(m_cbPort.GetCurSel(), 0) + 1; }
int CFingerBTDlg::SelectedChannel() { return std::max(m_cbChannel.GetCurSel(), 0); }

// A fresh BtLink is built from the current members on every send.
BtLink CFingerBTDlg::Link() { return BtLink{&m_bt, m_hBTPort, m_hAckEvent}; }

bool CFingerBTDlg::HasPort()
{
    if (m_hBTPort != -1) return true;
    SetStatus(L" INVALID_HANDLE_VALUE == m_hBTPort ");
    return false;
}

// This writes two raw 100-byte blocks with no framing and no acknowledgement wait; for example,
// the first is 10 characters followed by 90 zeros. Without a port it does nothing and leaves the
// status unchanged.
void CFingerBTDlg::OnSendChars()
{
    if (m_hBTPort == -1) return;
    BYTE first[RAW_BLOCK] = {'a', 'b', 'c', '1', '2', '3', 'o', 'k', ' ', ' '};
    BYTE second[RAW_BLOCK] = {'A', 'B', 'C', '9', '8', '7'};
    m_bt.WritePort(m_hBTPort, first, int(RAW_BLOCK));
    m_bt.WritePort(m_hBTPort, second, int(RAW_BLOCK));
}

// A file of 512000 bytes or more goes out as 167 packets: 3060 bytes in the first, 165 of 3072,
// and 2060 in the last. Each packet waits up to 4000 ms for its ACK on the UI thread.
void CFingerBTDlg::OnSendFinger()
{
    if (!HasPort()) return;
    m_nSampleSize = int(FINGER_FILE_MAX);
    if (!EnsureSampleBuffer(FINGER_FILE_MAX)) {
        ::MessageBoxW(m_hWnd, L" ! m_pSampleBuff.", CAPTION, MB_OK);
        return;
    }
    // Share mode 0 makes the open fail while another handle has the file open.
    HANDLE hFile = CreateFile(FINGER_FILE, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        ::MessageBoxW(m_hWnd, L"Can not open the raw file.", CAPTION, MB_OK);
        return;
    }
    DWORD cbRead = 0;
    // A failed read is treated like an empty file.
    if (!ReadFile(hFile, m_pSampleBuff.data(), FINGER_FILE_MAX, &cbRead, nullptr)) cbRead = 0;
    CloseHandle(hFile);
    if (cbRead == 0) {
        ::MessageBoxW(m_hWnd, L" nRead == 0.", CAPTION, MB_OK);
        return;
    }
    const int nSent = BtSendCommand(Link(), COMMAND_FINGER, SUB_FINGER, TYPE_RECORD, m_pSampleBuff.data(), cbRead);
    SetStatus(nSent ? L"Send FINGER Success" : L"Send FINGER Failed");
}

void CFingerBTDlg::OnMissingFinger()
{
    if (!HasPort()) return;
    // MISSING and CANCEL carry no payload, so each is a single header packet with one
    // acknowledgement; they differ in sub-command and type.
    const int nSent = BtSendCommand(Link(), COMMAND_FINGER, SUB_MISSING, TYPE_RECORD, nullptr, 0);
    SetStatus(nSent ? L"Send MISSING Success" : L"Send MISSING Failed");
}

void CFingerBTDlg::OnUserCancel()
{
    if (!HasPort()) return;
    const int nSent = BtSendCommand(Link(), COMMAND_FINGER, SUB_CANCEL, TYPE_PLAIN, nullptr, 0);
    SetStatus(nSent ? L"Send CANCEL Success" : L"Send CANCEL Failed");
}

void CFingerBTDlg::StopReader()
{
    if (m_hReaderThread) {
        // The port is closed by now, which ends the reader's wait.
        WaitForSingleObject(m_hReaderThread, INFINITE);
        CloseHandle(m_hReaderThread);
        // The handle is cleared so a second call, from the destructor, only resets the already
        // empty pointer.
        m_hReaderThread = nullptr;
    }
    m_pReader.reset();
}

void CFingerBTDlg::OnDestroy()
{
    // The power-up timer is killed in case the window closes before it fires.
    KillTimer(TIMER_POWER_UP);
    m_camera.CloseCamera();
    m_camera.CameraExit();
    m_preview.ClearFrame();
    m_pSampleBuff = {};
    m_picture = {};
    // The port is closed before StopReader, because closing is what ends the reader's wait;
    // joining first would block.
    if (m_hBTPort != -1) m_bt.ClosePort(m_hBTPort);
    m_hBTPort = -1;
    StopReader();
    // The service is closed last, after the port and the reader are gone.
    if (m_hServer) m_bt.CloseVirtualComPort(m_hServer);
    m_hServer = nullptr;
    // The radio stays on for whoever needs it next.
    CColorBkDialog::OnDestroy();
}
