// CWirelessDlg: the main dialog, one picture row per radio module with an
// ON/OFF switch, the module's information dialog behind its row, and Exit.
#pragma once

#include "ColorBkDialog.h"
#include "RadioCalls.h"
#include "Resources.h"
#include "core/Sync.h"

class CWirelessDlg : public CColorBkDialog
{
public:
    explicit CWirelessDlg(CRadioCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void BuildImageLists();
    // The control under a point of the client area, in the order touches are
    // tested; 0 for none.
    UINT HitTest(CPoint point);
    // One image drawn into a control's rectangle through an off-screen bitmap.
    void DrawExit(BOOL bPressed);
    void DrawSwitches(CDC* pDC);

    void OnGpsSwitch();
    void OnBluetoothSwitch();
    void OnGprsSwitch();
    void OnWifiSwitch();
    void OnGprsInfo();
    void OnWifiInfo();
    void OnBluetoothInfo();
    void StartSlowSwitch(int nLength, LPTHREAD_START_ROUTINE pfnWorker, UINT nDelayMs);
    void ShowMessage(LPCTSTR pszText);

    CRadioCalls& m_calls;
    HANDLE m_hProgress = nullptr;
    BOOL m_bPressed = FALSE;
    UINT m_nPressId = 0;   // where the stylus went down
    UINT m_nFingerId = 0;  // where it is now
    bool m_bPortrait = true;
    CImageList m_ilRows;
    CImageList m_ilSwitch;
    CImageList m_ilExit;
};
