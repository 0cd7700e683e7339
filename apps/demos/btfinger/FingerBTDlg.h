// CFingerBTDlg: sends a stored fingerprint record and two status messages to
// a peer over a Bluetooth serial-port link, beside a live finger preview
// with a capture button.
#pragma once

#include <memory>
#include <vector>

#include "BtSender.h"
#include "ColorBkDialog.h"
#include "DemosCalls.h"
#include "JButton.h"
#include "camera/FramePicture.h"

class CFingerBTDlg : public CColorBkDialog
{
public:
    explicit CFingerBTDlg(CDemosCalls& calls, CWnd* pParent = nullptr);
    ~CFingerBTDlg() override;

    // The open port, -1 when none.
    int m_hBTPort = -1;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnCapture();
    afx_msg void OnSend();
    afx_msg void OnVirtualCom();
    afx_msg void OnSendChars();
    afx_msg void OnSendFinger();
    afx_msg void OnMissingFinger();
    afx_msg void OnUserCancel();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SetStatus(LPCTSTR pszText);
    void EnableControl(UINT nId, BOOL bEnable);
    bool EnsureSampleBuffer(size_t cbNeeded);
    // The port check of the send buttons: false, with the status, when none is open.
    bool HasPort();
    BtLink Link();
    void StopReader();
    // The selected port's number (1 for "COM1") and channel.
    int SelectedPort();
    int SelectedChannel();

    CCameraDemoCalls& m_camera;
    CBtFingerDemoCalls& m_bt;
    BOOL m_bLive = TRUE;
    HANDLE m_hServer = nullptr;
    HANDLE m_hAckEvent = nullptr;
    HANDLE m_hReaderThread = nullptr;
    std::unique_ptr<BtReader> m_pReader;
    CAM_SIZE_INFO m_info{};
    int m_nSampleSize = 0;
    std::vector<BYTE> m_pSampleBuff;
    std::vector<BYTE> m_picture;
    CJButton m_btnExit;
    CComboBox m_cbPort;
    CComboBox m_cbChannel;
    CFramePicture m_preview;
};
