// The framework's GDI objects and device contexts, and the temporary
// objects it hands out for handles it does not own.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ui/AfxWin.h"
#include "ui/internal/Gdi.h"

namespace {
std::recursive_mutex& TempLock()
{
    // Allocated and never deleted, so the lock and the maps stay usable during static destruction;
    // the lock is recursive, which allows it to be taken again on the same thread.
    static auto* s_pLock = new std::recursive_mutex;
    return *s_pLock;
}

template <class T>
std::unordered_map<HGDIOBJ, std::unique_ptr<T>>& TempMap()
{
    // There is one map per wrapper type, so a handle can have a CPen and a CGdiObject wrapper at
    // the same time.
    static auto* s_pMap = new std::unordered_map<HGDIOBJ, std::unique_ptr<T>>;
    return *s_pMap;
}

template <class T>
T* TempFromHandle(HGDIOBJ h)
{
    // Returns the existing wrapper for the handle, or creates one that the map owns. The pointer
    // stays valid until AfxCleanupTemporaries finds the handle gone, so callers must not delete it
    // or keep it past idle time. A null handle gives null.
    if (!h) return nullptr;
    std::lock_guard lock(TempLock());
    auto& map = TempMap<T>();
    auto it = map.find(h);
    if (it != map.end()) return it->second.get();
    auto object = std::make_unique<T>();
    object->m_hObject = h;
    T* p = object.get();
    map.emplace(h, std::move(object));
    return p;
}

template <class T>
void PruneDead()
{
    // Must run under TempLock; AfxCleanupTemporaries holds it. Wrappers whose handle GdiLookup
    // still finds are kept.
    auto& map = TempMap<T>();
    for (auto it = map.begin(); it != map.end();) {
        if (!GdiLookup(it->first)) {
            it->second->m_hObject = nullptr;  // the handle is gone; the wrapper owns nothing
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

std::unordered_map<HDC, std::unique_ptr<CDC>>& TempDcs()
{
    static auto* s_pMap = new std::unordered_map<HDC, std::unique_ptr<CDC>>;
    return *s_pMap;
}
}

// Called from the modal loop when the queue is empty. It drops every wrapper type's stale entries
// and DC wrappers whose DC DcLookup no longer finds.
void AfxCleanupTemporaries()
{
    std::lock_guard lock(TempLock());
    PruneDead<CGdiObject>();
    PruneDead<CPen>();
    PruneDead<CBrush>();
    PruneDead<CFont>();
    PruneDead<CBitmap>();
    PruneDead<CRgn>();
    auto& dcs = TempDcs();
    for (auto it = dcs.begin(); it != dcs.end();) {
        if (!DcLookup(it->first)) {
            // Cleared before erasing, so the destroyed wrapper holds no DC.
            it->second->m_hDC = nullptr;
            it = dcs.erase(it);
        } else {
            ++it;
        }
    }
}

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    // A null handle is rejected and leaves the current object untouched; otherwise the held object
    // is deleted first.
    if (!hObject) return FALSE;
    DeleteObject();
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    // Detaching first leaves m_hObject null even if the deletion fails.
    const BOOL bOk = ::DeleteObject(Detach());
    return bOk;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) { return TempFromHandle<CGdiObject>(hObject); }
CPen* CPen::FromHandle(HPEN hPen) { return TempFromHandle<CPen>(hPen); }
CBrush* CBrush::FromHandle(HBRUSH hBrush) { return TempFromHandle<CBrush>(hBrush); }
CFont* CFont::FromHandle(HFONT hFont) { return TempFromHandle<CFont>(hFont); }
CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) { return TempFromHandle<CBitmap>(hBitmap); }
CRgn* CRgn::FromHandle(HRGN hRgn) { return TempFromHandle<CRgn>(hRgn); }

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    return pBitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(*pBitmap))) : FALSE;
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR pszFaceName, CDC*)
{
    LOGFONT lf{};
    // nPointSize is in tenths of a point, converted at a fixed 96 DPI regardless of the DC: 120
    // gives -MulDiv(120, 96, 720) = -16. A negative height asks for character height rather than
    // cell height.
    lf.lfHeight = -MulDiv(nPointSize, 96, 720);
    lf.lfWeight = FW_NORMAL;
    // lf was zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
    // terminated.
    if (pszFaceName) wcsncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIdResource) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCE(nIdResource))); }
BOOL CBitmap::LoadBitmap(LPCTSTR pszResource) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), pszResource)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

