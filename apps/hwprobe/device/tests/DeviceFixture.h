// What the device tests share: a fake of the group's calls whose answers a
// test sets and whose calls it records, and a dialog run modally on it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../DeviceResources.h"
#include "../DeviceTests.h"
#include "../../tests/ProbeFixture.h"
#include "core/Clock.h"
#include "core/Sync.h"

// Stands in for the group's calls: public fields set each answer and record what was asked, in
// call order and with duplicates kept. Callbacks and counters that another thread reads are
// atomic. m_lock guards m_events, m_imageResults and m_transmits.
class CFakeDeviceCalls : public CDeviceProbeCalls
{
public:
    int m_nModel = 5;
    int GetModel() override { return m_nModel; }
    // Waits of the dialog's thread in progress, so a test can move the
    // clock on once a dialog sleeps.
    std::atomic<int> m_nWaiting{0};
    void Wait(DWORD dwMilliseconds) override
    {
        // The count rises before the sleep and falls after it, so a nonzero value means a sleep is
        // in progress; overlapping waits add up.
        ++m_nWaiting;
        Sleep(dwMilliseconds);
        --m_nWaiting;
    }

    int m_nBootVersion = -1;   // -1: the hardware layer does not answer
    bool GetBootLoaderVersion(int* pnVersion) override
    {
        // On false, *pnVersion is left untouched; 0 is a valid version and gives true.
        if (m_nBootVersion < 0) return false;
        *pnVersion = m_nBootVersion;
        return true;
    }

