// CShutdownDlg: asks whether to switch the terminal off (refusing while the
// PC cable is plugged in, re-tested every 500 ms) and, on OK, runs the close
// sequence on a worker thread while its progress bar runs down.
#pragma once

#include "ColorBkDialog.h"
#include "JButton.h"
#include "ShutdownSequence.h"

class CShutdownDlg : public CColorBkDialog
{
public:
    // The calls of the close sequence and the USB cable's state come from
    // the service (or a test).
    CShutdownDlg(const ShutdownCalls& calls, bool (*pfnIsUsbPlugged)(), CWnd* pParent = nullptr);
    ~CShutdownDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnShutdown();
    DECLARE_MESSAGE_MAP()

private:
    void ApplyUsbState(int nPlugged);
    static DWORD CloseSequenceThread(void* pParameter);

    int m_nUsbState = 0;
    CJButton m_btnOk;
    CJButton m_btnCancel;
    CProgressCtrl m_progress;
    const ShutdownCalls& m_calls;
    bool (*m_pfnIsUsbPlugged)();
    HANDLE m_hWorker = nullptr;
    HWND m_hWorkerView = nullptr;  // the window the worker writes to
};
