// CKeyStateDlg: a small indicator that shows itself only while Caps Lock or
// Num Lock is on, with a picture for each. CKeyLockSign: a pop-up window
// shaped by its bitmap, the pixels of one colour cut out.
#pragma once

#include "ui/Afx.h"

// What the indicator reads: the platform's key state (toggled in bit 0) and
// the service's quit flag.
struct KeyStateCalls {
    SHORT (*pfnGetKeyState)(int nVirtKey);
    bool (*pfnIsServiceQuitting)();
};

class CKeyStateDlg : public CDialog
{
public:
    explicit CKeyStateDlg(const KeyStateCalls& calls, CWnd* pParent = nullptr);

    // The next look at the keys comes in half a second.
    void SetCheckTimer();
    BOOL IsCapsShown() const { return m_bCapsShown; }
    BOOL IsNumShown() const { return m_bNumShown; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool IsToggled(int nVirtKey) const;
    void ShowIndicator(BOOL& bShown, UINT nIdPicture, bool bOn);

    BOOL m_bCapsShown = FALSE;
    BOOL m_bNumShown = FALSE;
    const KeyStateCalls& m_calls;
};

class CKeyLockSign : public CBitmapShapedWnd
{
public:
    CKeyLockSign() = default;
    using CBitmapShapedWnd::Create;

    // FALSE without a bitmap. The window is created hidden, as large as the
    // bitmap, without the bitmap's pixels of crTransparent.
    BOOL Create(CWnd* pParent, const RECT* pRect, UINT nId, CBitmap* pBitmap, COLORREF crTransparent);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT pCreateStruct);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
