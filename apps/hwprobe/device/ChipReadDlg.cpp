// The chip-reading test.
#include "ChipReadDlg.h"

#include <atomic>
#include <vector>

#include "DeviceResources.h"
#include "ImgKit.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "core/Files.h"
#include "core/Handles.h"
#include "core/Sync.h"

namespace {
// Posted by the MRZ reader callback to move block handling onto the dialog's thread.
constexpr UINT WM_CHIP_MRZ = WM_APP + 1;
constexpr UINT WM_CHIP_NEWS = WM_APP + 2;
constexpr DWORD SETTLE_MS = 1000;
constexpr DWORD POLL_MS = 500;
constexpr DWORD FILE_SETTLE_MS = 10;
constexpr size_t MAX_READERS = 2;
constexpr size_t MRZ_MIN_CHARS = 44;
constexpr size_t MRZ_MAX_CHARS = 255;
// Capacity offered to EpReadImage; the size it reports is clamped to this.
constexpr size_t IMAGE_BYTES = 65536;
constexpr uint32_t SHARE_SHARED = 2;
constexpr uint32_t PROTOCOLS_T0_T1 = 3;
constexpr unsigned MODE_PLAIN = 0, MODE_BAC = 1;
// Bit flags tested against the type EpReadImage returns; JPEG 2000 is checked first, so a type
// with both bits goes through conversion.
constexpr unsigned IMAGE_JPEG = 1, IMAGE_JPEG2000 = 2;
constexpr BYTE CR = 0x0D;
constexpr BYTE ZERO_STAND_IN = 0x14;
const WCHAR* const TEMP_FOLDER = L"\\temp";
// IMG_ImageConvert takes the same two paths as narrow literals, so a path change must be made in
// both places.
const WCHAR* const JP2_FILE = L"\\temp\\chipread.jp2";
const WCHAR* const JPG_FILE = L"\\temp\\chipread.jpg";

// What the worker asks of the dialog's thread; the worker only posts, so a
// dialog waiting for it to end can never be waited on in return.
enum News : WPARAM { NEWS_STATUS, NEWS_DISABLE, NEWS_ENABLE, NEWS_DRAW };

// The state the dialog, its worker and the callbacks share: the library
// callbacks are plain functions, so it lives at module level, as only one
// chip test runs at a time.
struct ChipState {
    CDeviceProbeCalls* pCalls = nullptr;
    HWND hDlg = nullptr;
    std::mutex lock;
    CChipReadDlg* pDlg = nullptr;   // under lock: the MRZ reader's callback
    std::string mrz;                // under lock: line 1 then line 2
    std::string reader;             // under lock: the chosen reader's name
    std::wstring status;            // under lock: the worker's latest status
    intptr_t hContext = 0;
    // Atomic because Transport reads it from the library's callbacks while the worker sets it.
    std::atomic<intptr_t> hCard{0};
    std::atomic<int> nProtocol{-1};
    HANDLE hStopRequest = nullptr;
    HANDLE hThreadExit = nullptr;
    // The worker clears it once running; Shutdown sets it to end the loop, and the status
    // callbacks go quiet while it is set.
    std::atomic<bool> bStop{true};   // set while the worker is not running
    std::atomic<bool> bMrzReady{false};
    // 0 means idle; whoever swaps it from 0 to 1 owns a chip read or an MRZ parse. It starts at 1
    // so MRZ blocks are dropped until the worker is ready.
    std::atomic<int> nBusy{1};
};
ChipState s_chip;

void Post(News news) { ::PostMessageW(s_chip.hDlg, WM_CHIP_NEWS, news, 0); }

// Only the latest status is kept; if several are posted before the dialog handles them, each
// message shows whichever text is current by then.
void PostStatus(const std::wstring& text)
{
    {
        std::lock_guard lock(s_chip.lock);
        s_chip.status = text;
    }
    Post(NEWS_STATUS);
}

// Each byte becomes the character of the same value, stopping at a zero or after nMax bytes; "P<"
// becomes L"P<".
CString Widened(const char* pBytes, size_t nMax)
{
    CString text;
    for (size_t i = 0; i < nMax && pBytes[i] != 0; ++i) text.AppendFormat(L"%c", WCHAR(BYTE(pBytes[i])));
    return text;
}

// Called by the library registered in Run for each chip command, over the card and protocol the
// worker stored. Returns 1 on success and -1 on any failure; a reply longer than the caller's
// buffer is reported cut to its size, e.g. capacity 258 with 300 reported gives 258.
int Transport(const unsigned char* pCommand, int cbCommand, unsigned char* pResponse, unsigned* pcbResponse)
{
    if (!s_chip.pCalls || !pCommand || cbCommand < 0 || !pResponse || !pcbResponse) return -1;
    uint32_t cbResponse = *pcbResponse;
    const int32_t nResult = s_chip.pCalls->ScTransmit(s_chip.hCard, uint32_t(s_chip.nProtocol.load()), pCommand,
                                                      uint32_t(cbCommand), pResponse, &cbResponse);
    if (nResult != 0) {
        RetailMsg(L"SCardTransmit() Failed %08x", unsigned(nResult));
        return -1;
    }
    *pcbResponse = std::min<unsigned>(cbResponse, *pcbResponse);
    RetailMsg(L"SCardTransmit() OK...");
    return 1;
}

void OnReadMessage(const wchar_t* pszText)
{
    if (!s_chip.bStop && pszText) PostStatus(pszText);
}

// Integer division in kilobytes: 5000 bytes read so far shows "Reading image 4K".
void OnImageRead(int cbSoFar)
{
    if (s_chip.bStop) return;
    CString text;
    text.Format(L"Reading image %dK", cbSoFar / 1024);
    PostStatus(std::wstring(static_cast<LPCTSTR>(text)));
}

bool WriteWholeFile(const WCHAR* pszPath, const BYTE* pBytes, size_t cbBytes)
{
    HANDLE hFile = CreateFile(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD cbWritten = 0;
    const BOOL bWritten = ::WriteFile(hFile, pBytes, DWORD(cbBytes), &cbWritten, nullptr);
    // CloseHandle comes first in the chain, so the handle is closed even when the write failed.
    return CloseHandle(hFile) && bWritten && cbWritten == cbBytes;
}
}

// The worker: polls the reader for a chip while an MRZ is ready.
struct ChipReadWorker {
    static DWORD WINAPI Run(LPVOID)
    {
        CDeviceProbeCalls& calls = *s_chip.pCalls;
        // Cleared only once the worker runs; hThreadExit is signalled only at the end of Run, so
        // Shutdown waits for the whole loop.
        s_chip.bStop = false;
        calls.EpSetRFReaderCmdFun(&Transport);
        calls.EpSetReadMsgNotify(&OnReadMessage);
        calls.EpSetImageReadNotify(&OnImageRead);
        // Opens the busy gate only after the callbacks are set, so MRZ parsing and chip reads can
        // start from now on.
        s_chip.nBusy = 0;
        for (;;) {
            // Wakes every 500 ms to poll, or at once when Shutdown signals the stop event.
            WaitForSingleObject(s_chip.hStopRequest, POLL_MS);
            if (s_chip.bStop) break;
            ReadAttempt(calls);
            // Posted after every attempt, read or not, so the dialog disabled during a read is
            // always enabled again.
            Post(NEWS_ENABLE);
        }
        SetEvent(s_chip.hThreadExit);
        return 0;
    }

