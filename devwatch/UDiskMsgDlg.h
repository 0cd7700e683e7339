// CUDiskMsgDlg: covers the screen while the PC cable is plugged in and tells
// which USB mode the terminal took: the desktop-sync and network modes close
// it 0.8 s after they show, the mass-storage mode keeps it until the cable
// is pulled.
#pragma once

#include "ColorBkDialog.h"

struct UsbModeCalls {
    int (*pfnIsInActiveSyncMode)();
    int (*pfnIsInLANMode)();
};

class CUDiskMsgDlg : public CColorBkDialog
{
public:
    enum : BYTE { MODE_UNDECIDED = 0, MODE_UDISK = 1, MODE_ACTIVESYNC = 2, MODE_LAN = 4 };

    explicit CUDiskMsgDlg(const UsbModeCalls& calls, CWnd* pParent = nullptr);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BYTE Mode() const { return m_mode; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    BYTE m_mode = MODE_UNDECIDED;
    BOOL m_bCloseRequest = FALSE;
    int m_nElapsedMs = 0;
    const UsbModeCalls& m_calls;
};
