// CPhotoDlg: the main dialog, the live face camera picture over a bar of
// three picture buttons (Exit, Photo List, Capture).
#pragma once

#include <memory>

#include "CameraCalls.h"
#include "ColorBkDialog.h"
#include "Resources.h"

class CPhotoDlg : public CColorBkDialog
{
public:
    explicit CPhotoDlg(CCameraCalls& calls, CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDarkMode();
    DECLARE_MESSAGE_MAP()

private:
    void BuildBarImages();
    void OpenCamera();
    void TakePhoto();
    void SavePhoto();
    void FreeBuffers();
    // The bar area under a point of the client area, Exit first; 0 for none.
    UINT HitTest(CPoint point);
    void DrawBar(int nImage);
    void DrawBar(CDC* pDC, int nImage);

    CCameraCalls& m_calls;
    CAM_SIZE_INFO m_sizeInfo{};
    std::unique_ptr<BYTE[]> m_pRawBuffer;
    std::unique_ptr<BYTE[]> m_pPictureBuffer;
    CImageList m_ilBar;
    BOOL m_bPressed = FALSE;
    UINT m_nPressId = 0;   // where the stylus went down
    UINT m_nFingerId = 0;  // where it is now
    bool m_bPortrait = true;
};
