/*
 * Applies the shared skin to a dialog: a fixed 240 x 298 window at y 22, translated texts, dialog
 * and big fonts, dark colours and transparent statics and buttons.
 */
#include "DemosSkin.h"

void ApplyDemosSkin(CColorBkDialog& dlg, int nBigDelta)
{
    dlg.MoveWindow(0, 22, 240, 298);
    dlg.m_pLangIni = g_pLangIni;
    dlg.TranslateControls();
    dlg.SetDlgFont(g_nFontSize);
    dlg.SetBkColor(DEMOS_BACK);
    dlg.SetTextColor(DEMOS_TEXT);
    dlg.m_bTransparentStatic = TRUE;
    dlg.m_bTransparentButton = TRUE;
    dlg.CreateBigFont(nBigDelta, TRUE);
}

void UseBigFont(CColorBkDialog& dlg, std::initializer_list<int> ids)
{
    for (int nId : ids)
        if (CWnd* pControl = dlg.GetDlgItem(nId)) pControl->SetFont(&dlg.m_fontBig);
}
