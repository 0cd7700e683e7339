// CSystemDlg: versions of the boot loader, system, SDK and program; the
// device options of "/Windows/MainMenu.ini"; clearing the test data.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DeviceTests.h"
#include "ui/Afx.h"

// Empties a folder of the terminal: kept folder and file names apply to its
// top level only. False when a file could not be deleted (the clearing
// stops there, after the error was reported).
bool ClearDirectory(const std::wstring& folder, const std::vector<std::wstring>& keptFolders,
                    const std::vector<std::wstring>& keptFiles, HWND hOwner);

// The "MenuNum" table as a fresh process has it (for tests).
void ResetMenuNumTable();

class CSystemDlg : public CDialog
{
public:
    explicit CSystemDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);
    // What "Device ID" opens; without it the button does nothing.
    void SetDeviceIdDialog(std::function<void(CWnd*)> openDialog) { m_openDeviceIdDialog = std::move(openDialog); }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTestMode();
    afx_msg void OnShowHProbe();
    afx_msg void OnHasRtc();
    afx_msg void OnPhoneTime();
    afx_msg void OnGprsLink();
    afx_msg void OnUsbLock();
    afx_msg void OnAutoReboot();
    afx_msg void OnClearTestData();
    afx_msg void OnDeviceId();
    afx_msg void OnNothing();
    DECLARE_MESSAGE_MAP()

private:
    std::function<void(CWnd*)> m_openDeviceIdDialog;
    long ReadMenuNum();
    void WriteMenuNum(long nValue);
    void WriteTestMode(bool bOn);
    void WriteFlag(const WCHAR* pszKey, UINT nId);
    void ShowVersions();

    CDeviceProbeCalls& m_calls;
};
