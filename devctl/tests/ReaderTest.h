// What the barcode engine and CRX reader tests share: the callback that
// collects what the reader threads hand over, and a fixture on real time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "DevCtl.h"
#include "core/Sync.h"
#include "core/testing/TerminalFixture.h"

// What the reader threads handed to the caller's callback.
inline std::mutex g_receivedLock;
inline std::string g_received;

inline void OnData(const BYTE* pData, int cbData)
{
    std::lock_guard lock(g_receivedLock);
    g_received.append(reinterpret_cast<const char*>(pData), size_t(cbData));
    // The library's buffer ends with a zero after the data.
    if (pData[cbData] != 0) g_received += "<no terminator>";
}

inline std::string Received()
{
    std::lock_guard lock(g_receivedLock);
    return g_received;
}

// Waits (real time) until the callback has seen the text.
inline bool ReceivedWithin(const std::string& text, int nMs)
{
    for (int i = 0; i < nMs / 10; ++i) {
        if (Received().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline std::string Hex(const std::string& bytes)
{
    std::string text;
    char sz[4];
    for (unsigned char c : bytes) {
        std::snprintf(sz, sizeof sz, "%02X ", c);
        text += sz;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

inline bool NamedMutexExists(const WCHAR* pszName)
{
    HANDLE h = OpenMutex(SYNCHRONIZE, FALSE, pszName);
    if (h == nullptr) return false;
    CloseHandle(h);
    return true;
}

// Serial time-outs and the 300 ms acknowledgement wait run in real time.
class ReaderTest : public TerminalTest
{
protected:
    bool UsesVirtualClock() const override { return false; }
    void SetUp() override
    {
        TerminalTest::SetUp();
        std::lock_guard lock(g_receivedLock);
        g_received.clear();
    }
};
