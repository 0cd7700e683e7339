// What the modem tests share: the group's calls bound to the test's copy of
// DevCtl (so the dialogs talk to the terminal's simulated phone module and
// remote access), a dialog of the group run modally on them, and a wait for
// what the terminal does on threads of its own.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "../ModemResources.h"
#include "../ModemTests.h"
#include "../../tests/ProbeFixture.h"
#include "core/Clock.h"

// Forwards each modem call to the DevCtl export whose name appears in that call, passing the
// arguments through unchanged and returning its result, so the dialogs under test talk to the
// terminal's simulated phone module, serial ports and GPS receiver.
class CLoadedModemCalls : public CModemProbeCalls
{
public:
    // Every instance loads DevCtl by name on construction and keeps that copy for its lifetime.
    CLoadedModemCalls() : m_devCtl(L"DevCtl") {}

    int GetPhonePinState() override { return m_devCtl.Call<int>("PHONE_GetPhonePinState"); }
    int GetPhoneInfo2(int* pnSignal, WCHAR* pszProvider, WCHAR* pszNetType, WCHAR* pszMsgCenter) override
    {
        return m_devCtl.Call<int>("PHONE_GetPhoneInfo2", pnSignal, pszProvider, pszNetType, pszMsgCenter);
    }
    int GetPhoneSignals(int* pnSignal) override { return m_devCtl.Call<int>("PHONE_GetPhoneSignals", pnSignal); }
    WCHAR* GetPhoneSignalDescription(int nSignal, WCHAR* pszText) override
    {
        return m_devCtl.Call<WCHAR*>("PHONE_GetPhoneSignalDescription", nSignal, pszText);
    }
    int InitPhoneModule() override { return m_devCtl.Call<int>("PHONE_InitPhoneModule"); }
    // Pairs with UnlockPhoneCom; a caller that takes the phone port with a wait in milliseconds
    // must give it back through UnlockPhoneCom.
    int LockPhoneCom(int nWaitMs) override { return m_devCtl.Call<int>("PHONE_LOCK_PHONE_COM", nWaitMs); }
    void UnlockPhoneCom() override { m_devCtl.Call<void>("PHONE_UNLOCK_PHONE_COM"); }
    int GetEntryProperties(const WCHAR* pszEntry, RASENTRY* pEntry, BYTE* pConfig) override
    {
        return m_devCtl.Call<int>("GPRS_GetEntryProperties", pszEntry, pEntry, pConfig);
    }
    int CreateDialEntry(const WCHAR* pszEntry, const WCHAR* pszDevice, const WCHAR* pszPhone, const WCHAR* pszModifier,
                        const WCHAR* pszLocal, const WCHAR* pszLongDistance, const WCHAR* pszInternational,
                        const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain) override
    {
        return m_devCtl.Call<int>("GPRS_CreateDialEntry", pszEntry, pszDevice, pszPhone, pszModifier, pszLocal,
                                  pszLongDistance, pszInternational, pszUser, pszPassword, pszDomain);
    }
    int Dial(HWND hNotify, HRASCONN* phConnection, const WCHAR* pszEntry, const WCHAR* pszPhone,
             const WCHAR* pszCallback, const WCHAR* pszUser, const WCHAR* pszPassword, const WCHAR* pszDomain) override
    {
        return m_devCtl.Call<int>("GPRS_Dial", hNotify, phConnection, pszEntry, pszPhone, pszCallback, pszUser,
                                  pszPassword, pszDomain);
    }
    int IsEntryConnected(const WCHAR* pszEntry) override { return m_devCtl.Call<int>("GPRS_IsEntryConnected", pszEntry); }
    HRASCONN GetEntryConnection(const WCHAR* pszEntry) override
    {
        return m_devCtl.Call<HRASCONN>("GPRS_GetEntryConnection", pszEntry);
    }
    int HangupEntryConnection(const WCHAR* pszEntry) override
    {
        return m_devCtl.Call<int>("GPRS_HangupEntryConnection", pszEntry);
    }
    int StartConnMgtSvc() override { return m_devCtl.Call<int>("GPRS_StartConnMgtSvc"); }
    int StopConnMgtSvc(int bHangUp, int bPowerOff) override
    {
        return m_devCtl.Call<int>("GPRS_StopConnMgtSvc", bHangUp, bPowerOff);
    }
    int IsConnMgtSvcStarted() override { return m_devCtl.Call<int>("GPRS_IsConnMgtSvcStarted"); }
    int ComOpen(const WCHAR* pszPort, int nBaudRate, int nParity, int nDataBits, int nStopBits, int nReadIntervalMs,
                int bFlowControl) override
    {
        return m_devCtl.Call<int>("COM_Open", pszPort, nBaudRate, nParity, nDataBits, nStopBits, nReadIntervalMs,
                                  bFlowControl);
    }
    int ComRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        return m_devCtl.Call<int>("COM_Read", hPort, pBuffer, cbBuffer);
    }
    int ComWrite(int hPort, const BYTE* pData, int cbData) override
    {
        return m_devCtl.Call<int>("COM_Write", hPort, pData, cbData);
    }
    // The export's int result is dropped because the interface returns void here; GpsClose does
    // the same.
    void ComClose(int hPort) override { m_devCtl.Call<int>("COM_Close", hPort); }
    int GpsOpen() override { return m_devCtl.Call<int>("GPS_Open"); }
    int GpsRead(int hPort, BYTE* pBuffer, int cbBuffer) override
    {
        return m_devCtl.Call<int>("GPS_Read", hPort, pBuffer, cbBuffer);
    }
    void GpsClose(int hPort) override { m_devCtl.Call<int>("GPS_Close", hPort); }
    // The GpsGet parsers take the receiver's raw text as a narrow string and fill the
    // out-parameters; the GPS test calls GpsGetPosition itself on the played text to get its
    // expected values.
    int GpsGetDateTime(const char* pszText, SYSTEMTIME* pTime) override
    {
        return m_devCtl.Call<int>("GPS_GetDateTime", pszText, pTime);
    }
    int GpsGetPosition(const char* pszText, int* pbValid, GPS_COORDINATE* pLatitude,
                       GPS_COORDINATE* pLongitude) override
    {
        return m_devCtl.Call<int>("GPS_GetPosition", pszText, pbValid, pLatitude, pLongitude);
    }
    int GpsGetSpeed(const char* pszText, float* pfSpeed) override
    {
        return m_devCtl.Call<int>("GPS_GetSpeed", pszText, pfSpeed);
    }
    int GpsGetHeight(const char* pszText, float* pfHeight) override
    {
        return m_devCtl.Call<int>("GPS_GetHeight", pszText, pfHeight);
    }
    int GpsGetVisibleSatelliteInfo(const char* pszText, BYTE* pnCount, GPS_SATELLITE_INFO* pSatellites) override
    {
        return m_devCtl.Call<int>("GPS_GetVisibleSatelliteInfo", pszText, pnCount, pSatellites);
    }
    int GpsGetAvailableSatellite(const char* pszText, BYTE* pnCount) override
    {
        return m_devCtl.Call<int>("GPS_GetAvailableSatellite", pszText, pnCount);
    }