    // Card readers by type: the handle each opens (-1: it does not), what
    // a read gives next and what was written.
    int m_hReaders[4] = {-1, 11, 12, 13};
    // The type of each open and the handle of each close, including failing ones.
    std::vector<int> m_opens, m_closes;
    std::wstring m_swipe;
    std::string m_written;
    std::string m_nextRead;
    int m_nReadResult = -2;   // -2: the size of m_nextRead
    // The buffer size each ComRead asked for, recorded before the handle is checked.
    std::vector<int> m_readSizes;
    int m_nWriteResult = -2;  // -2: every byte
    int CardOpen(int nType) override
    {
        m_opens.push_back(nType);
        // Only types 1 to 3 index the table, so slot 0 is never read. By default CardOpen(2) gives
        // 12, and setting m_hReaders[2] to -1 makes that type fail.
        return nType >= 1 && nType <= 3 ? m_hReaders[nType] : -1;
    }
    int CardClose(int hPort) override
    {
        m_closes.push_back(hPort);
        return 1;
    }
    int CardReadSwapString(int hPort, WCHAR* pszText, int nCapacity) override
    {
        if (hPort == -1) return -1;
        // Copies at most nCapacity characters and writes no terminating zero.
        const int nCount = std::min(int(m_swipe.size()), nCapacity);
        std::copy_n(m_swipe.begin(), nCount, pszText);
        // A swipe is read once: the whole text is cleared even when only part of it fit, so the
        // next read gives 0.
        m_swipe.clear();
        return nCount;
    }
    // CardWrite and ComWrite both append here, so m_written holds both in order. The bytes are
    // kept even when m_nWriteResult reports another count; with 0, a write reports nothing written
    // yet its bytes are recorded.
    int Written(const BYTE* pData, int cbData)
    {
        m_written.append(reinterpret_cast<const char*>(pData), size_t(cbData));
        return m_nWriteResult == -2 ? cbData : m_nWriteResult;
    }
    int CardWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return hPort == -1 ? -1 : Written(pData, cbData);
    }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return hPort == -1 ? -1 : Written(pData, cbData);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        m_readSizes.push_back(cbBuffer);
        if (hPort == -1) return -1;
        // Results below 1 other than -2, such as 0 or -1, are returned without copying anything.
        if (m_nReadResult != -2 && m_nReadResult < 1) return m_nReadResult;
        // m_nextRead is not consumed, so every read gives the same bytes. With "CHIPDATA", a
        // 4-byte buffer and result -2, it copies "CHIP" and returns 4. A positive m_nReadResult is
        // returned in place of the count copied.
        const int nCount = std::min(int(m_nextRead.size()), cbBuffer);
        std::copy_n(m_nextRead.begin(), nCount, pBuffer);
        return m_nReadResult == -2 ? nCount : m_nReadResult;
    }
    DWORD m_dwPowerResult = 0;
    int m_nPowerCalls = 0;
    DWORD SetPowerStateOn() override
    {
        ++m_nPowerCalls;
        return m_dwPowerResult;
    }
    bool m_bFrequencyOpens = true;
    int m_nFrequencyOpens = 0, m_nFrequencyCloses = 0;
    HANDLE OpenFrequencyDriver() override
    {
        ++m_nFrequencyOpens;
        // The handle is only a token the fake never uses. The attempt is counted even when
        // INVALID_HANDLE_VALUE is returned.
        return m_bFrequencyOpens ? reinterpret_cast<HANDLE>(intptr_t(0x4711)) : INVALID_HANDLE_VALUE;
    }
    // Each close is counted, whatever handle is passed.
    void CloseFrequencyDriver(HANDLE) override { ++m_nFrequencyCloses; }

    // The keyboard: created, shown, closed.
    bool m_bKeyboard = false, m_bKeyboardVisible = false;
    int m_nKeyboardMode = -1, m_nKeyboardShows = 0;
    // Creating always succeeds and leaves the keyboard hidden until KeyShowKeyboard.
    BOOL KeyCreateKeyboard(int, CWnd*, const RECT*, BOOL) override { return m_bKeyboard = true; }
    void KeySetKeyboardMode(int nMode) override { m_nKeyboardMode = nMode; }
    BOOL KeyIsKeyboardVisible() override { return m_bKeyboardVisible; }
    void KeyShowKeyboard(BOOL bShow) override
    {
        // Any nonzero BOOL counts as shown; each call is counted, even one that changes nothing.
        m_bKeyboardVisible = bShow != FALSE;
        ++m_nKeyboardShows;
    }
    void KeyCloseKeyboard() override { m_bKeyboard = m_bKeyboardVisible = false; }

    // Barcode engine and CRX reader: the open result, the callback kept
    // (a test plays the reader thread through it), the calls made.
    int m_nSybOpenResult = 0, m_nCrxOpenResult = 0;
    // Kept so the test's thread can call into the dialog as the reader thread would.
    std::atomic<SYB_DATA_CALLBACK> m_pfnBarcode{nullptr}, m_pfnCrx{nullptr};
    std::mutex m_lock;
    std::vector<std::string> m_events;
    void Event(std::string event)
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(std::move(event));
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_lock);
        // Returns a copy, so a caller reads it without holding the lock.
        return m_events;
    }
    int SybOpenBarcode(SYB_DATA_CALLBACK pfnCallback, int nBaudRate) override
    {
        Event("open " + std::to_string(nBaudRate));
        // A failing open keeps whatever callback an earlier open stored.
        if (m_nSybOpenResult == 0) m_pfnBarcode = pfnCallback;
        return m_nSybOpenResult;
    }
    int SybCloseBarcode() override
    {
        Event("close");
        // Cleared on every close, so a later callback through m_pfnBarcode finds nothing.
        m_pfnBarcode = nullptr;
        return 1;
    }
    int SybBarcodeTriggerRead(int bPress) override
    {
        Event("trigger " + std::to_string(bPress));
        return 0;
    }
    int SybSetBarcodeTriggerMode(int nMode, int nUnused) override
    {
        Event("mode " + std::to_string(nMode) + " " + std::to_string(nUnused));
        return 0;
    }
    int CrxOpen(SYB_DATA_CALLBACK pfnCallback) override
    {
        Event("crx open");
        if (m_nCrxOpenResult == 0) m_pfnCrx = pfnCallback;
        return m_nCrxOpenResult;
    }
    int CrxClose() override
    {
        Event("crx close");
        m_pfnCrx = nullptr;
        return 1;
    }

    // Calibration: the result and record each run gives, the calls seen.
    int m_nCalibResult = 0;
    // Copied out on every CalibrateFingerCamera2 call, even one that returns a failing result.
    CAM_CALIB_PARAM m_calibValues{};
    int CameraInit() override
    {
        Event("init");
        return 1;
    }
    int CameraExit() override
    {
        Event("exit");
        return 1;
    }
    int CalibrateFingerCamera(HWND, int nLeft, int nTop, int nWidth, int nHeight) override
    {
        Event("calibrate " + Rect(nLeft, nTop, nWidth, nHeight));
        return m_nCalibResult;
    }
    int CalibrateFingerCamera2(HWND, int nLeft, int nTop, int nWidth, int nHeight, CAM_CALIB_PARAM* pParam) override
    {
        Event("calibrate2 " + Rect(nLeft, nTop, nWidth, nHeight));
        *pParam = m_calibValues;
        return m_nCalibResult;
    }
    // PC/SC: the service's answers and what was asked of it.
    int32_t m_nContextResult = 0, m_nListResult = 0, m_nConnectResult = 0;
    std::vector<std::string> m_readers;
    uint32_t m_dwProtocol = 2;
    std::vector<BYTE> m_vendor, m_interfaceType, m_atr;
    std::vector<std::string> m_connects;
    int m_nReleases = 0, m_nDisconnects = 0;
    int32_t ScEstablishContext(intptr_t* phContext) override
    {
        // 0x5C marks the one context this fake hands out; ScConnect and ScReleaseContext check for
        // it.
        if (m_nContextResult == 0) *phContext = 0x5C;
        return m_nContextResult;
    }
    void ScReleaseContext(intptr_t hContext) override { m_nReleases += hContext == 0x5C; }
    // Atomic so a test can poll how often the readers were listed.
    std::atomic<int> m_nLists{0};
    int32_t ScListReaders(intptr_t, std::vector<std::string>* pNames) override
    {
        ++m_nLists;
        if (m_nListResult == 0) *pNames = m_readers;
        return m_nListResult;
    }
    int32_t ScConnect(intptr_t hContext, const std::string& reader, uint32_t dwShareMode, uint32_t dwProtocols,
                      intptr_t* phCard, uint32_t* pdwProtocol) override
    {
        // Every attempt is recorded before any check. Connecting to "B" with share mode 2 and
        // protocols 3 records "B 2 3".
        m_connects.push_back(reader + " " + std::to_string(dwShareMode) + " " + std::to_string(dwProtocols));
        if (hContext != 0x5C) return SC_E_NO_SERVICE;
        // A reader missing from m_readers fails with this fixed code before m_nConnectResult is
        // looked at.
        if (std::find(m_readers.begin(), m_readers.end(), reader) == m_readers.end()) return int32_t(0x80100009u);
        if (m_nConnectResult != 0) return m_nConnectResult;
        *phCard = 0xCA;
        *pdwProtocol = m_dwProtocol;
        return 0;
    }
    int32_t ScDisconnect(intptr_t hCard) override
    {
        // Counts only disconnects of the card handle that ScConnect gives.
        m_nDisconnects += hCard == 0xCA;
        return 0;
    }
    int32_t ScGetAttrib(intptr_t, uint32_t dwAttrId, std::vector<BYTE>* pValue) override
    {
        // Attribute 0x10100 selects m_vendor and any other id m_interfaceType. An empty value
        // fails and leaves *pValue untouched.
        const std::vector<BYTE>& value = dwAttrId == 0x10100 ? m_vendor : m_interfaceType;
        if (value.empty()) return int32_t(0x80100016u);
        *pValue = value;
        return 0;
    }
    int32_t ScReaderAtr(intptr_t, const std::string&, uint32_t, std::vector<BYTE>* pAtr) override
    {
        *pAtr = m_atr;
        return 0;
    }

    // The chip reader: the MRZ split's answer, the results of the image
    // reads in turn (then 0), the image they give, the callbacks installed.
    int m_nDecodeResult = 0;
    EP_MRZ_FIELDS m_fields{};
    // Taken front first under m_lock, one per read; once the list is empty, every read succeeds.
    std::vector<int> m_imageResults;
    std::string m_image = "JPEG-BYTES";
    unsigned m_nImageType = 1;
    std::atomic<EP_RF_READER_CMD_FUN> m_pfnTransport{nullptr};
    std::atomic<EP_READ_MSG_NOTIFY> m_pfnReadMsg{nullptr};
    std::atomic<EP_IMAGE_READ_NOTIFY> m_pfnImageRead{nullptr};
    std::vector<std::string> m_transmits;
    int32_t m_nTransmitResult = 0;
    std::atomic<DWORD> m_dwTransportThread{0};   // the thread that installed the transport
    int EpSetRFReaderCmdFun(EP_RF_READER_CMD_FUN pfn) override
    {
        m_dwTransportThread = GetCurrentThreadId();
        m_pfnTransport = pfn;
        return 0;
    }
    int EpSetReadMsgNotify(EP_READ_MSG_NOTIFY pfn) override
    {
        m_pfnReadMsg = pfn;
        return 0;
    }
    int EpSetImageReadNotify(EP_IMAGE_READ_NOTIFY pfn) override
    {
        m_pfnImageRead = pfn;
        return 0;
    }
    int EpDecodeMrz(const char* pszMrz, int nLength, EP_MRZ_FIELDS* pFields) override
    {
        Event("decode " + std::string(pszMrz, size_t(nLength)));
        if (m_nDecodeResult >= 0) *pFields = m_fields;
        return m_nDecodeResult;
    }
    // Needs EpSetRFReaderCmdFun, EpSetReadMsgNotify and EpSetImageReadNotify to have run first,
    // since all three callbacks are called unchecked. The event log shows the order: read, then
    // transport with the callback's result.
    int EpReadImage(unsigned nMode, const char* pszLine2, void* pBuffer, unsigned* pcbLength, unsigned* pnType) override
    {
        Event("read " + std::to_string(nMode) + " " + pszLine2);
        // A read speaks to the chip through the transport and reports.
        const unsigned char select[] = {0x00, 0xA4, 0x04, 0x0C};
        unsigned char response[8] = {};
        unsigned cbResponse = sizeof(response);
        Event("transport " + std::to_string(m_pfnTransport.load()(select, 4, response, &cbResponse)));
        m_pfnReadMsg.load()(L"Begin reading...");
        // Reports a size of 3 * 1024 + 10 = 3082 bytes, whatever m_image holds.
        m_pfnImageRead.load()(3 * 1024 + 10);
        int nResult = 0;
        {
            std::lock_guard lock(m_lock);
            if (!m_imageResults.empty()) {
                nResult = m_imageResults.front();
                m_imageResults.erase(m_imageResults.begin());
            }
        }
        // A failing read returns before the buffer, length or type is written.
        if (nResult != 0) return nResult;
        // By default this copies "JPEG-BYTES", sets *pcbLength to 10 and sets the type to 1.
        std::copy(m_image.begin(), m_image.end(), static_cast<char*>(pBuffer));
        *pcbLength = unsigned(m_image.size());
        *pnType = m_nImageType;
        return 0;
    }
    int32_t ScTransmit(intptr_t hCard, uint32_t dwProtocol, const BYTE*, uint32_t cbSend, BYTE* pReceive,
                       uint32_t* pcbReceive) override
    {
        {
            std::lock_guard lock(m_lock);
            // With card 0xCA, protocol 2 and 4 bytes sent, this records "202 2 4".
            m_transmits.push_back(std::to_string(hCard) + " " + std::to_string(dwProtocol) + " " + std::to_string(cbSend));
        }
        // Unless a failure is set, every command is answered with the two status bytes 90 00.
        if (m_nTransmitResult != 0) return m_nTransmitResult;
        pReceive[0] = 0x90;
        pReceive[1] = 0x00;
        *pcbReceive = 2;
        return 0;
    }

    static std::string Rect(int nLeft, int nTop, int nWidth, int nHeight)
    {
        // Rect(10, 20, 300, 200) gives "10,20,300x200".
        return std::to_string(nLeft) + "," + std::to_string(nTop) + "," + std::to_string(nWidth) + "x" +
               std::to_string(nHeight);
    }
};

