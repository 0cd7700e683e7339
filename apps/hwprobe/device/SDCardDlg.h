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
    DECLARE_MESSAGE_MAP()

private:
    static DWORD WINAPI WriteProc(LPVOID pParameter);
    void WriteFileBlocks();
    void Progress(const CString& text);

    CDeviceProbeCalls& m_calls;
    int m_nBlocks = 1;
    HANDLE m_hWorker = nullptr;
    std::mutex m_textLock;
    CString m_strProgress;   // the worker's latest line, shown by the dialog's thread
};