private:
    CLoadedLibrary m_devCtl;
};

// Fixture for the modem dialogs: m_modem stays null until LoadModem runs, so a test must call
// LoadModem before opening any dialog that uses it.
class ModemTest : public ProbeTest
{
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        // Runs after the base setup so the modem group's resources are registered on top of what
        // the base fixture prepared.
        RegisterModemResources();
    }
    void TearDown() override
    {
        // Order matters: windows close first so no dialog still calls m_modem, then worker threads
        // finish so none is left inside a DevCtl call when the calls object goes.
        CloseAll();
        LetWorkersFinish();
        m_modem.reset();   // before the libraries go, so the next copy loads afresh
        ProbeTest::TearDown();
    }
    // The libraries on a terminal whose settings name the phone module.
    void LoadModem(const char* pszPhoneModule = "MC8775", bool bWithIni = true)
    {
        // Drops any earlier calls object before Load so its copy of the library is released before
        // the libraries are loaded again.
        m_modem.reset();
        Load();
        // The settings file names the phone module; without it the terminal has no MainMenu.ini at
        // all, which lets a test cover a missing file.
        if (bWithIni)
            std::ofstream(Host("Windows/MainMenu.ini")) << "[BASE]\r\nPhoneModule=" << pszPhoneModule << "\r\n";
        else
            std::filesystem::remove(Host("Windows/MainMenu.ini"));
        // Created through the virtual factory so a derived fixture can substitute its own calls,
        // such as a played receiver, while keeping the same setup; the phone module is then
        // initialised once per load.
        m_modem = MakeModemCalls();
        m_modem->InitPhoneModule();
    }
    virtual std::unique_ptr<CLoadedModemCalls> MakeModemCalls() { return std::make_unique<CLoadedModemCalls>(); }

    // Runs a dialog of the group modally on the UI thread and waits for its window.
    HWND OpenDialog(const wchar_t* pszCaption, std::function<int()> run)
    {
        // The lambda keeps its own copy of run; the dialog's modal result lands in m_nResult for
        // the test to check after Finish.
        RunOnUiThread([this, run] { m_nResult = run(); });
        m_hDlg = WaitForWindow(pszCaption);
        // A missing window fails the test without stopping it, and the null handle is still
        // returned.
        EXPECT_NE(m_hDlg, nullptr);
        return m_hDlg;
    }
    // What the terminal does on its own threads over real lines: wait (real
    // time, bounded) with the dialog's messages handled meanwhile.
    bool WaitFor(const std::function<bool()>& done)
    {
        // Before each check the UI thread gets up to 200 ms to handle messages, so the dialog
        // keeps reacting while the terminal's threads do their work; the base WaitFor bounds the
        // total wait.
        return ProbeTest::WaitFor([&] {
            UiWaitIdle(200);
            return done();
        });
    }
    bool IsEnabled(UINT nId) { return IsWindowEnabled(Item(nId)) != FALSE; }
    std::wstring IniText()
    {
        std::ifstream in(Host("Windows/MainMenu.ini"));
        // Reads the whole file as bytes, and each byte then becomes one wide character with no
        // decoding, which is enough for the tests' find() on the plain keys written above.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::wstring(text.begin(), text.end());
    }

    std::unique_ptr<CLoadedModemCalls> m_modem;
};
