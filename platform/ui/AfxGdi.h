// The framework's GDI classes: objects that own their handles (pens,
// brushes, fonts, bitmaps, regions, image lists) and device contexts.
#pragma once

#include "ui/AfxStr.h"
#include "ui/AfxTypes.h"
#include "ui/CommCtrl.h"

class CWnd;

class CGdiObject
{
public:
    CGdiObject() = default;
    // The destructor releases the handle through DeleteObject, and copying is deleted so that a
    // copy can't make two wrappers that both release one handle.
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Public so that helpers such as CGdiSelect read it directly. The typed conversions in the
    // derived classes cast it without checking that it holds the matching kind of object.
    HGDIOBJ m_hObject = nullptr;
    // Null while no object is attached. Callers holding a pointer check it
    // first: a call through a null pointer is undefined, not a null handle.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // Forwards to GetObjectW for the attached handle and returns the count of bytes written into
    // pObject, or 0 on failure. GetLogFont and GetBitmap pass their structure's size.
    int GetObject(int cbCount, LPVOID pObject) const { return ::GetObjectW(m_hObject, cbCount, pObject); }
    // A temporary object for a handle the caller does not own; it lives
    // until the handle is deleted.
    static CGdiObject* FromHandle(HGDIOBJ hObject);
};

class CPen : public CGdiObject
{
public:
    CPen() = default;
    // The creation result is dropped here, so check GetSafeHandle after constructing if the pen
    // might not have been created.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    // Attach receives whatever ::CreatePen returns, including a null handle on failure, and
    // Attach's result becomes this method's result.
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN hPen);
};

class CBitmap;
class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    // As with CPen, the constructor drops the creation result, so check GetSafeHandle if creation
    // can fail.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
    BOOL CreatePatternBrush(CBitmap* pBitmap);
    // Attaches the object GetStockObject returns, which is shared by every caller that asks for
    // the same index rather than being created for this wrapper.
    BOOL CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH hBrush);
};

class CFont : public CGdiObject
{
public:
    // CreateFontIndirectW only reads pLogFont, so the structure may go out of scope after the
    // call; only the resulting handle is kept.
    BOOL CreateFontIndirect(const LOGFONT* pLogFont) { return Attach(::CreateFontIndirectW(pLogFont)); }
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR pszFacename)
    {
        return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                    nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, pszFacename));
    }
    // nPointSize in tenths of a point, at the screen's 96 dots per inch.
    BOOL CreatePointFont(int nPointSize, LPCTSTR pszFaceName, class CDC* pDC = nullptr);
    // Copies the attached font's LOGFONT back out, returning sizeof(LOGFONT) on success and 0 when
    // no font is attached or the call fails.
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT hFont);
};

class CDC;
class CBitmap : public CGdiObject
{
public:
    BOOL LoadBitmap(UINT nIdResource);
    BOOL LoadBitmap(LPCTSTR pszResource);
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* pBits)
    {
        return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, pBits));
    }
    // Fills bmWidth, bmHeight and the colour format of the attached bitmap, and returns 0 on
    // failure.
    int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP hBitmap);
};

class CRgn : public CGdiObject
{
public:
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
    BOOL CreateRectRgnIndirect(LPCRECT pRect) { return Attach(::CreateRectRgnIndirect(pRect)); }
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
    {
        return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
    }
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateEllipticRgn(x1, y1, x2, y2)); }
    BOOL CreatePolygonRgn(const POINT* pPoints, int nCount, int nMode)
    {
        return Attach(::CreatePolygonRgn(pPoints, nCount, nMode));
    }
    // The destination is this object's region, which must already exist because ::CombineRgn
    // writes into an existing region instead of creating one. A null source pointer becomes a null
    // handle, which RGN_COPY accepts for pRgn2. Returns NULLREGION, SIMPLEREGION, COMPLEXREGION or
    // ERROR.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
    {
        return ::CombineRgn(*this, pRgn1 ? static_cast<HRGN>(*pRgn1) : nullptr, pRgn2 ? static_cast<HRGN>(*pRgn2) : nullptr,
                            nCombineMode);
    }
    // Reshapes the existing handle in place instead of creating a new one, so the region must
    // already exist.
    void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
    // Tests the region itself, not its bounds, so a point inside the bounding box of an elliptic
    // or polygon region can still answer FALSE.
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT pt) const { return ::PtInRegion(*this, pt.x, pt.y); }
    // Writes the bounding rectangle and returns the region type, which is NULLREGION for an empty
    // region.
    int GetRgnBox(LPRECT pRect) const { return ::GetRgnBox(*this, pRect); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN hRgn);
};

