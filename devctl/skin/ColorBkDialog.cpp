/*
 * Gives skinned dialogs their background, their control colours, fonts, text translation and extra
 * drawing. The background is one brush: solid from m_crBk, or a pattern of m_bmpBk once a picture
 * is set. OnCtlColor hands that brush to the dialog and, for transparent statics and buttons, a
 * pattern cut from the picture under each control. OnPaint adds the optional top strip and frame,
 * while the font makers build on the template font. Texts are looked up in the language INI under
 * the section "<module>_<dialog name>", so SetDlgNameKey and m_pLangIni must be set before
 * translating.
 */
#include "ColorBkDialog.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/Strings.h"
#include "core/TerminalRoot.h"

namespace {
// The template font of a dialog that has none: the 8-point dialog font.
LOGFONT DefaultLogFontForDialogs()
{
    // A negative height asks for the character height rather than the cell height.
    LOGFONT lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    wcsncpy(lf.lfFaceName, L"MS Shell Dlg", LF_FACESIZE - 1);
    return lf;
}
}

BEGIN_MESSAGE_MAP(CColorBkDialog, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CColorBkDialog::CColorBkDialog(UINT nIdTemplate, CWnd* pParent) : CDialog(nIdTemplate, pParent) {}

CColorBkDialog::~CColorBkDialog() = default;  // the members delete the bitmap, brushes and fonts

void CColorBkDialog::SetBkColor(COLORREF cr)
{
    m_crBk = cr;
    // While a picture is set, the new colour is only stored: the pattern brush stays the
    // background.
    if (m_bmpBk.m_hObject) return;
    m_brBk.DeleteObject();
    m_brBk.CreateSolidBrush(cr);
    if (m_hWnd) Invalidate();
}

BOOL CColorBkDialog::SetBkBitmap(UINT nIdBitmap)
{
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(nIdBitmap)) return FALSE;
    // Detach hands the bitmap over, so the local CBitmap's destructor does not delete it.
    m_bmpBk.Attach(bitmap.Detach());
    m_brBk.DeleteObject();
    m_brBk.CreatePatternBrush(&m_bmpBk);
    if (m_hWnd) Invalidate();
    return TRUE;
}

BOOL CColorBkDialog::SetBkBitmapFile(LPCTSTR pszPath)
{
    if (!pszPath) return FALSE;
    const auto path = ResolveTerminalPath(pszPath);
    if (!path) return FALSE;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return FALSE;
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole file is read into memory and decoded in one call; an unreadable or undecodable
    // file leaves the current background as it is.
    HBITMAP hbm = UiCreateBitmapFromBmp(bytes.data(), bytes.size());
    if (!hbm) return FALSE;
    m_bmpBk.Attach(hbm);
    m_brBk.DeleteObject();
    m_brBk.CreatePatternBrush(&m_bmpBk);
    return TRUE;
}

void CColorBkDialog::SetTopStrip(WORD nHeight, COLORREF crFrom, COLORREF crTo)
{
    // Only stores the values: the strip shows only while m_bDrawTopStrip is set.
    m_nTopStripHeight = nHeight;
    m_crStripFrom = crFrom;
    m_crStripTo = crTo;
}

void CColorBkDialog::SetDlgFont(int nHeight)
{
    // Only the first successful call has any effect; a failed CreateFontIndirect leaves m_fontDlg
    // empty, so a later call can try again.
    if (m_fontDlg.m_hObject) return;
    LOGFONT lf{};
    CFont* pFont = GetFont();
    if (pFont && pFont->m_hObject) pFont->GetLogFont(&lf);
    else lf = DefaultLogFontForDialogs();
    lf.lfHeight = nHeight;
    if (!m_fontDlg.CreateFontIndirect(&lf)) return;
    // TRUE makes each child redraw with the new font at once.
    for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) pChild->SetFont(&m_fontDlg, TRUE);
}

void CColorBkDialog::MakeFont(CFont& font, int nDelta, BOOL bBold)
{
    LOGFONT lf{};
    CFont* pFont = GetFont();
    if (pFont && pFont->m_hObject) pFont->GetLogFont(&lf);
    else lf = DefaultLogFontForDialogs();
    // The size moves away from zero whatever the sign of the height: -11 with nDelta 2 gives -13,
    // 11 gives 13, and a negative nDelta shrinks the font.
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - nDelta : lf.lfHeight + nDelta;
    if (bBold) lf.lfWeight = FW_BOLD;
    // Unlike SetDlgFont, this can be called again; each call replaces the earlier font.
    font.DeleteObject();
    font.CreateFontIndirect(&lf);
}

