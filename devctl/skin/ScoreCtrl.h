// CScoreCtrl: the self-painted vertical bar of the GPS dialog, a progress
// control with a gradient background, a bar and a centred caption.
#pragma once

#include "ui/Afx.h"

class CScoreCtrl : public CProgressCtrl
{
    DECLARE_DYNAMIC(CScoreCtrl)
public:
    CScoreCtrl() = default;
    ~CScoreCtrl() override = default;

    void SetColors(COLORREF crBkTop, COLORREF crBkBottom, COLORREF crBar, COLORREF crText);
    // The caption font; the caller keeps it alive. Null is ignored.
    void SetTextFont(CFont* pFont);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBkTop = 0x00FF00;
    COLORREF m_crBkBottom = 0x0000FF;
    COLORREF m_crBar = 0xFA0078;
    COLORREF m_crText = 0x000000;
    CFont* m_pFont = nullptr;
};
