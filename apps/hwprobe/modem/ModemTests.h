// The modem tests of the menu (GPRS, GPS, phone module settings): the calls
// they need beyond the common ones, and the entry the menu runs them through.
#pragma once

#include "DevCtl.h"
#include "core/WinTypes.h"

class CProbeCalls;
class CWnd;

// The defaults answer as a terminal without a phone module, GPS receiver or
// remote access; the program binds them to DevCtl, the tests to fakes or to
// a copy of the library.
class CModemProbeCalls
{
public:
    virtual ~CModemProbeCalls() = default;

    // Phone module AT calls and the lock of its port.
    virtual int GetPhonePinState() { return 0; }
    virtual int GetPhoneInfo2(int* pnSignal, WCHAR* pszProvider, WCHAR* pszNetType, WCHAR* pszMsgCenter)
    {
        (void)pnSignal, (void)pszProvider, (void)pszNetType, (void)pszMsgCenter;
        return 0;
    }
    virtual int GetPhoneSignals(int* pnSignal)
    {
        (void)pnSignal;
        return 0;
    }
    virtual WCHAR* GetPhoneSignalDescription(int nSignal, WCHAR* pszText);
    virtual int InitPhoneModule() { return 0; }
    virtual int LockPhoneCom(int nWaitMs)
    {
        (void)nWaitMs;
        return 0;
    }
    virtual void UnlockPhoneCom() {}

    // Dial-up entries and connections.
    virtual int GetEntryProperties(const WCHAR* pszEntry, RASENTRY* pEntry, BYTE* pConfig)
    {
        (void)pszEntry, (void)pEntry, (void)pConfig;
        return 621;
    }
    virtual int CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone,
                                const WCHAR* pszModifier, const WCHAR* pszLocal, const WCHAR* pszLongDistance,
                                const WCHAR* pszInternational, const WCHAR* pszUser, const WCHAR* pszPassword,
                                const WCHAR* pszDomain)
    {
        (void)pszEntry, (void)pszDevice, (void)pszPhone, (void)pszModifier, (void)pszLocal, (void)pszLongDistance;
        (void)pszInternational, (void)pszUser, (void)pszPassword, (void)pszDomain;
        return 621;
    }
    virtual int Dial(HWND hNotify, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone,
                     const WCHAR* pszCallback, const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain)
    {
        (void)hNotify, (void)pszEntry, (void)pszPhone, (void)pszCallback, (void)pszUser, (void)pszPassword;
        (void)pszDomain;
        if (phConnection) *phConnection = nullptr;
        return 621;
    }
    virtual int IsEntryConnected(const WCHAR* pszEntry)
    {
        (void)pszEntry;
        return 0;
    }
    virtual HRASCONN GetEntryConnection(const WCHAR* pszEntry)
    {
        (void)pszEntry;
        return nullptr;
    }
    virtual int HangupEntryConnection(const WCHAR* pszEntry)
    {
        (void)pszEntry;
        return 0;
    }
    virtual int StartConnMgtSvc() { return 0; }
    virtual int StopConnMgtSvc(int bHangUp, int bPowerOff)
    {
        (void)bHangUp, (void)bPowerOff;
        return 0;
    }
    virtual int IsConnMgtSvcStarted() { return 0; }

    // Serial ports, for the module's own AT exchanges.
    virtual int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits,
                        int nReadIntervalMs, int bFlowControl)
    {
        (void)pszPort, (void)nBaudRate, (void)nParity, (void)nDataBits, (void)nStopBits, (void)nReadIntervalMs;
        (void)bFlowControl;
        return -1;
    }
    virtual int ComRead(int hPort, BYTE* pBuffer, int cbBuffer)
    {
        (void)hPort, (void)pBuffer, (void)cbBuffer;
        return -1;
    }
    virtual int ComWrite(int hPort, const BYTE* pData, int cbData)
    {
        (void)hPort, (void)pData, (void)cbData;
        return 0;
    }
    virtual void ComClose(int hPort) { (void)hPort; }

    // The GPS receiver and the parsing of its sentences.
    virtual int GpsOpen() { return -1; }
    virtual int GpsRead(int hPort, BYTE* pBuffer, int cbBuffer)
    {
        (void)hPort, (void)pBuffer, (void)cbBuffer;
        return -1;
    }
    virtual void GpsClose(int hPort) { (void)hPort; }
    virtual int GpsGetDateTime(const char* pszText, SYSTEMTIME* pTime)
    {
        (void)pszText, (void)pTime;
        return 0;
    }
    virtual int GpsGetPosition(const char* pszText, int* pbValid, GPS_COORDINATE* pLatitude,
                               GPS_COORDINATE* pLongitude)
    {
        (void)pszText, (void)pbValid, (void)pLatitude, (void)pLongitude;
        return 0;
    }
    virtual int GpsGetSpeed(const char* pszText, float* pfSpeed)
    {
        (void)pszText, (void)pfSpeed;
        return 0;
    }
    virtual int GpsGetHeight(const char* pszText, float* pfHeight)
    {
        (void)pszText, (void)pfHeight;
        return 0;
    }
    virtual int GpsGetVisibleSatelliteInfo(const char* pszText, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites)
    {
        (void)pszText, (void)pnCount, (void)pSatellites;
        return 0;
    }
    virtual int GpsGetAvailableSatellite(const char* pszText, BYTE* pnCount)
    {
        (void)pszText, (void)pnCount;
        return 0;
    }

    // A wait on the terminal's clock.
    virtual void Wait(DWORD dwMilliseconds);
};

// Runs the test of button nId when it is one of this group's; false when
// it is not.
bool RunModemTest(UINT nId, CProbeCalls& calls, CWnd* pParent);
