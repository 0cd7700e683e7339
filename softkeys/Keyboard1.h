// CKeyboard1: the grid keyboard, six rows and six columns of equal cells.
// The top row chooses one of four layouts or hides the keyboard; the rows
// below hold the characters plus Backspace, Left, Right and Space.
#pragma once

#include "KeyboardWnd.h"

// Key codes above the virtual keys.
constexpr WORD KEY_EMPTY_CELL = 255;
constexpr WORD KEY_GRID_LAYOUT0 = 257;  // 257 to 260 choose layouts 0 to 3
constexpr WORD KEY_GRID_HIDE = 261;

constexpr int GRID_ROWS = 6;
constexpr int GRID_COLUMNS = 6;

class CKeyboard1 : public CKeyboardWnd
{
public:
    CKeyboard1() = default;

    virtual BOOL CreateKeyboard(CWnd* pParent, const RECT* pRect, BOOL bPopup, UINT nId);
    void SetKeyboardMode(int nMode);
    int GetKeyboardMode() const { return m_nLayout; }

    // The cell under a client point; false for a point off the grid.
    bool CellFromPoint(CPoint point, int& nRow, int& nColumn) const;
    CRect CellRect(int nRow, int nColumn) const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT pCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIdEvent);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void ReleasePressedCell();
    void PlaceMagnifier(int nRow, int nColumn);
    void SendKey(WORD nCode, wchar_t c);

    int m_nLayout = 0;
    HICON m_hIcons[9] = {};
};
