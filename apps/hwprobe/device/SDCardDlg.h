// CSDCardDlg: how fast the storage card takes a file of 1-megabyte blocks,
// written on a worker thread, and how fast it deletes it.
#pragma once

#include <mutex>

#include "DeviceTests.h"
#include "ui/Afx.h"

class CSDCardDlg : public CDialog
{
public:
    explicit CSDCardDlg(CDeviceProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnWrite();
    afx_msg void OnDelete();
    afx_msg void OnStart();
    afx_msg void OnQuit();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWriteEnded(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    static DWORD WINAPI WriteProc(LPVOID pParameter);
    void WriteFileBlocks();
    void Progress(const CString& text);
    // The fill check, one step a tick of timer 100: a folder of two pattern
    // files filled, or the highest one read back and removed.
    void FillNextFolder();
    void VerifyHighestFolder();
    bool VerifyPatternFile(const CString& path);

    int m_nBlocks = 1;
    HANDLE m_hWorker = nullptr;
    std::mutex m_textLock;
    CString m_strProgress;   // the worker's latest line, shown by the dialog's thread
    int m_nFolders = 0;        // fill check: folders filled and not yet read back
    bool m_bVerifying = false; // fill check: reading back rather than filling
    bool m_bFault = false;     // fill check: a file could not be made or read back
};
