// The real calls: DevCtl, CamHub, the terminal's clock and its sound output.
#include "ProbeCalls.h"

#include "IdleTimer.h"
#include "TerminalCalls.h"
#include "UtilBase.h"
#include "core/Clock.h"

// Every method here passes its arguments unchanged to one library or platform call and returns
// that call's result as is, so the return conventions are those of DevCtl, CamHub and the terminal
// helpers.
int CLinkedCalls::GetModel() { return DEV_GetModel(); }
int CLinkedCalls::OpenWirelessPower(int nModuleId, int bOn) { return PW_OpenWirelessPower(nModuleId, bOn); }
int CLinkedCalls::GetWirelessPowerState(int nModuleId) { return PW_GetWirelessPowerState(nModuleId); }
int CLinkedCalls::GetModulePowerState(MODULE_POWER_STATE* pState) { return PW_GetModulePowerState(pState); }
int CLinkedCalls::CanOpenModulePower(int nModuleId) { return PW_CanOpenModulePower(nModuleId); }
int CLinkedCalls::SwitchBattery(int bBackup) { return PW_SwitchBattery(bBackup); }
// TRUE as the last argument asks the platform for fresh readings from the battery driver rather
// than cached ones; the power dialog polls this every two seconds.
DWORD CLinkedCalls::GetPowerStatus(SYSTEM_POWER_STATUS_EX2* pStatus, DWORD cbStatus)
{
    return GetSystemPowerStatusEx2(pStatus, cbStatus, TRUE);
}
// Returns null when the named dial-up entry has no live connection; the power dialog chooses
// between hanging up first and a plain power-off on that result.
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
// Resets the system idle timer once; a caller must repeat it for as long as suspend is to be held
// off.
void CLinkedCalls::ResetIdleTimer() { SystemIdleTimerReset(); }
size_t CLinkedCalls::GetAvailablePhysicalMemory() { return TerminalCalls::AvailablePhysicalMemory(); }
DWORD CLinkedCalls::GetWaveVolume() { return TerminalCalls::WaveVolume(); }
void CLinkedCalls::SetWaveVolume(DWORD dwVolume) { TerminalCalls::SetWaveVolume(dwVolume); }
void CLinkedCalls::PlaySystemSound(const WCHAR* pszName) { TerminalCalls::PlaySystemSound(pszName); }
void CLinkedCalls::PlayWave(const std::vector<BYTE>& wave) { TerminalCalls::PlayWave(wave); }
// Sleep blocks the calling thread: the power dialog calls this on its UI thread, and the GPRS
// hang-up worker calls it on its own thread.
void CLinkedCalls::Wait(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }
