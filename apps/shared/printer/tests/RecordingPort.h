// A printer port that keeps what a job did, in order: each write's bytes
// ("w:" and the bytes) and each pause ("p:" and the milliseconds). A test
// may make the writes fail.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "PrinterPort.h"

class CRecordingPort : public CPrinterPort
{
public:
    bool m_bWritesFail = false;

    int Write(const BYTE* pData, int cbData) override
    {
        std::lock_guard lock(m_lock);
        m_events.push_back("w:" + std::string(reinterpret_cast<const char*>(pData), size_t(cbData)));
        return m_bWritesFail ? 0 : cbData;
    }
    void Wait(DWORD dwMilliseconds) override
    {
        std::lock_guard lock(m_lock);
        m_events.push_back("p:" + std::to_string(dwMilliseconds));
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    // The bytes of every write, joined.
    std::string Bytes()
    {
        std::string bytes;
        for (const std::string& e : Events())
            if (e.rfind("w:", 0) == 0) bytes += e.substr(2);
        return bytes;
    }
    // The sizes of the writes.
    std::vector<size_t> WriteSizes()
    {
        std::vector<size_t> sizes;
        for (const std::string& e : Events())
            if (e.rfind("w:", 0) == 0) sizes.push_back(e.size() - 2);
        return sizes;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

inline std::string W(const std::string& bytes) { return "w:" + bytes; }
inline std::string P(int nMs) { return "p:" + std::to_string(nMs); }