void CColorBkDialog::CreateBigFont(int nDelta, BOOL bBold) { MakeFont(m_fontBig, nDelta, bBold); }
void CColorBkDialog::CreateSmallFont(int nDelta, BOOL bBold) { MakeFont(m_fontSmall, nDelta, bBold); }

HBRUSH CColorBkDialog::GetCtlBkBrush(CDC*, CWnd* pWnd)
{
    // Without a picture, every control shares the background brush; OnCtlColor creates it before
    // it gets here.
    if (!m_bmpBk.m_hObject || !pWnd) return static_cast<HBRUSH>(m_brBk.m_hObject);
    // The part of the picture under the control, as the control's own pattern.
    CRect rc;
    pWnd->GetWindowRect(&rc);
    // In client coordinates the rectangle's corner is also the spot in the picture, which is laid
    // from the dialog's top-left.
    ScreenToClient(&rc);
    CClientDC dcDialog(this);
    CDC dcPicture, dcCopy;
    dcPicture.CreateCompatibleDC(&dcDialog);
    dcCopy.CreateCompatibleDC(&dcDialog);
    CBitmap copy;
    // At least 1×1, so a control of zero size still gets a valid bitmap.
    copy.CreateCompatibleBitmap(&dcDialog, std::max(1, rc.Width()), std::max(1, rc.Height()));
    CBitmap* pOldPicture = dcPicture.SelectObject(&m_bmpBk);
    CBitmap* pOldCopy = dcCopy.SelectObject(&copy);
    dcCopy.BitBlt(0, 0, rc.Width(), rc.Height(), &dcPicture, rc.left, rc.top, SRCCOPY);
    // The copy is deselected, and both DCs get back their old bitmaps, before the copy becomes the
    // brush's pattern.
    dcCopy.SelectObject(pOldCopy);
    dcPicture.SelectObject(pOldPicture);
    // One brush serves every control: each call replaces the last, so a returned brush lasts only
    // until the next call.
    m_brCtl.DeleteObject();
    m_brCtl.CreatePatternBrush(&copy);
    return static_cast<HBRUSH>(m_brCtl.m_hObject);
}

void CColorBkDialog::SetDlgNameKey(LPCTSTR pszKey) { CopyTerminated(pszKey ? std::wstring_view(pszKey) : std::wstring_view(), m_szDlgName, 32); }

CString CColorBkDialog::ModuleName() const
{
    // The module that owns the dialog: the library or program its template comes from.
    Dl_info info{};
    std::string path;
    // dladdr names the shared object holding the resource handle's address.
    if (m_hResource && dladdr(m_hResource, &info) && info.dli_fname && *info.dli_fname) path = info.dli_fname;
    // The program itself stands in when the handle is unresolved or is the main module.
    if (path.empty() || m_hResource == UiMainModule()) {
        std::error_code ec;
        path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    }
    std::string stem = std::filesystem::path(path).stem().string();
    // Only a "lib…" name ending in ".so" is cut: "/usr/lib/libDevCtl.so" gives "DevCtl", while a
    // plain program name stays whole.
    if (stem.rfind("lib", 0) == 0 && stem.size() > 3 && std::filesystem::path(path).extension() == ".so") stem = stem.substr(3);
    return CString(stem.c_str());
}

CString CColorBkDialog::TranslateText(LPCTSTR pszText)
{
    if (!m_pLangIni || !pszText) return CString(pszText);
    CString section;
    // For example, "DevCtl" with the dialog name "GprsConnectionDlg" gives the section
    // "DevCtl_GprsConnectionDlg".
    section.Format(L"%s_%s", ModuleName().GetString(), m_szDlgName);
    if (section.GetLength() > 63) section = section.Left(63);
    // The text itself is the key and also the default, so an untranslated text comes back
    // unchanged.
    return CString(m_pLangIni->GetString(section, pszText, pszText));
}

