// A terminal of the test's own making for the endurance dialogs: cameras
// that open or fail as told, with sizes per kind, and a record of every call.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BurnCalls.h"

class CFakeBurnCalls final : public CBurnCalls
{
public:
    // One record per Capture: the buffer address lets tests tell a kept buffer from a new one,
    // bWasZeroed says whether every byte was 0 on entry, and nKind is the kind last opened
    // successfully.
    struct CaptureCall {
        const void* pBuffer = nullptr;
        int nSize = 0;
        bool bWasZeroed = false;
        int nKind = 0;
    };

    int m_nModel = 5;
    std::map<int, bool> m_openFails;          // kind -> OpenCamera gives 0
    std::map<int, CAM_SIZE_INFO> m_sizes;     // kind -> sizes (zero for any other)
    // Set by every OpenCamera, even one told to fail.
    RECT m_rcLastOpen{};

    CFakeBurnCalls()
    {
        // Face and both iris eyes share the same sizes unless a test replaces them.
        m_sizes[CAM_KIND_FINGER] = {250000, 500, 500, 750000, 250, 250};
        m_sizes[CAM_KIND_FACE] = {76800, 320, 240, 230400, 160, 120};
        m_sizes[CAM_KIND_IRIS_LEFT] = {76800, 320, 240, 230400, 160, 120};
        m_sizes[CAM_KIND_IRIS_RIGHT] = {76800, 320, 240, 230400, 160, 120};
    }

    int GetModel() override { return m_nModel; }
    // The comma operator records the call and then returns 1.
    int CameraInit() override { return Note("init"), 1; }
    int CameraExit() override { return Note("exit"), 1; }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override
    {
        Note("sizes " + std::to_string(nKind));
        const auto it = m_sizes.find(nKind);
        *pInfo = it != m_sizes.end() ? it->second : CAM_SIZE_INFO{};
        return pInfo->decodedSize;
    }
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override
    {
        Note("open " + std::to_string(nKind));
        EXPECT_NE(hWnd, nullptr);
        EXPECT_EQ(uFlags, 0u);
        // The rectangle is kept before the failure check, so a failing open still records where it
        // would have drawn.
        m_rcLastOpen = *pRect;
        // operator[] adds false for any kind not named, so unnamed kinds open; a failure leaves
        // m_nOpenKind at the previous kind.
        if (m_openFails[nKind]) return 0;
        m_nOpenKind = nKind;
        return 1;
    }
    void CloseCamera() override { Note("close"); }
    int Capture(void* pBuffer, int nSize) override
    {
        Note("capture");
        CaptureCall call{pBuffer, nSize, true, m_nOpenKind};
        const auto* p = static_cast<const BYTE*>(pBuffer);
        // The scan stops at the first non-zero byte; a zero-size buffer counts as zeroed.
        for (int i = 0; i < nSize && call.bWasZeroed; ++i) call.bWasZeroed = p[i] == 0;
        // The whole frame is written, as the camera would: a buffer too small
        // for it is caught by the address sanitizer.
        std::memset(pBuffer, 0x80, size_t(nSize));
        // Captures may come from the UI thread while the test thread reads, so the list shares the
        // one mutex with the call record.
        std::lock_guard lock(m_lock);
        m_captures.push_back(call);
        return 1;
    }
    int DecodeToBmp(const void*, void* pDecoded) override
    {
        Note("decode");
        const auto it = m_sizes.find(m_nOpenKind);
        // Writes the open kind's decoded size; a kind without sizes gets nothing written.
        if (it != m_sizes.end()) std::memset(pDecoded, 0x40, size_t(it->second.decodedSize));
        return 1;
    }
    void PlaySystemSound(const WCHAR* pszName) override { Note("play " + Narrow(pszName)); }
    void SetWaveVolume(DWORD dwVolume) override { Note("volume " + std::to_string(dwVolume)); }

    // Reading clears the record by default, which is how tests start a fresh sequence.
    std::vector<std::string> Calls(bool bClear = true)
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> calls = m_calls;
        if (bClear) m_calls.clear();
        return calls;
    }
    std::vector<CaptureCall> Captures()
    {
        std::lock_guard lock(m_lock);
        return m_captures;
    }
    int Count(const std::string& call)
    {
        int n = 0;
        // Counts without clearing, so later Calls() still see everything.
        for (const auto& c : Calls(false)) n += c == call;
        return n;
    }

private:
    void Note(const std::string& call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
    }
    static std::string Narrow(const WCHAR* psz)
    {
        std::string s;
        // Keeps only the low byte of each wide character; a null pointer gives an empty string.
        for (; psz && *psz; ++psz) s += char(*psz);
        return s;
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<CaptureCall> m_captures;
    int m_nOpenKind = 0;
};
