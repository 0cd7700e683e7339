// CKeyboard2: the QWERTY keyboard, three pages (letters, digits,
// punctuation) of keys laid out from constant tables, with Caps,
// Backspace, the arrows, Space and Enter.
#pragma once

#include <cstdint>

#include "KeyboardWnd.h"

// Page keys of the QWERTY keyboard.
constexpr uint32_t KEY_PAGE_LETTERS = 256;
constexpr uint32_t KEY_PAGE_DIGITS = 257;
constexpr uint32_t KEY_PAGE_PUNCTUATION = 258;

struct KEY_BUTTON {
    float x;
    float y;
    float width;
    float height;
    uint32_t code;
    uint32_t special;  // 1: the key shows its icon and no text
    HICON hIcon;       // filled when the window is created
    uint32_t reserved;
    wchar_t label[8];
};

class CKeyboard2 : public CKeyboardWnd
{
public:
    CKeyboard2() = default;

    BOOL CreateKeyboard(CWnd* pParent, const RECT* pRect, BOOL bPopup, UINT nId);
    int GetKeyboardMode() const;
    void SetKeyboardMode(int nMode);
    BOOL IsCapsOn() const { return m_bCaps; }

    // Client rectangles of a key: where the pen hits it, where it is drawn.
    static CRect HitRect(const KEY_BUTTON& key);
    static CRect DrawRect(const KEY_BUTTON& key);
    // The first key of the current page under a client point, or null.
    const KEY_BUTTON* KeyFromPoint(CPoint point) const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT pCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void SetCaps(BOOL bCaps);
    void PlaceMagnifier(const KEY_BUTTON& key);
    void SendKey(uint32_t nCode, wchar_t c);
    void ReleasePressedKey(int nMinWidth);

    BOOL m_bCaps = FALSE;
    HICON m_hCapsOffIcon = nullptr;
    HICON m_hCapsOnIcon = nullptr;
    int m_nPage = 0;
};
