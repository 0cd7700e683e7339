/*
 * CSerialReader runs one thread per object that sets an event mask on a port opened by COM_Open
 * and blocks in WaitCommEvent. Whenever characters arrive, it reads up to cbChunk bytes through
 * COM_Read into a zero-filled buffer and passes them to the handler. The loop ends only when the
 * wait fails, which closing the port causes, and Join waits for that end. Start joins any earlier
 * thread first, so one object never runs two readers.
 */
#include "SerialReader.h"

#include <algorithm>

#include "DevCtl.h"
#include "SerialPort.h"
#include "UtilBase.h"
#include "core/Sync.h"
#include "devices/Serial.h"

namespace {
constexpr DWORD EV_RING_EVENT = 0x0100;
constexpr DWORD EV_EVENT1_EVENT = 0x0800;
constexpr DWORD READER_EVENTS = EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_ERR | EV_RING_EVENT | EV_EVENT1_EVENT;

void Log(const WCHAR* pszText)
{
    if (pszText) RetailMsg(L"%s", pszText);
}
}

bool CSerialReader::Start(int hPort, size_t cbChunk, const SerialReaderLog& log, DataHandler onData)
{
    // Join blocks until the old thread ends, so the old port must already be closed here or Start
    // waits for ever.
    Join();
    m_hPort = hPort;
    m_log = log;
    m_onData = std::move(onData);
    // The buffer is one byte longer than a chunk, so the bytes handed on are always followed by a
    // 0.
    m_buffer.assign(cbChunk + 1, 0);
    // The thread is created suspended, so its priority is set and m_dwThreadId is filled in before
    // Run starts.
    m_hThread = CreateThread(nullptr, 0, &CSerialReader::ThreadMain, this, CREATE_SUSPENDED, &m_dwThreadId);
    if (m_hThread == nullptr) return false;
    SetThreadPriority(m_hThread, THREAD_PRIORITY_NORMAL);
    ResumeThread(m_hThread);
    return true;
}

void CSerialReader::Join()
{
    // A call from the reader thread, such as from the handler, would wait on itself for ever, so
    // it returns at once.
    if (m_hThread == nullptr || GetCurrentThreadId() == m_dwThreadId) return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
}

DWORD CSerialReader::ThreadMain(LPVOID pParameter)
{
    static_cast<CSerialReader*>(pParameter)->Run();
    return 0;
}

void CSerialReader::Run()
{
    const HANDLE hPort = PortHandleOf(m_hPort);
    SetCommMask(hPort, READER_EVENTS);
    Log(m_log.pszStarted);
    const size_t cbChunk = m_buffer.size() - 1;
    for (;;) {
        DWORD dwEvents = 0;
        if (!WaitCommEvent(hPort, &dwEvents, nullptr)) {
            Log(m_log.pszWaitError);
            Log(m_log.pszQuit);
            return;
        }
        if (m_log.pszModemState) RetailMsg(m_log.pszModemState, int(dwEvents));
        if (dwEvents & EV_RXCHAR) {
            // Zeroing before each read keeps a short read from leaving bytes of an earlier, longer
            // one after the new data.
            std::fill(m_buffer.begin(), m_buffer.end(), BYTE(0));
            // COM_Read gives -1 on failure and 0 when its read timeout passes with nothing, so
            // only positive counts reach the handler.
            const int cbRead = COM_Read(m_hPort, m_buffer.data(), int(cbChunk));
            RetailMsg(m_log.pszReceived, cbRead);
            if (cbRead > 0) m_onData(m_buffer.data(), cbRead);
        }
        const struct { DWORD dwEvent; const WCHAR* pszName; } events[] = {
            {EV_ERR, L"EV_ERR"},   {EV_CTS, L"EV_CTS"},   {EV_DSR, L"EV_DSR"},
            {EV_RLSD, L"EV_RLSD"}, {EV_RING_EVENT, L"EV_RING"}, {EV_EVENT1_EVENT, L"EV_EVENT1"}};
        for (const auto& e : events)
            if (dwEvents & e.dwEvent) RetailMsg(L"%s%s", m_log.pszEventPrefix, e.pszName);
    }
}