// Fixture for dialog tests that run on m_device, with helpers for the host folder's files.
class DeviceTest : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        // Resources are registered after the base setup, on every test.
        RegisterDeviceResources();
    }
    template <typename Dlg>
    HWND OpenDevice(const wchar_t* pszCaption)
    {
        // DoModal runs on the UI thread, and m_nResult is set only when the dialog ends.
        RunOnUiThread([this] {
            Dlg dlg(m_device);
            m_nResult = int(dlg.DoModal());
        });
        m_hDlg = WaitForWindow(pszCaption);
        // The expectation is not fatal, so a missing window returns null to the caller.
        EXPECT_NE(m_hDlg, nullptr);
        Idle();
        return m_hDlg;
    }
    // Waits until the dialog's thread sleeps in the fake's Wait, blocked on
    // the clock: a move of the clock made afterwards ends its sleep.
    bool DialogWaits()
    {
        // The counter alone can be set just before Sleep actually blocks, so the thread must also
        // be seen blocked; otherwise an early move of the clock would not end the sleep.
        return WaitFor([this] { return m_device.m_nWaiting != 0 && IsThreadBlockedInWait(UiThreadId()); });
    }
    bool Enabled(UINT nId, HWND hDlg = nullptr) { return IsWindowEnabled(Item(nId, hDlg)) != FALSE; }
    void WriteMainMenu(const std::string& body)
    {
        // The folder must exist first, or the stream below cannot open the file.
        std::filesystem::create_directories(Host("Windows"));
        // Overwrites the file each call: a "[BASE]" header with CRLF, then body as given.
        std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\n" << body;
    }
    std::string ReadHost(const char* pszPath)
    {
        // Read in binary so bytes come back as stored; a missing file gives an empty string.
        std::ifstream in(Host(pszPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CFakeDeviceCalls m_device;
};