    static void ReadAttempt(CDeviceProbeCalls& calls)
    {
        // bMrzReady is set by a parsed MRZ or by Read Again; the latter doesn't check the text, so
        // a short MRZ gives "Invalid MRZ" on each poll.
        if (!s_chip.bMrzReady) return;
        std::string mrz, reader;
        {
            std::lock_guard lock(s_chip.lock);
            mrz = s_chip.mrz;
            reader = s_chip.reader;
        }
        if (mrz.size() < MRZ_MIN_CHARS) {
            PostStatus(L"Invalid MRZ");
            return;
        }
        if (reader.empty()) return;
        intptr_t hCard = 0;
        uint32_t dwProtocol = 0;
        const int32_t nResult = calls.ScConnect(s_chip.hContext, reader, SHARE_SHARED, PROTOCOLS_T0_T1, &hCard, &dwProtocol);
        // Only protocols 1 and 2 are used; a connection on any other is closed at once.
        if (nResult == 0 && (dwProtocol == 1 || dwProtocol == 2)) {
            RetailMsg(L"SCardConnect() success m_hCard=%d, protocol=%d", int(hCard), int(dwProtocol));
        } else {
            if (nResult != 0)
                RetailMsg(L"SCardConnect() failed %08x", unsigned(nResult));
            else
                calls.ScDisconnect(hCard);   // connected on a protocol we cannot speak
            RetailMsg(L"No card detected ...");
            return;
        }
        s_chip.hCard = hCard;
        s_chip.nProtocol = int(dwProtocol);
        Post(NEWS_DISABLE);
        int nIdle = 0;
        // If the dialog's thread holds the gate for an MRZ block, this attempt reads nothing but
        // still disconnects, and the next poll tries again.
        if (s_chip.nBusy.compare_exchange_strong(nIdle, 1)) {
            if (!s_chip.bStop) PostStatus(L"ChipRead detected ...");
            const std::string line2 = mrz.substr(MRZ_MIN_CHARS);
            // Basic access control is tried first; only EP_ERR_BAC leads to a plain retry, other
            // errors end the attempt.
            if (ReadImage(calls, MODE_BAC, line2) == EP_ERR_BAC) ReadImage(calls, MODE_PLAIN, line2);
            --s_chip.nBusy;
        }
        calls.ScDisconnect(hCard);
        s_chip.hCard = 0;
    }

