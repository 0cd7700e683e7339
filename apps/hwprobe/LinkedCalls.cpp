// The real calls: DevCtl, CamHub and the terminal's clock.
#include "ProbeCalls.h"

#include "IdleTimer.h"
#include "UtilBase.h"
#include "core/Clock.h"

#include <unistd.h>

#include <algorithm>

int CLinkedCalls::GetModel() { return DEV_GetModel(); }
int CLinkedCalls::OpenWirelessPower(int nModuleId, int bOn) { return PW_OpenWirelessPower(nModuleId, bOn); }
int CLinkedCalls::GetWirelessPowerState(int nModuleId) { return PW_GetWirelessPowerState(nModuleId); }
int CLinkedCalls::GetModulePowerState(MODULE_POWER_STATE* pState) { return PW_GetModulePowerState(pState); }
int CLinkedCalls::CanOpenModulePower(int nModuleId) { return PW_CanOpenModulePower(nModuleId); }
int CLinkedCalls::SwitchBattery(int bBackup) { return PW_SwitchBattery(bBackup); }
DWORD CLinkedCalls::GetPowerStatus(SYSTEM_POWER_STATUS_EX2* pStatus, DWORD cbStatus)
{
    return GetSystemPowerStatusEx2(pStatus, cbStatus, TRUE);
}
HRASCONN CLinkedCalls::GetEntryConnection(const WCHAR* pszEntry) { return GPRS_GetEntryConnection(pszEntry); }
int CLinkedCalls::HangupEntryConnection(const WCHAR* pszEntry) { return GPRS_HangupEntryConnection(pszEntry); }
int CLinkedCalls::StopConnMgtSvc(int bHangUp, int bPowerOff) { return GPRS_StopConnMgtSvc(bHangUp, bPowerOff); }
int CLinkedCalls::VibraStart() { return VIBRA_Start(); }
int CLinkedCalls::VibraStop() { return VIBRA_Stop(); }
int CLinkedCalls::CameraInit() { return CAM_CameraInit(); }
int CLinkedCalls::CameraExit() { return CAM_CameraExit(); }
int CLinkedCalls::GetSizeInfo(int nKind, CAM_SIZE_INFO* pInfo) { return CAM_GetSizeInfo(nKind, pInfo); }
int CLinkedCalls::OpenCamera(int nKind, HWND hWnd, const RECT* pRect, unsigned int uFlags)
{
    return CAM_OpenCamera(nKind, hWnd, pRect, uFlags);
}
void CLinkedCalls::CloseCamera() { CAM_CloseCamera(); }
int CLinkedCalls::Capture(void* pBuffer, int nSize) { return CAM_Capture(pBuffer, nSize); }
int CLinkedCalls::CaptureImage(void* pBuffer, int nSize, unsigned int uFlags)
{
    return CAM_CaptureImage(pBuffer, nSize, uFlags);
}
int CLinkedCalls::DecodeToBmp(const void* pRaw, void* pDecoded) { return CAM_DecodeToBmp(pRaw, pDecoded); }
void CLinkedCalls::ResetIdleTimer() { SystemIdleTimerReset(); }
size_t CLinkedCalls::GetAvailablePhysicalMemory()
{
    // FIXME: the platform has no memory status yet. The host's free memory
    // stands in, bounded by a handheld's, so that the memory test never
    // takes the whole host.
    constexpr size_t TERMINAL_MEMORY = size_t(64) << 20;
    const long nPages = sysconf(_SC_AVPHYS_PAGES), nPageSize = sysconf(_SC_PAGESIZE);
    if (nPages <= 0 || nPageSize <= 0) return 0;
    return std::min(TERMINAL_MEMORY, size_t(nPages) * size_t(nPageSize));
}
// FIXME: the platform has no sound output yet: the volume is kept here and
// what would be played goes to the debug log.
namespace {
DWORD s_dwWaveVolume = 0xFFFFFFFF;
}
DWORD CLinkedCalls::GetWaveVolume() { return s_dwWaveVolume; }
void CLinkedCalls::SetWaveVolume(DWORD dwVolume) { s_dwWaveVolume = dwVolume; }
void CLinkedCalls::PlaySystemSound(const WCHAR* pszName) { RetailMsg(L"PlaySound: %s\n", pszName); }
void CLinkedCalls::PlayWave(const std::vector<BYTE>& wave) { RetailMsg(L"PlaySound: %d bytes\n", int(wave.size())); }
void CLinkedCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }
