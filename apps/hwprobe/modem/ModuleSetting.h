// CModuleSetting: the phone module's region and band (MC8775, over AT
// commands of its own on "SWI8:") and whether its clock runs in UTC. Holds
// the phone port's lock while it is open, so no other AT traffic interferes.
#pragma once

#include <atomic>
#include <mutex>

#include "ModemTests.h"
#include "ui/Afx.h"

class CProbeCalls;

class CModuleSetting : public CDialog
{
public:
    CModuleSetting(CProbeCalls& calls, CModemProbeCalls& modem, CWnd* pParent = nullptr);
    // Null or "NONE" changes nothing; a known module name sets the type.
    void SetModuleName(const WCHAR* pszName);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSet();
    afx_msg void OnSetTimeModel();
    afx_msg void OnActive();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnShowLog(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWorkerEnded(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    enum ModuleType { MODULE_OTHER = 0, MODULE_MC8775 = 1, MODULE_MC5727 = 2, MODULE_MC5725 = 3, MODULE_EM5725 = 4 };

    int ReadRegion();
    int ReadBand();
    // One query: echo off and verbose answers first, then the command's reply.
    std::string Query(const char* pszCommand);

    static DWORD WINAPI BandSetProc(LPVOID pParameter);
    bool SetRegionAndBand();
    bool OpenPort();
    void ClosePort();
    bool Step(const std::string& command, DWORD dwWaitMs, bool bRequireOk, const char* pszShown = nullptr);
    void AppendLog(const CString& text, bool bShow = true);

    CProbeCalls& m_calls;
    CModemProbeCalls& m_modem;
    int m_nType = MODULE_OTHER;
    WCHAR m_szName[32] = L"NONE";
    BYTE m_region = 255;
    BYTE m_band = 255;
    HANDLE m_hWorker = nullptr;
    std::atomic<bool> m_bStop{false};
    int m_hPort = -1;   // the worker's port
    std::mutex m_logLock;
    CString m_log;       // grows with the worker's exchange; shown by the dialog's thread
};