class CDC
{
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Public so that CGdiSelect and the blit methods read a context's handle directly.
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }  // as GetSafeHandle: never through a null pointer
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC hDC);
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    CWnd* GetWindow() const;

    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Selecting a region returns its type, as ::SelectObject does for regions, instead of a
    // previous object; hence the int result.
    int SelectObject(CRgn* pRgn);
    CGdiObject* SelectObject(CGdiObject* pObject);
    // In this raw form the caller keeps the returned previous handle and must select it back
    // itself. CGdiSelect does that for one scope.
    HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
    CGdiObject* SelectStockObject(int nIndex);
    // Wraps whatever the context currently holds through FromHandle, so the result is a temporary
    // wrapper the caller does not own. In a fresh context it is the default stock object.
    CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
    CBrush* GetCurrentBrush() const { return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
    CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }

    // The text colour, and the background colour and mode below, apply to later TextOut,
    // ExtTextOut and DrawText calls. Each setter returns the previous value so that it can be put
    // back.
    COLORREF SetTextColor(COLORREF cr) { return ::SetTextColor(m_hDC, cr); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF cr) { return ::SetBkColor(m_hDC, cr); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    // With TRANSPARENT the background behind glyphs is left untouched and the SetBkColor colour is
    // not painted; OPAQUE fills it.
    int SetBkMode(int nMode) { return ::SetBkMode(m_hDC, nMode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
    int SetStretchBltMode(int) { return 1; }
    // Returns the previous brush origin through the out parameter. pt starts zeroed, so a failed
    // call yields (0, 0).
    CPoint SetBrushOrg(int x, int y)
    {
        POINT pt{};
        ::SetBrushOrgEx(m_hDC, x, y, &pt);
        return pt;
    }
    // The viewport origin shifts all later drawing in device units: after SetViewportOrg(10, 5), a
    // LineTo(0, 0) lands at device (10, 5). Returns the previous origin, zeroed on failure.
    CPoint SetViewportOrg(int x, int y)
    {
        POINT pt{};
        ::SetViewportOrgEx(m_hDC, x, y, &pt);
        return pt;
    }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }
    // SaveDC returns a positive id for RestoreDC, or 0 on failure. RestoreDC(-1) restores the most
    // recently saved state.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }

    // An nCount of -1 means pszString is null-terminated. With DT_CALCRECT, pRect is only measured
    // and adjusted and nothing is drawn. Returns the height of the text.
    int DrawText(LPCTSTR pszString, int nCount, LPRECT pRect, UINT nFormat)
    {
        return ::DrawTextW(m_hDC, pszString, nCount, pRect, nFormat);
    }
    // Passes the stored length, so the text is drawn by its length and not up to its first null.
    int DrawText(const CString& str, LPRECT pRect, UINT nFormat)
    {
        return ::DrawTextW(m_hDC, str, str.GetLength(), pRect, nFormat);
    }
    BOOL TextOut(int x, int y, LPCTSTR pszString, int nCount) { return ::TextOutW(m_hDC, x, y, pszString, nCount); }
    BOOL TextOut(int x, int y, const CString& str) { return ::TextOutW(m_hDC, x, y, str, str.GetLength()); }
    // Options such as ETO_OPAQUE or ETO_CLIPPED use pRect. When pDxWidths is not null, it gives
    // nCount advances between character cells.
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT pRect, LPCTSTR pszString, UINT nCount, const int* pDxWidths)
    {
        return ::ExtTextOutW(m_hDC, x, y, nOptions, pRect, pszString, nCount, pDxWidths);
    }
    // Measures with the currently selected font. sz starts zeroed, so a failed call returns a 0 by
    // 0 size.
    CSize GetTextExtent(LPCTSTR pszString, int nCount) const
    {
        SIZE sz{};
        ::GetTextExtentPoint32W(m_hDC, pszString, nCount, &sz);
        return sz;
    }
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRIC pMetrics) const { return ::GetTextMetricsW(m_hDC, pMetrics); }

    // Returns the previous current position. LineTo draws from the current position and then moves
    // it to the line's end.
    CPoint MoveTo(int x, int y)
    {
        POINT pt{};
        ::MoveToEx(m_hDC, x, y, &pt);
        return pt;
    }
    CPoint MoveTo(POINT pt) { return MoveTo(pt.x, pt.y); }
    // Draws with the selected pen from the current position, excluding the end point itself.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT pt) { return LineTo(pt.x, pt.y); }
    BOOL Polyline(const POINT* pPoints, int nCount) { return ::Polyline(m_hDC, pPoints, nCount); }
    BOOL Polygon(const POINT* pPoints, int nCount) { return ::Polygon(m_hDC, pPoints, nCount); }
    // Outlines with the pen and fills with the brush, with the right and bottom edges exclusive.
    // The LPCRECT form below dereferences pRect, so pRect must not be null.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT pRect) { return ::Rectangle(m_hDC, pRect->left, pRect->top, pRect->right, pRect->bottom); }
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) { return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3); }
    BOOL RoundRect(LPCRECT pRect, POINT pt)
    {
        return ::RoundRect(m_hDC, pRect->left, pRect->top, pRect->right, pRect->bottom, pt.x, pt.y);
    }
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT pRect) { return ::Ellipse(m_hDC, pRect->left, pRect->top, pRect->right, pRect->bottom); }
    // A null brush pointer becomes a null HBRUSH. Unlike Rectangle, FillRect paints with the given
    // brush and draws no outline.
    void FillRect(LPCRECT pRect, CBrush* pBrush) { ::FillRect(m_hDC, pRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr); }
    void FrameRect(LPCRECT pRect, CBrush* pBrush) { ::FrameRect(m_hDC, pRect, pBrush ? static_cast<HBRUSH>(*pBrush) : nullptr); }
    void FillSolidRect(LPCRECT pRect, COLORREF cr);
    // Width and height become right and bottom: (10, 20, 30, 5) fills {10, 20, 40, 25}.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF cr)
    {
        const RECT rc{x, y, x + cx, y + cy};
        FillSolidRect(&rc, cr);
    }
    void Draw3dRect(LPCRECT pRect, COLORREF crTopLeft, COLORREF crBottomRight);
    // Uses the same conversion as FillSolidRect; cx and cy are sizes, not corner coordinates.
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF crTopLeft, COLORREF crBottomRight)
    {
        const RECT rc{x, y, x + cx, y + cy};
        Draw3dRect(&rc, crTopLeft, crBottomRight);
    }
    void InvertRect(LPCRECT pRect) { ::InvertRect(m_hDC, pRect); }
    // Drawn with XOR, so a second call on the same rectangle erases it; draw and erase in pairs.
    void DrawFocusRect(LPCRECT pRect) { ::DrawFocusRect(m_hDC, pRect); }
    // pRect is not const because with BF_ADJUST the drawn edges are removed from it, leaving the
    // interior.
    BOOL DrawEdge(LPRECT pRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, pRect, nEdge, nFlags); }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    BOOL DrawIcon(POINT pt, HICON hIcon) { return ::DrawIcon(m_hDC, pt.x, pt.y, hIcon); }
    BOOL GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode)
    {
        return ::GradientFill(m_hDC, pVertices, nVertices, pMesh, nMeshElements, dwMode);
    }
    // A null source pointer passes a null context, which suits only raster operations that read no
    // source, such as PATCOPY or BLACKNESS.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
    {
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop)
    {
        return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                            nSrcHeight, dwRop);
    }
    // Source pixels of crTransparent are skipped, and the rest are stretched from nSrcWidth by
    // nSrcHeight to nWidth by nHeight.
    BOOL TransparentBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                        int nSrcHeight, UINT crTransparent)
    {
        return ::TransparentBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                                nSrcHeight, crTransparent);
    }
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }
    COLORREF SetPixel(int x, int y, COLORREF cr) { return ::SetPixel(m_hDC, x, y, cr); }
    COLORREF SetPixel(POINT pt, COLORREF cr) { return ::SetPixel(m_hDC, pt.x, pt.y, cr); }
    // Returns CLR_INVALID for a point outside the clip region.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT pt) const { return ::GetPixel(m_hDC, pt.x, pt.y); }
    // Both pointers are dereferenced without a check, so neither may be null. FrameRgn draws a
    // border nWidth wide and nHeight high with the brush.
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush) { return ::FillRgn(m_hDC, *pRgn, *pBrush); }
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) { return ::FrameRgn(m_hDC, *pRgn, *pBrush, nWidth, nHeight); }
    // A null pointer removes the clip region. Otherwise the context takes a copy of the region, so
    // the CRgn may be changed or destroyed afterwards.
    int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(*pRgn) : nullptr); }
    // Narrows the existing clip to its overlap with the rectangle and returns the resulting region
    // type. The LPCRECT form needs a non-null pRect.
    int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
    int IntersectClipRect(LPCRECT pRect) { return IntersectClipRect(pRect->left, pRect->top, pRect->right, pRect->bottom); }
    // Cuts the rectangle out of the clip so that later drawing leaves that area untouched.
    int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
    // Returns the bounds of the current clip in logical units; an empty clip gives NULLREGION.
    int GetClipBox(LPRECT pRect) const { return ::GetClipBox(m_hDC, pRect); }

