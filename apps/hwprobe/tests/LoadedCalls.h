// The program's calls bound to copies of libDevCtl.so and libCamHub.so
// loaded for one test, on the test's own terminal root (the libraries read
// the terminal model once, when they load). Counts the calls in progress so
// a test can let the power workers finish before the libraries go, and the
// idle-timer resets, which the terminal does not see.
#pragma once

#include <atomic>
#include <string>

#include "PipeTestSupport.h"
#include "ProbeCalls.h"
#include "core/Clock.h"
#include "devices/Power.h"

class CLoadedCalls : public CProbeCalls
{
public:
    CLoadedCalls() : m_devCtl(L"DevCtl"), m_hub(L"CamHub")
    {
        EXPECT_TRUE(m_devCtl.IsLoaded());
        EXPECT_TRUE(m_hub.IsLoaded());
    }

    // The remote access stand-in has no connections: a test may give the
    // entry "My connection" one.
    HRASCONN m_hEntryConnection = nullptr;
    std::atomic<int> m_nInProgress{0};
    std::atomic<int> m_nIdleResets{0};
    std::atomic<int> m_nCameraOpens{0};
    std::atomic<int> m_nCameraCloses{0};
    std::atomic<int> m_nCameraExits{0};

    int GetModel() override { return Call<int>(m_devCtl, "DEV_GetModel"); }
    int OpenWirelessPower(int nModuleId, int bOn) override
    {
        return Call<int>(m_devCtl, "PW_OpenWirelessPower", nModuleId, bOn);
    }
    int GetWirelessPowerState(int nModuleId) override
    {
        return Call<int>(m_devCtl, "PW_GetWirelessPowerState", nModuleId);
    }
    int GetModulePowerState(MODULE_POWER_STATE* pState) override
    {
        return Call<int>(m_devCtl, "PW_GetModulePowerState", pState);
    }
    int CanOpenModulePower(int nModuleId) override { return Call<int>(m_devCtl, "PW_CanOpenModulePower", nModuleId); }
    int SwitchBattery(int bBackup) override { return Call<int>(m_devCtl, "PW_SwitchBattery", bBackup); }
    DWORD GetPowerStatus(SYSTEM_POWER_STATUS_EX2* pStatus, DWORD cbStatus) override
    {
        return GetSystemPowerStatusEx2(pStatus, cbStatus, TRUE);
    }
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override
    {
        if (m_hEntryConnection && std::wstring(pszEntry) == L"My connection") return m_hEntryConnection;
        return Call<HRASCONN>(m_devCtl, "GPRS_GetEntryConnection", pszEntry);
    }
    int HangupEntryConnection(const WCHAR* pszEntry) override
    {
        return Call<int>(m_devCtl, "GPRS_HangupEntryConnection", pszEntry);
    }
    int StopConnMgtSvc(int bHangUp, int bPowerOff) override
    {
        return Call<int>(m_devCtl, "GPRS_StopConnMgtSvc", bHangUp, bPowerOff);
    }
    int VibraStart() override { return Call<int>(m_devCtl, "VIBRA_Start"); }
    int VibraStop() override { return Call<int>(m_devCtl, "VIBRA_Stop"); }
    int CameraInit() override { return Call<int>(m_hub, "CAM_CameraInit"); }
    int CameraExit() override
    {
        ++m_nCameraExits;
        return Call<int>(m_hub, "CAM_CameraExit");
    }
    int GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) override { return Call<int>(m_hub, "CAM_GetSizeInfo", nKind, pInfo); }
    int OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags) override
    {
        ++m_nCameraOpens;
        m_rcPreview = *pRect;
        m_uOpenFlags = uFlags;
        return Call<int>(m_hub, "CAM_OpenCamera", nKind, hWnd, pRect, uFlags);
    }
    void CloseCamera() override
    {
        ++m_nCameraCloses;
        Call<void>(m_hub, "CAM_CloseCamera");
    }
    int Capture(void* pBuffer, int nSize) override { return Call<int>(m_hub, "CAM_Capture", pBuffer, nSize); }
    int CaptureImage(void* pBuffer, int nSize, unsigned int uFlags) override
    {
        return Call<int>(m_hub, "CAM_CaptureImage", pBuffer, nSize, uFlags);
    }
    int DecodeToBmp(const void* pRaw, void* pDecoded) override
    {
        return Call<int>(m_hub, "CAM_DecodeToBmp", pRaw, pDecoded);
    }
    void ResetIdleTimer() override { ++m_nIdleResets; }
    // A test chooses the free memory the memory test sees.
    size_t m_cbAvailable = 0x400000;
    size_t GetAvailablePhysicalMemory() override { return m_cbAvailable; }
    // Sound as it reached the output.
    DWORD m_dwVolume = 0x30004000;
    std::vector<std::wstring> m_sounds;
    std::vector<std::vector<BYTE>> m_waves;
    DWORD GetWaveVolume() override { return m_dwVolume; }
    void SetWaveVolume(DWORD dwVolume) override { m_dwVolume = dwVolume; }
    void PlaySystemSound(const WCHAR* pszName) override { m_sounds.push_back(pszName); }
    void PlayWave(const std::vector<BYTE>& wave) override { m_waves.push_back(wave); }
    void Wait(DWORD dwMilliseconds) override
    {
        ++m_nInProgress;
        Sleep(dwMilliseconds);
        --m_nInProgress;
    }

    RECT m_rcPreview{};
    unsigned int m_uOpenFlags = 0;

    // A test may watch the TCP panels' Winsock; else the platform's.
    CPanelWinsock* m_pWinsock = nullptr;
    CPanelWinsock& Winsock() override { return m_pWinsock ? *m_pWinsock : CProbeCalls::Winsock(); }

private:
    template <typename R, typename... Args>
    R Call(CLoadedLibrary& library, const char* pszName, Args... args)
    {
        ++m_nInProgress;
        if constexpr (std::is_void_v<R>) {
            library.Call<void>(pszName, args...);
            --m_nInProgress;
        } else {
            R result = library.Call<R>(pszName, args...);
            --m_nInProgress;
            return result;
        }
    }

    CLoadedLibrary m_devCtl;
    CLoadedLibrary m_hub;
};