    static int ReadImage(CDeviceProbeCalls& calls, unsigned nMode, const std::string& line2)
    {
        std::vector<BYTE> buffer(IMAGE_BYTES, 0);
        unsigned cbImage = unsigned(IMAGE_BYTES), nType = 0;
        const int nResult = calls.EpReadImage(nMode, line2.c_str(), buffer.data(), &cbImage, &nType);
        // On failure bMrzReady stays set, so the next poll reads the chip again.
        if (nResult != 0) {
            RetailMsg(L"EP_ReadImage nAttr=%0x,nBufferLen=%d", nType, int(cbImage));
            return nResult;
        }
        cbImage = std::min<unsigned>(cbImage, unsigned(IMAGE_BYTES));
        // The terminal always had the folder; a fresh card may not.
        if (GetFileAttributes(TEMP_FOLDER) == INVALID_FILE_ATTRIBUTES) CreateDirectory(TEMP_FOLDER, nullptr);
        if (nType & IMAGE_JPEG2000) {
            if (WriteWholeFile(JP2_FILE, buffer.data(), cbImage) &&
                IMG_ImageConvert("\\temp\\chipread.jp2", IMG_FORMAT_JP2, "\\temp\\chipread.jpg", IMG_FORMAT_JPG) ==
                    IMG_OK) {
                calls.Wait(FILE_SETTLE_MS);
                Post(NEWS_DRAW);
            }
        } else if (nType & IMAGE_JPEG) {
            if (WriteWholeFile(JPG_FILE, buffer.data(), cbImage)) {
                calls.Wait(FILE_SETTLE_MS);
                Post(NEWS_DRAW);
            }
        }
        // Reached on any successful read, even if writing or converting the file failed and no
        // face is drawn.
        s_chip.bMrzReady = false;   // one read per swiped MRZ
        return 0;
    }
};

BEGIN_MESSAGE_MAP(CChipReadDlg, CDialog)
    ON_BN_CLICKED(IDC_CHIP_READ_AGAIN, &CChipReadDlg::OnReadAgain)
    ON_CBN_SELCHANGE(IDC_CHIP_READERS, &CChipReadDlg::OnReaderChange)
    ON_WM_DESTROY()
    ON_MESSAGE(WM_CHIP_MRZ, &CChipReadDlg::OnMrzBlocks)
    ON_MESSAGE(WM_CHIP_NEWS, &CChipReadDlg::OnWorkerNews)
END_MESSAGE_MAP()

CChipReadDlg::CChipReadDlg(CDeviceProbeCalls& calls, CWnd* pParent) : CDialog(IDD_CHIPREAD, pParent), m_calls(calls)
{
    // The state is module-level and outlives earlier dialogs, so each dialog starts by resetting
    // it; nBusy at 1 keeps MRZ blocks out until the worker runs.
    s_chip.pCalls = &calls;
    s_chip.hContext = 0;
    s_chip.hCard = 0;
    s_chip.nProtocol = -1;
    s_chip.bStop = true;
    s_chip.bMrzReady = false;
    s_chip.nBusy = 1;
    std::lock_guard lock(s_chip.lock);
    s_chip.mrz.clear();
    s_chip.reader.clear();
}

CChipReadDlg::~CChipReadDlg()
{
    std::lock_guard lock(s_chip.lock);
    if (s_chip.pDlg == this) s_chip.pDlg = nullptr;
}

BOOL CChipReadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RetailMsg(L"OnInitDialog\r\n");
    s_chip.hDlg = m_hWnd;
    {
        std::lock_guard lock(s_chip.lock);
        // Must be set before CrxOpen, whose callback drops blocks while it is null.
        s_chip.pDlg = this;
    }
    if (m_calls.CrxOpen(&CChipReadDlg::OnMrzData) != 0) ::MessageBoxW(m_hWnd, L"CRX_Open Failed", L"HwProbe", MB_OK);
    m_calls.Wait(SETTLE_MS);
    if (s_chip.hContext == 0) {
        intptr_t hContext = 0;
        // On failure the context stays 0, and ListReaders reports it and starts no worker.
        if (m_calls.ScEstablishContext(&hContext) == 0) s_chip.hContext = hContext;
    }
    ListReaders();
    return TRUE;
}

