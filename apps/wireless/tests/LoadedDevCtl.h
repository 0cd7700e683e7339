// The device calls of the program bound to a copy of libDevCtl.so loaded
// for one test, on the test's own terminal root (the library reads the
// terminal model once, when it loads). Counts the calls in progress so a
// test can let the power workers finish before the library goes, and knows
// which threads make them, so that it moves the clock only while they wait.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "RadioCalls.h"
#include "core/Clock.h"
#include "core/Sync.h"

class CLoadedDevCtlCalls final : public CRadioCalls
{
public:
    CLoadedDevCtlCalls()
    {
        m_pLibrary = dlopen((std::string(TVR_BIN_DIR) + "/libDevCtl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_pLibrary, nullptr) << dlerror();
    }
    ~CLoadedDevCtlCalls() override
    {
        if (m_pLibrary) dlclose(m_pLibrary);
    }
    CLoadedDevCtlCalls(const CLoadedDevCtlCalls&) = delete;
    CLoadedDevCtlCalls& operator=(const CLoadedDevCtlCalls&) = delete;

    // The remote access stand-in has no connections yet: a test may give the
    // entry "GPRS" one.
    HRASCONN m_hEntryConnection = nullptr;
    std::atomic<int> m_nInProgress{0};
    std::atomic<int> m_nGpsInfo{0}, m_nBluetoothInfo{0}, m_nGprsInfo{0}, m_nWifiInfo{0};

    int OpenWirelessPower(int nModuleId, int bOn) override { return Call<int>("PW_OpenWirelessPower", nModuleId, bOn); }
    int GetWirelessPowerState(int nModuleId) override { return Call<int>("PW_GetWirelessPowerState", nModuleId); }
    int CanOpenModulePower(int nModuleId) override { return Call<int>("PW_CanOpenModulePower", nModuleId); }
    int GetModel() override { return Call<int>("DEV_GetModel"); }
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override
    {
        if (m_hEntryConnection && std::wstring(pszEntry) == L"GPRS") return m_hEntryConnection;
        return Call<HRASCONN>("GPRS_GetEntryConnection", pszEntry);
    }
    int HangupConnection(HRASCONN hConnection) override { return Call<int>("GPRS_HangupConnection", hConnection); }
    int HangupEntryConnection(const WCHAR* pszEntry) override
    {
        return Call<int>("GPRS_HangupEntryConnection", pszEntry);
    }
    int Dial(HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszUser, const WCHAR* pszPassword) override
    {
        return Call<int>("GPRS_Dial", HWND(nullptr), phConnection, pszEntry, (const WCHAR*)nullptr,
                         (const WCHAR*)nullptr, pszUser, pszPassword, (const WCHAR*)nullptr);
    }
    int StopConnMgtSvc(int bHangUp, int bPowerOff) override { return Call<int>("GPRS_StopConnMgtSvc", bHangUp, bPowerOff); }
    int WifiInitService() override { return Call<int>("WIFI_InitService"); }
    int WifiExitService() override { return Call<int>("WIFI_ExitService"); }
    // A test can take the card away from a powered Wi-Fi module.
    bool m_bNoWifiCard = false;
    int WifiGetWirelessCardName(WCHAR* pszCard, int nIndex) override
    {
        if (m_bNoWifiCard) return 0;
        return Call<int>("WIFI_GetWirelessCardName", pszCard, nIndex);
    }
    // DevCtl's information dialogs are counted, and shown when a test asks.
    bool m_bShowDialogs = false;
    void ShowGpsInfo() override
    {
        ++m_nGpsInfo;
        if (m_bShowDialogs) Call<void>("GPS_ShowInfoDlg");
    }
    void ShowBluetoothInfo() override { ++m_nBluetoothInfo; }
    void ShowGprsInfo() override
    {
        ++m_nGprsInfo;
        if (m_bShowDialogs) Call<void>("GPRS_ShowDetailInfoDlg");
    }
    void ShowWifiInfo() override { ++m_nWifiInfo; }
    void Wait(DWORD dwMilliseconds) override
    {
        CCallInProgress call(*this);
        Sleep(dwMilliseconds);
    }

    // The dialog's thread; calls from any other are a worker's.
    std::atomic<DWORD> m_dwUiThread{0};
    std::atomic<int> m_nWorkerCalls{0};
    // Whether the thread is inside a call.
    bool IsInCall(DWORD dwThreadId)
    {
        std::lock_guard lock(m_callersLock);
        return m_callers.count(dwThreadId) != 0;
    }
    // Whether every thread inside a call is blocked in a wait.
    bool AreCallsBlocked()
    {
        std::lock_guard lock(m_callersLock);
        for (const auto& [dwThreadId, nCalls] : m_callers)
            if (!IsThreadBlockedInWait(dwThreadId)) return false;
        return true;
    }

private:
    template <typename R, typename... Args>
    R Call(const char* pszName, Args... args)
    {
        auto* pfn = reinterpret_cast<R (*)(Args...)>(dlsym(m_pLibrary, pszName));
        if (!pfn) {
            ADD_FAILURE() << "no export " << pszName;
            return R();
        }
        CCallInProgress call(*this);
        return pfn(args...);
    }

    class CCallInProgress
    {
    public:
        explicit CCallInProgress(CLoadedDevCtlCalls& calls) : m_calls(calls), m_dwThread(GetCurrentThreadId())
        {
            ++m_calls.m_nInProgress;
            if (m_dwThread != m_calls.m_dwUiThread) ++m_calls.m_nWorkerCalls;
            std::lock_guard lock(m_calls.m_callersLock);
            ++m_calls.m_callers[m_dwThread];
        }
        ~CCallInProgress()
        {
            {
                std::lock_guard lock(m_calls.m_callersLock);
                if (--m_calls.m_callers[m_dwThread] == 0) m_calls.m_callers.erase(m_dwThread);
            }
            --m_calls.m_nInProgress;
        }
        CCallInProgress(const CCallInProgress&) = delete;
        CCallInProgress& operator=(const CCallInProgress&) = delete;

    private:
        CLoadedDevCtlCalls& m_calls;
        DWORD m_dwThread;
    };

    void* m_pLibrary = nullptr;
    std::mutex m_callersLock;
    std::map<DWORD, int> m_callers;   // threads inside a call, with their depth
};
