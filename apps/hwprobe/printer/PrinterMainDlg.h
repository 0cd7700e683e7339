// CPrinterMainDlg: chooses the printer to test: the built-in receipt
// printer, or a ULT113 or Zebra printer over Bluetooth.
#pragma once

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CPrinterMainDlg : public CDialog
{
public:
    explicit CPrinterMainDlg(CProbeCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CProbeCalls& m_calls;
};
