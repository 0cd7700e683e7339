// The real calls: DevCtl, CamHub, the terminal's clock and its sound output.
#include "ProbeCalls.h"

#include "IdleTimer.h"
#include "UtilBase.h"
#include "core/Clock.h"
#include "sound/Sound.h"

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
DWORD CLinkedCalls::GetWaveVolume()
{
    DWORD dwVolume = 0;
    return waveOutGetVolume(nullptr, &dwVolume) == MMSYSERR_NOERROR ? dwVolume : 0;
}
void CLinkedCalls::SetWaveVolume(DWORD dwVolume) { waveOutSetVolume(nullptr, dwVolume); }
void CLinkedCalls::PlaySystemSound(const WCHAR* pszName) { PlaySound(pszName, nullptr, SND_ALIAS | SND_ASYNC); }
// The image's length is known here, so a header that claims more is refused
// instead of read past.
void CLinkedCalls::PlayWave(const std::vector<BYTE>& wave) { PlaySoundImage(wave.data(), wave.size(), SND_MEMORY); }
void CLinkedCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }
