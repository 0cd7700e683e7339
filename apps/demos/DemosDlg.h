// CDemosDlg: the launcher, nine picture icons in a 3 x 3 grid and Exit;
// each icon opens its device's demonstration when the model has the device
// and the battery can power it.
#pragma once

#include "ColorBkDialog.h"
#include "DemosCalls.h"
#include "Resources.h"

class CDemosDlg : public CColorBkDialog
{
public:
    explicit CDemosDlg(CDemosCalls& calls, CWnd* pParent = nullptr);

    // The control under a point of the client area, in the order touches
    // are tested; 0 for none.
    UINT HitTest(CPoint point);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void OnIcon(UINT nId);
    void StartWireless();

    CDemosCalls& m_calls;
    CImageList m_ilIcons;
    CImageList m_ilExit;
    BOOL m_bPressed = FALSE;
    UINT m_nPressId = 0;
    bool m_bPortrait = true;
};
