// CColorBkDialog: the skinned base of the dialogs of DevCtl, DevWatch,
// Demos, Photo and Wireless: background colour or picture, transparent
// statics and buttons, a frame line, a gradient strip along the top, three
// fonts, the translation of texts through the module's language INI, and
// image-list pictures drawn over controls.
#pragma once

#include <span>

#include "LanguageIni.h"
#include "ui/Afx.h"

class CColorBkDialog : public CDialog
{
public:
    explicit CColorBkDialog(UINT nIdTemplate, CWnd* pParent = nullptr);
    ~CColorBkDialog() override;

    void SetBkColor(COLORREF cr);
    BOOL SetBkBitmap(UINT nIdBitmap);
    // A BMP file of the terminal's file system.
    BOOL SetBkBitmapFile(LPCTSTR pszPath);
    void SetTextColor(COLORREF cr) { m_crText = cr; }
    void SetFrameColor(COLORREF cr) { m_crFrame = cr; }
    void SetTopStrip(WORD nHeight, COLORREF crFrom, COLORREF crTo);
    // Once per dialog: the dialog's font at this height, given to every child.
    void SetDlgFont(int nHeight);
    // The dialog's template font moved away from zero by nDelta, bold on request.
    void CreateBigFont(int nDelta, BOOL bBold);
    void CreateSmallFont(int nDelta, BOOL bBold);
    HBRUSH GetCtlBkBrush(CDC* pDC, CWnd* pWnd);
    CString TranslateText(LPCTSTR pszText);
    void TranslateControls();
    // The key of the dialog's section in the language INI ("GpsDlg").
    void SetDlgNameKey(LPCTSTR pszKey);
    static void FillGradient(CDC* pDC, const CRect& rc, COLORREF crTop, COLORREF crBottom);

    CFont m_fontDlg;
    CFont m_fontBig;
    CFont m_fontSmall;
    int m_nTopStripHeight = 5;  // kept; the strip is always painted 5 pixels high
    CBitmap m_bmpBk;
    COLORREF m_crBk = 0xC9C9C9;
    COLORREF m_crText = 0x000000;
    COLORREF m_crFrame = 0xBEBEDC;
    COLORREF m_crStripFrom = 0xE6E6E6;
    COLORREF m_crStripTo = 0x0000C8;
    CBrush m_brBk;
    CBrush m_brCtl;
    BOOL m_bTransparentStatic = FALSE;
    BOOL m_bTransparentButton = FALSE;
    BOOL m_bDrawFrame = FALSE;
    BOOL m_bDrawTopStrip = FALSE;
    WCHAR m_szDlgName[32] = {};
    CIniFile* m_pLangIni = nullptr;  // the module's language INI, not owned

protected:
    // A control's rectangle in the dialog's client coordinates; empty when
    // the dialog has no such control.
    CRect ControlRect(UINT nId);
    // The first of the controls (in the order given) whose rectangle holds
    // the client point; 0 for none.
    UINT ControlAt(CPoint point, std::span<const UINT> ids);
    // Draws an image of the list over a control's rectangle, through a
    // bitmap of that size; nothing for a control the dialog lacks.
    void DrawControlImage(CDC* pDC, CImageList& list, int nImage, UINT nId);

    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void MakeFont(CFont& font, int nDelta, BOOL bBold);
    CString ModuleName() const;
};
