// CUSBNetDlg: shows whether the USB port works in USB or network mode and
// switches it through the "PIC1:" driver.
#pragma once

#include "ColorBkDialog.h"

class CUSBNetDlg : public CColorBkDialog
{
public:
    explicit CUSBNetDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnUseUsb();
    afx_msg void OnUseNet();
    DECLARE_MESSAGE_MAP()

private:
    void ShowMode();

    int m_nMode = 0;   // 0 USB, 1 NET
};