protected:
    bool m_bOwned = false;  // a memory context this object deletes
};

// The context of one WM_PAINT: BeginPaint in the constructor, EndPaint in
// the destructor.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    // rcPaint is the area to repaint, and fErase tells whether the background still needs erasing.
    // EndPaint takes this structure back together with the window handle.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC
{
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};

// Puts an object into a context for one scope and the previous one back.
class CGdiSelect
{
public:
    // Copies the context handle at construction, so a later Attach or Detach on dc does not change
    // which context is restored. A null object or a failed selection leaves m_hOld null, and then
    // nothing is put back.
    CGdiSelect(CDC& dc, CGdiObject* pObject) : m_hdc(dc.m_hDC)
    {
        if (pObject && pObject->m_hObject) m_hOld = ::SelectObject(m_hdc, pObject->m_hObject);
    }
    CGdiSelect(CDC& dc, HGDIOBJ hObject) : m_hdc(dc.m_hDC)
    {
        if (hObject) m_hOld = ::SelectObject(m_hdc, hObject);
    }
    // Selecting the previous object back releases the one selected here. That object must outlive
    // this guard, so declare it before the CGdiSelect, since locals are destroyed in reverse
    // order.
    ~CGdiSelect()
    {
        if (m_hOld) ::SelectObject(m_hdc, m_hOld);
    }
    CGdiSelect(const CGdiSelect&) = delete;
    CGdiSelect& operator=(const CGdiSelect&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_hOld = nullptr;
};

class CImageList
{
public:
    CImageList() = default;
    // DeleteImageList runs on destruction, and copying is deleted for the same reason as in
    // CGdiObject.
    virtual ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }  // never through a null pointer
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A list cut from one bitmap resource, images cx wide, crMask see-through.
    BOOL Create(UINT nBitmapId, int cx, int nGrow, COLORREF crMask);
    BOOL Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    // An index of -1 makes ImageList_ReplaceIcon append. Returns the new image's index, or -1 on
    // failure. The list copies the icon, so hIcon stays the caller's.
    int Add(HICON hIcon) { return ::ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    // Later images shift down by one, and -1 removes every image.
    BOOL Remove(int nImage) { return ::ImageList_Remove(m_hImageList, nImage); }
    // pDC is dereferenced without a check. An nStyle such as ILD_TRANSPARENT or ILD_NORMAL chooses
    // whether the mask is used.
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle)
    {
        return ::ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
    }
    BOOL DrawIndirect(CDC* pDC, int nImage, POINT pt, SIZE sz, POINT ptOrigin, UINT fStyle = ILD_NORMAL,
                      DWORD dwRop = SRCCOPY, COLORREF rgbBack = CLR_DEFAULT, COLORREF rgbFore = CLR_DEFAULT);
    // CLR_NONE makes images draw through their masks. Returns the previous colour.
    COLORREF SetBkColor(COLORREF cr) { return ::ImageList_SetBkColor(m_hImageList, cr); }
    COLORREF GetBkColor() const { return ::ImageList_GetBkColor(m_hImageList); }
    // Returns a new icon that the caller must free with DestroyIcon, or null on failure.
    HICON ExtractIcon(int nImage) { return ::ImageList_GetIcon(m_hImageList, nImage, 0); }
};
