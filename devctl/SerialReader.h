// The reader thread of the barcode engine and of the CRX reader: it waits for
// events of an open port, reads what came and hands it on, until the port is
// closed.
#pragma once

#include <functional>
#include <vector>

#include "core/WinTypes.h"

// The debug lines of one reader; a null text is not logged.
struct SerialReaderLog {
    const WCHAR* pszStarted;      // after the event mask is set
    const WCHAR* pszWaitError;    // the wait failed: the port was closed
    const WCHAR* pszQuit;         // the thread ends
    const WCHAR* pszModemState;   // one "%d" with the events
    const WCHAR* pszReceived;     // one "%d" with the count read
    const WCHAR* pszEventPrefix;  // before "EV_ERR", "EV_CTS", ...
};

class CSerialReader
{
public:
    // Called on the reader thread with the bytes read (the byte after them
    // is 0) and their count, which is above 0.
    using DataHandler = std::function<void(const BYTE* pData, int cbData)>;

    // Starts the thread on an open port; cbChunk is the most read at a time.
    bool Start(int hPort, size_t cbChunk, const SerialReaderLog& log, DataHandler onData);
    // Waits until the thread has ended; the port must have been closed. Does
    // nothing on the reader thread itself, or when no thread runs.
    void Join();

private:
    static DWORD ThreadMain(LPVOID pParameter);
    void Run();

    int m_hPort = -1;
    SerialReaderLog m_log{};
    DataHandler m_onData;
    std::vector<BYTE> m_buffer;
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
};
