// CFingerDlg: the finger camera test: the live preview, a frozen still on
// "Capture", the raw still saved to the storage card.
#pragma once

#include <vector>

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CFingerDlg : public CDialog
{
public:
    explicit CFingerDlg(CProbeCalls& calls, CWnd* pParent = nullptr);
    ~CFingerDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCapture();
    afx_msg void OnSave();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    CRect ClientRectOf(UINT nId);
    // Centres the picture area in its frame at the preview's size, shrunk
    // to fit but never enlarged.
    void PlacePicture();
    bool AllocateBuffers();

    CProbeCalls& m_calls;
    CAM_SIZE_INFO m_info{};
    // Empty until the first capture, then kept for the run.
    std::vector<BYTE> m_raw;
    std::vector<BYTE> m_decoded;
    bool m_bAllocated = false;
    BOOL m_bPreview = TRUE;
};

// The open finger test window; F4 closes it.
extern HWND g_hFingerWnd;
