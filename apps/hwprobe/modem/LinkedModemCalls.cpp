// The modem calls bound to the linked DevCtl.
#include "ModemTests.h"

#include "ProbeCalls.h"

namespace {
// Each override passes its arguments unchanged to the matching library function and returns that
// function's result. The class keeps no state of its own.
class CLinkedModemCalls final : public CModemProbeCalls
{
public:
    // The phone calls: pin state, provider and network info, signal strength and its description,
    // and module re-initialization.
    int GetPhonePinState() override { return PHONE_GetPhonePinState(); }
    int GetPhoneInfo2(int* pnSignal, WCHAR* pszProvider, WCHAR* pszNetType, WCHAR* pszMsgCenter) override
    {
        return PHONE_GetPhoneInfo2(pnSignal, pszProvider, pszNetType, pszMsgCenter);
    }
    int GetPhoneSignals(int* pnSignal) override { return PHONE_GetPhoneSignals(pnSignal); }
    WCHAR* GetPhoneSignalDescription(int nSignal, WCHAR* pszText) override
    {
        return PHONE_GetPhoneSignalDescription(nSignal, pszText);
    }
    int InitPhoneModule() override { return PHONE_InitPhoneModule(); }
    // Lock and unlock are a pair around use of the phone's port; the lock takes a wait time in
    // milliseconds.
    int LockPhoneCom(int nWaitMs) override { return PHONE_LOCK_PHONE_COM(nWaitMs); }
    void UnlockPhoneCom() override { PHONE_UNLOCK_PHONE_COM(); }
    // The dial-entry calls: reading an entry's properties and creating a new entry.
    int GetEntryProperties(const WCHAR* pszEntry, RASENTRY* pEntry, BYTE* pConfig) override
    {
        return GPRS_GetEntryProperties(pszEntry, pEntry, pConfig);
    }
    int CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone, const WCHAR* pszModifier,
                        const WCHAR* pszLocal, const WCHAR* pszLongDistance, const WCHAR* pszInternational,
                        const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain) override
    {
        return GPRS_CreateDialEntry(pszEntry, pszDevice, pszPhone, pszModifier, pszLocal, pszLongDistance,
                                    pszInternational, pszUser, pszPassword, pszDomain);
    }
    // hNotify is the window that receives the dial's progress messages; CGprsDlg passes its own
    // handle.
    int Dial(HWND hNotify, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone,
             const WCHAR* pszCallback, const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain) override
    {
        return GPRS_Dial(hNotify, phConnection, pszEntry, pszPhone, pszCallback, pszUser, pszPassword, pszDomain);
    }
    int IsEntryConnected(const WCHAR* pszEntry) override { return GPRS_IsEntryConnected(pszEntry); }
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override { return GPRS_GetEntryConnection(pszEntry); }
    int HangupEntryConnection(const WCHAR* pszEntry) override { return GPRS_HangupEntryConnection(pszEntry); }
    // The connection management service calls. The stop call's hang-up and power-off flags are
    // passed as ints.
    int StartConnMgtSvc() override { return GPRS_StartConnMgtSvc(); }
    int StopConnMgtSvc(int bHangUp, int bPowerOff) override { return GPRS_StopConnMgtSvc(bHangUp, bPowerOff); }
    int IsConnMgtSvcStarted() override { return GPRS_IsConnMgtSvcStarted(); }
    // Serial port calls work on the int handle that ComOpen returns.
    int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
                int bFlowControl) override
    {
        return COM_Open(pszPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs, bFlowControl);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override { return COM_Read(hPort, pBuffer, cbBuffer); }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override { return COM_Write(hPort, pData, cbData); }
    void ComClose(int hPort) override { COM_Close(hPort); }
    // GpsOpen's handle is passed to the other Gps calls; CGpsDlg treats -1 as failure.
    int GpsOpen() override { return GPS_Open(); }
    int GpsRead(int hPort, BYTE* pBuffer, int cbBuffer) override { return GPS_Read(hPort, pBuffer, cbBuffer); }
    void GpsClose(int hPort) override { GPS_Close(hPort); }
    // Each parse call reads the raw text and fills its outputs; the dialog treats a nonzero result
    // as success.
    int GpsGetDateTime(const char* pszText, SYSTEMTIME* pTime) override { return GPS_GetDateTime(pszText, pTime); }
    int GpsGetPosition(const char* pszText, int* pbValid, GPS_COORDINATE* pLatitude,
                       GPS_COORDINATE* pLongitude) override
    {
        return GPS_GetPosition(pszText, pbValid, pLatitude, pLongitude);
    }
    int GpsGetSpeed(const char* pszText, float* pfSpeed) override { return GPS_GetSpeed(pszText, pfSpeed); }
    int GpsGetHeight(const char* pszText, float* pfHeight) override { return GPS_GetHeight(pszText, pfHeight); }
    int GpsGetVisibleSatelliteInfo(const char* pszText, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites) override
    {
        return GPS_GetVisibleSatelliteInfo(pszText, pnCount, pSatellites);
    }
    int GpsGetAvailableSatellite(const char* pszText, BYTE* pnCount) override
    {
        return GPS_GetAvailableSatellite(pszText, pnCount);
    }
};
}

// A function-local static, built on the first call and kept until the program ends. Every caller
// gets this same object, and C++ makes its first initialization happen once even when several
// threads call at the same time.
CModemProbeCalls& CLinkedCalls::Modem()
{
    static CLinkedModemCalls s_calls;
    return s_calls;
}
