// CFacialDlg: the face camera test: the live preview, a frozen still on
// "Capture" taken with the camera's light on, the raw still saved to the
// storage card.
#pragma once

#include <vector>

#include "ProbeCalls.h"
#include "ui/Afx.h"

class CFacialDlg : public CDialog
{
public:
    explicit CFacialDlg(CProbeCalls& calls, CWnd* pParent = nullptr);
    ~CFacialDlg() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnCapture();
    afx_msg void OnSave();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg void OnExit();
    DECLARE_MESSAGE_MAP()

private:
    CRect ClientRectOf(UINT nId);
    bool AllocateBuffers();
    void ShowStill();

    CProbeCalls& m_calls;
    CAM_SIZE_INFO m_info{};
    std::vector<BYTE> m_raw;
    std::vector<BYTE> m_decoded;
    bool m_bAllocated = false;
    BOOL m_bPreview = TRUE;
};

// The open face test window; F4 closes it.
extern HWND g_hFacialWnd;

// The face camera's light, as its driver reads it from the registry.
void SetFaceLight(DWORD dwOn);