void CChipReadDlg::ListReaders()
{
    const HWND hCombo = ::GetDlgItem(m_hWnd, IDC_CHIP_READERS);
    if (s_chip.hContext == 0) {
        ::MessageBoxW(m_hWnd, L"SmartCard context is not initialized", L"HwProbe", MB_OK);
    } else {
        std::vector<std::string> names;
        const int32_t nResult = m_calls.ScListReaders(s_chip.hContext, &names);
        if (nResult == CDeviceProbeCalls::SC_E_NO_READERS_AVAILABLE)
            ::MessageBoxW(m_hWnd, L"No available reader", L"HwProbe", MB_OK);
        else if (nResult != 0)
            ::MessageBoxW(m_hWnd, L"SCardListReaders Failed", L"HwProbe", MB_OK);
        // Names are added only when listing succeeded, at most two, each widened byte by byte.
        for (size_t i = 0; nResult == 0 && i < names.size() && i < MAX_READERS; ++i) {
            const std::wstring wide(names[i].begin(), names[i].end());
            ::SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        }
    }
    const LRESULT nCount = ::SendMessageW(hCombo, CB_GETCOUNT, 0, 0);
    // With no entry in the list the worker is never started, so the dialog stays idle.
    if (nCount < 1) {
        ::MessageBoxW(m_hWnd, L"Cannot find valid reader!", L"HwProbe", MB_OK);
        return;
    }
    // The contactless reader is the second when the terminal lists two.
    ::SendMessageW(hCombo, CB_SETCURSEL, nCount == 2 ? 1 : 0, 0);
    RememberReader();
    // An image factory failure is only recorded; the worker still starts.
    m_bImagesReady = IMG_InitImageFactory() == IMG_OK;
    // Auto-reset events: the stop request wakes the worker's wait, and the exit event is what
    // Shutdown waits on.
    s_chip.hStopRequest = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    s_chip.hThreadExit = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!s_chip.hStopRequest || !s_chip.hThreadExit) {
        ::MessageBoxW(m_hWnd, L"Cannot create event!", L"HwProbe", MB_OK);
        return;
    }
    HANDLE hThread = CreateThread(nullptr, 0, &ChipReadWorker::Run, nullptr, 0, nullptr);
    if (!hThread) return;
    // The handle is closed at once; the thread's end is tracked through hThreadExit instead.
    CloseHandle(hThread);
    m_bThreadStarted = true;
}

void CChipReadDlg::RememberReader()
{
    // The worker reads the name from here, never from the control: it must
    // not wait on this thread.
    const HWND hCombo = ::GetDlgItem(m_hWnd, IDC_CHIP_READERS);
    WCHAR szName[128] = {};
    const LRESULT nIndex = ::SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    const LRESULT nLength = nIndex < 0 ? -1 : ::SendMessageW(hCombo, CB_GETLBTEXTLEN, WPARAM(nIndex), 0);
    // A name is taken only if it fits with its terminating zero; a longer one leaves the name
    // empty, and ReadAttempt then skips every poll.
    if (nLength >= 0 && nLength < LRESULT(std::size(szName)))
        ::SendMessageW(hCombo, CB_GETLBTEXT, WPARAM(nIndex), reinterpret_cast<LPARAM>(szName));
    std::string name;
    for (const WCHAR* p = szName; *p; ++p) name += char(*p);
    std::lock_guard lock(s_chip.lock);
    s_chip.reader = name;
}

