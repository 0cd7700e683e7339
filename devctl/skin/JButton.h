// CJButton: the owner-drawn push button of the skinned dialogs, in six
// styles with a colour set (or a bitmap) per state.
#pragma once

#include "ui/Afx.h"

class CJButton : public CButton
{
    DECLARE_DYNAMIC(CJButton)
public:
    // The state codes the drawing receives.
    enum : int { STATE_NORMAL = 0, STATE_SELECTED = 1, STATE_DISABLED = 4, STATE_FOCUS = 16 };
    // The colour groups of the table, each in the state order normal, focus, selected, disabled.
    enum : int { GROUP_BORDER = 0, GROUP_TEXT = 1, GROUP_TOP = 2, GROUP_BOTTOM = 3, COLOR_COUNT = 16 };

    CJButton();
    ~CJButton() override;

    // 1 to 6; any other value leaves the style as it is.
    void SetDrawStyle(int nStyle);
    int GetDrawStyle() const { return m_nDrawStyle; }
    void GetColorTable(COLORREF* pTable) const;
    void SetColorTable(const COLORREF* pTable);
    // Loads each non-zero bitmap resource in the order normal, focus,
    // selected, disabled; FALSE at the first that fails (earlier ones stay).
    BOOL LoadBitmaps(UINT nIdNormal, UINT nIdSelected = 0, UINT nIdFocus = 0, UINT nIdDisabled = 0);
    void GetStateColors(int nState, COLORREF* pcrBorder, COLORREF* pcrText, COLORREF* pcrTop, COLORREF* pcrBottom) const;
    // The state's bitmap when loaded, else the normal one (null when none).
    CBitmap* GetStateBitmap(int nState);
    // A solid fill when both colours are equal, else a vertical gradient.
    static void FillGradient(CDC* pDC, const CRect& rc, COLORREF crTop, COLORREF crBottom);

    void DrawItem(LPDRAWITEMSTRUCT pDrawItemStruct) override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static int StateIndex(int nState);
    void DrawCaption(CDC* pDC, const CRect& rc, COLORREF crText, CFont* pFont);
    void DrawRounded(CDC* pDC, const CRect& rc, int nState, CBitmap* pFace, bool bCaption, bool bOwnFont);
    void DeleteBitmaps();

    int m_nDrawStyle = 2;
    COLORREF m_crTable[COLOR_COUNT];
    CBitmap m_bmpState[4];  // normal, focus, selected, disabled
};