void CColorBkDialog::TranslateControls()
{
    if (!m_pLangIni) return;
    for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
        // Texts longer than 127 characters are looked up cut to that length; children with no text
        // are left alone.
        WCHAR szText[128] = {};
        pChild->GetWindowText(szText, 128);
        if (szText[0]) pChild->SetWindowText(TranslateText(szText));
    }
}

void CColorBkDialog::FillGradient(CDC* pDC, const CRect& rc, COLORREF crTop, COLORREF crBottom)
{
    if (crTop == crBottom) {
        pDC->FillSolidRect(&rc, crTop);
        return;
    }
    // COLOR16 takes 16 bits per channel: each 8-bit value moves to the high byte, so 0xC8 becomes
    // 0xC800.
    TRIVERTEX vertices[2] = {
        {rc.left, rc.top, COLOR16(GetRValue(crTop) << 8), COLOR16(GetGValue(crTop) << 8), COLOR16(GetBValue(crTop) << 8), 0},
        {rc.right, rc.bottom, COLOR16(GetRValue(crBottom) << 8), COLOR16(GetGValue(crBottom) << 8),
         COLOR16(GetBValue(crBottom) << 8), 0},
    };
    GRADIENT_RECT mesh{0, 1};
    // A vertical fill: crTop along the top edge, blending into crBottom at the bottom.
    pDC->GradientFill(vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

HBRUSH CColorBkDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // Created on first use, so the dialog's own colour message always gets a brush, even before
    // SetBkColor is called.
    if (!m_bmpBk.m_hObject && !m_brBk.m_hObject) m_brBk.CreateSolidBrush(m_crBk);
    if (nCtlColor == CTLCOLOR_DLG) return static_cast<HBRUSH>(m_brBk.m_hObject);
    if (nCtlColor == CTLCOLOR_BTN && m_bTransparentButton) return GetCtlBkBrush(pDC, pWnd);
    if (nCtlColor == CTLCOLOR_STATIC && m_bTransparentStatic) {
        pDC->SetBkMode(TRANSPARENT);
        pDC->SetTextColor(m_crText);
        return GetCtlBkBrush(pDC, pWnd);
    }
    // Any other control type, or one not set transparent, gets the default colours.
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CColorBkDialog::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Full width and always 5 pixels high, whatever m_nTopStripHeight holds.
    if (m_bDrawTopStrip) FillGradient(&dc, CRect(0, 0, rc.Width(), 5), m_crStripFrom, m_crStripTo);
    if (m_bDrawFrame) {
        CPen pen(PS_SOLID, 1, m_crFrame);
        CGdiSelect select(dc, &pen);
        // The frame runs one pixel inside the client edges; LineTo leaves out its end point, so
        // the last line back to (0,0) closes the box.
        dc.MoveTo(0, 0);
        dc.LineTo(0, rc.bottom - 1);
        dc.LineTo(rc.right - 1, rc.bottom - 1);
        dc.LineTo(rc.right - 1, 0);
        dc.LineTo(0, 0);
    }
}

CRect CColorBkDialog::ControlRect(UINT nId)
{
    CRect rc(0, 0, 0, 0);
    if (CWnd* pControl = GetDlgItem(nId)) {
        pControl->GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

UINT CColorBkDialog::ControlAt(CPoint point, std::span<const UINT> ids)
{
    // Controls that overlap are settled by the order of ids, not by their Z order.
    for (UINT nId : ids)
        if (ControlRect(nId).PtInRect(point)) return nId;
    return 0;
}

void CColorBkDialog::DrawControlImage(CDC* pDC, CImageList& list, int nImage, UINT nId)
{
    const CRect rc = ControlRect(nId);
    // An empty rectangle means there is no such control, or it has no size: nothing is drawn.
    if (rc.IsRectEmpty()) return;
    CDC memDC;
    memDC.CreateCompatibleDC(pDC);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(pDC, rc.Width(), rc.Height());
    CBitmap* pOldBitmap = memDC.SelectObject(&bmp);
    // The image is drawn at the bitmap's origin, so any part larger than the control is cut off by
    // the copy below.
    list.Draw(&memDC, nImage, CPoint(0, 0), ILD_NORMAL);
    pDC->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &memDC, 0, 0, SRCCOPY);
    memDC.SelectObject(pOldBitmap);
}