void CChipReadDlg::OnReaderChange() { RememberReader(); }

// May run on another thread: the block is queued under the lock and its handling posted to the
// dialog.
void CChipReadDlg::OnMrzData(const BYTE* pData, int cbData)
{
    if (pData == nullptr || cbData < 0) return;
    std::lock_guard lock(s_chip.lock);
    if (!s_chip.pDlg) return;
    s_chip.pDlg->m_mrzBlocks.Add({pData, size_t(cbData)});
    s_chip.pDlg->PostMessage(WM_CHIP_MRZ);
}

LRESULT CChipReadDlg::OnMrzBlocks(WPARAM, LPARAM)
{
    for (const std::vector<BYTE>& block : m_mrzBlocks.TakeAll()) HandleMrzBlock(block);
    return 0;
}

void CChipReadDlg::HandleMrzBlock(std::span<const BYTE> bytes)
{
    // A block that comes while the chip is being read is dropped.
    int nIdle = 0;
    if (!s_chip.nBusy.compare_exchange_strong(nIdle, 1)) return;
    // Blocks arriving after a stop are dropped, though the gate is still released below.
    if (!s_chip.bStop) {
        RetailMsg(L"[CChipReadDlg]::OnMRZData\r\n");
        std::string block(bytes.begin(), bytes.end());
        size_t crs[3] = {};
        size_t nFound = 0;
        for (size_t i = 0; i < block.size() && nFound < 3; ++i) {
            // Zero bytes are replaced so later string handling, which stops at a zero, keeps the
            // full line.
            if (block[i] == 0) block[i] = char(ZERO_STAND_IN);
            if (BYTE(block[i]) == CR) crs[nFound++] = i;
        }
        bool bValid = false;
        if (nFound == 3) {
            const std::string line1 = block.substr(crs[0] + 1, crs[1] - crs[0] - 1);
            const std::string line2 = block.substr(crs[1] + 1, crs[2] - crs[1] - 1);
            SetDlgItemText(IDC_CHIP_MRZ, Widened((line1 + "\r\n" + line2).c_str(), line1.size() + 2 + line2.size()));
            // Lines longer than a passport's are cut to what the text holds.
            const std::string mrz = (line1 + line2).substr(0, MRZ_MAX_CHARS);
            {
                std::lock_guard lock(s_chip.lock);
                s_chip.mrz = mrz;
            }
            RetailMsg(L"[CChipReadDlg]::m_szCurMrz:\r\n");
            EP_MRZ_FIELDS fields{};
            // The MRZ becomes ready for the worker only if it has at least 44 characters and
            // decodes; otherwise bMrzReady keeps its earlier value.
            if (mrz.size() >= MRZ_MIN_CHARS && m_calls.EpDecodeMrz(mrz.c_str(), int(mrz.size()), &fields) >= 0) {
                ShowFields(fields);
                s_chip.bMrzReady = true;
                m_bFaceShown = false;
                SetDlgItemText(IDC_CHIP_STATUS, L"Ready ...");
                bValid = true;
            }
        }
        if (!bValid) {
            RetailMsg(L"[CChipReadDlg]::INVALID_MRZ:\r\n");
            SetDlgItemText(IDC_CHIP_MRZ, L"Invalid MRZ");
            ClearFields();
        }
    }
    --s_chip.nBusy;
}

// Document number and the two dates are cut to 9 and 6 characters; the other fields are limited by
// their array size.
void CChipReadDlg::ShowFields(const EP_MRZ_FIELDS& fields)
{
    SetDlgItemText(IDC_CHIP_TYPE, Widened(fields.documentCode, sizeof(fields.documentCode)));
    SetDlgItemText(IDC_CHIP_NUMBER, Widened(fields.documentNumber, 9));
    SetDlgItemText(IDC_CHIP_SURNAME, Widened(fields.surname, sizeof(fields.surname)));
    SetDlgItemText(IDC_CHIP_GIVEN_NAMES, Widened(fields.givenNames, sizeof(fields.givenNames)));
    SetDlgItemText(IDC_CHIP_NATIONALITY, Widened(fields.nationality, sizeof(fields.nationality)));
    SetDlgItemText(IDC_CHIP_BIRTH, Widened(fields.birthDate, 6));
    SetDlgItemText(IDC_CHIP_EXPIRY, Widened(fields.expiryDate, 6));
    SetDlgItemText(IDC_CHIP_SEX, Widened(fields.sex, sizeof(fields.sex)));
}