// Device contexts.
CDC::~CDC()
{
    // Only DCs made by CreateCompatibleDC are deleted here; attached or temporary ones are not.
    if (m_bOwned && m_hDC) ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC hDC)
{
    // Uses the same temporary scheme as GDI objects, in its own map, under the same lock.
    if (!hDC) return nullptr;
    std::lock_guard lock(TempLock());
    auto& map = TempDcs();
    auto it = map.find(hDC);
    if (it != map.end()) return it->second.get();
    auto dc = std::make_unique<CDC>();
    dc->m_hDC = hDC;
    CDC* p = dc.get();
    map.emplace(hDC, std::move(dc));
    return p;
}

BOOL CDC::Attach(HDC hDC)
{
    if (!hDC) return FALSE;
    // Marks the DC as not owned, so it is never deleted here; any DC held before is not released.
    m_hDC = hDC;
    m_bOwned = false;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = nullptr;
    m_bOwned = false;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    m_hDC = ::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr);
    // Owned only when creation succeeded, so the destructor deletes nothing otherwise.
    m_bOwned = m_hDC != nullptr;
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC) return FALSE;
    const BOOL bOk = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_bOwned = false;
    return bOk;
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

CPen* CDC::SelectObject(CPen* pPen)
{
    // Returns a temporary wrapper for the previously selected pen, for selecting it back later;
    // null input selects nothing.
    return pPen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen->m_hObject))) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return pBrush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush->m_hObject))) : nullptr;
}
CFont* CDC::SelectObject(CFont* pFont)
{
    return pFont ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont->m_hObject))) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return pBitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap->m_hObject))) : nullptr;
}
// Regions go to SelectClipRgn, which returns the region type or ERROR, rather than a previous
// object.
int CDC::SelectObject(CRgn* pRgn) { return pRgn ? ::SelectClipRgn(m_hDC, *pRgn) : ERROR; }
CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return pObject ? CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject)) : nullptr;
}
CGdiObject* CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex))); }

void CDC::FillSolidRect(LPCRECT pRect, COLORREF cr)
{
    // A brush is created and deleted on each call.
    HBRUSH hbr = ::CreateSolidBrush(cr);
    ::FillRect(m_hDC, pRect, hbr);
    ::DeleteObject(hbr);
}

void CDC::Draw3dRect(LPCRECT pRect, COLORREF crTopLeft, COLORREF crBottomRight)
{
    const int x = pRect->left, y = pRect->top, cx = pRect->right - pRect->left, cy = pRect->bottom - pRect->top;
    // The top and left strips are one pixel shorter, leaving the far corners to the bottom-right
    // colour.
    FillSolidRect(x, y, cx - 1, 1, crTopLeft);
    FillSolidRect(x, y, 1, cy - 1, crTopLeft);
    FillSolidRect(x + cx, y, -1, cy, crBottomRight);
    FillSolidRect(x, y + cy, cx, -1, crBottomRight);
}

// Attach marks the DC unowned, so it is ended by EndPaint rather than deleted.
CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // Detach leaves the base destructor with no DC after EndPaint.
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Client and window DCs are given back with ReleaseDC instead of being deleted.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Image lists.
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow)
{
    // Any list held before is destroyed, so calling Create again replaces it.
    DeleteImageList();
    m_hImageList = ::ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT nBitmapId, int cx, int nGrow, COLORREF crMask)
{
    DeleteImageList();
    // cx is the width of each image the bitmap is split into; crMask marks transparent pixels.
    m_hImageList = ::ImageList_LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCE(nBitmapId), cx, nGrow, crMask);
    return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST hImageList)
{
    // The current list is destroyed even when the new handle is null.
    DeleteImageList();
    m_hImageList = hImageList;
    return hImageList != nullptr;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList) return FALSE;
    return ::ImageList_Destroy(Detach());
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    // Returns the index of the first added image, or -1 when there is no image.
    return pbmImage ? ::ImageList_Add(m_hImageList, *pbmImage, pbmMask ? static_cast<HBITMAP>(*pbmMask) : nullptr) : -1;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) { return pbmImage ? ::ImageList_AddMasked(m_hImageList, *pbmImage, crMask) : -1; }

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask)
{
    return pbmImage ? ::ImageList_Replace(m_hImageList, nImage, *pbmImage, pbmMask ? static_cast<HBITMAP>(*pbmMask) : nullptr) : FALSE;
}

BOOL CImageList::DrawIndirect(CDC* pDC, int nImage, POINT pt, SIZE sz, POINT ptOrigin, UINT fStyle, DWORD dwRop,
                              COLORREF rgbBack, COLORREF rgbFore)
{
    IMAGELISTDRAWPARAMS p{sizeof p, m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, sz.cx, sz.cy, ptOrigin.x, ptOrigin.y,
                          rgbBack, rgbFore, fStyle, dwRop};
    return ::ImageList_DrawIndirect(&p);
}
