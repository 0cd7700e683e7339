// CPrinterCOMDlg: the built-in receipt printer on a serial port: opens the
// port, prints the test pages on a worker thread and can stop a page.
#pragma once

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CPrinterCOMDlg : public CDialog
{
public:
    explicit CPrinterCOMDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnOpen();
    afx_msg void OnPrintText();
    afx_msg void OnPrintBarcode();
    afx_msg void OnPrintGraphics();
    afx_msg void OnTerminate();
    afx_msg void OnExit();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnJobDone(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void StartJob(int nKind);
    void EnableJobButtons(BOOL bIdle);
    void EnablePrintButtons(BOOL bEnable);

    CProbeCalls& m_calls;
    CComboBox m_comboPort;
    CComboBox m_comboRate;
    int m_hPort = -1;
    int m_nJobKind = 0;
};