void CChipReadDlg::ClearFields()
{
    // Clears every control whose id lies from IDC_CHIP_SEX to IDC_CHIP_SURNAME, so the field ids
    // must stay consecutive in that range.
    for (UINT nId = IDC_CHIP_SEX; nId <= IDC_CHIP_SURNAME; ++nId) SetDlgItemText(int(nId), L"");
}

LRESULT CChipReadDlg::OnWorkerNews(WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case NEWS_STATUS: {
        std::wstring status;
        {
            std::lock_guard lock(s_chip.lock);
            status = s_chip.status;
        }
        // The face is drawn into the status control, so new status text replaces it and it isn't
        // redrawn on re-enable.
        m_bFaceShown = false;
        SetDlgItemText(IDC_CHIP_STATUS, status.c_str());
        break;
    }
    case NEWS_DISABLE: EnableWindow(FALSE); break;
    case NEWS_ENABLE:
        EnableWindow(TRUE);
        // Enabled again, the dialog is painted anew: the face goes back on top.
        if (m_bFaceShown) DrawFace();
        break;
    case NEWS_DRAW:
        m_bFaceShown = true;
        DrawFace();
        break;
    default: break;
    }
    return 0;
}

void CChipReadDlg::DrawFace()
{
    CWnd* pPicture = GetDlgItem(IDC_CHIP_STATUS);
    if (pPicture == nullptr) return;
    // What is still to be painted (the last status text, the dialog enabled
    // again) is painted first: painted later, it would cover the face.
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    CClientDC dc(pPicture);
    RECT rc{};
    pPicture->GetClientRect(&rc);
    // Drawn straight through a client DC, so nothing keeps it; the flag m_bFaceShown decides when
    // it is drawn again.
    IMG_DrawFileImage(dc.m_hDC, &rc, JPG_FILE);
}

void CChipReadDlg::OnReadAgain()
{
    m_bFaceShown = false;
    // Rearms a read of the last stored MRZ without a new swipe.
    s_chip.bMrzReady = true;
    SetDlgItemText(IDC_CHIP_STATUS, L"");
}

BOOL CChipReadDlg::PreTranslateMessage(MSG* pMsg)
{
    // Keys only: the worker's news reaches the dialog posted, with small
    // codes in wParam (3 draws the face), and must not be swallowed.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        (pMsg->wParam == 3 || pMsg->wParam == 13 || pMsg->wParam == 27 || pMsg->wParam == 32))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CChipReadDlg::Shutdown()
{
    // OnOK or OnCancel and then OnDestroy each call this; the flag makes the second call do
    // nothing.
    if (m_bShutDown) return;
    m_bShutDown = true;
    // The worker is stopped and awaited first, so no callback or Transport call touches the card,
    // context or dialog once they are released below.
    if (m_bThreadStarted) {
        s_chip.bStop = true;
        SetEvent(s_chip.hStopRequest);
        WaitForSingleObject(s_chip.hThreadExit, INFINITE);
        m_bThreadStarted = false;
    }
    for (HANDLE* ph : {&s_chip.hStopRequest, &s_chip.hThreadExit}) {
        if (*ph) CloseHandle(*ph);
        *ph = nullptr;
    }
    m_calls.CrxClose();
    {
        std::lock_guard lock(s_chip.lock);
        // Cleared so any later MRZ callback drops its block.
        s_chip.pDlg = nullptr;
    }
    if (s_chip.hCard != 0) m_calls.ScDisconnect(s_chip.hCard);
    s_chip.hCard = 0;
    if (s_chip.hContext != 0) m_calls.ScReleaseContext(s_chip.hContext);
    s_chip.hContext = 0;
    if (m_bImagesReady) IMG_ExitImageFactory();
    m_bImagesReady = false;
}

void CChipReadDlg::OnOK()
{
    Shutdown();
    EndDialog(IDOK);
}

void CChipReadDlg::OnCancel()
{
    Shutdown();
    EndDialog(IDCANCEL);
}

void CChipReadDlg::OnDestroy()
{
    Shutdown();
    CDialog::OnDestroy();
}
